#pragma once
// What the main window drives but other parts of the program build: the audio playback object,
// the favourites, the list-thumbnail worker and the top-level screens (player, explorer, camera
// page, gallery, "me" page). The main window holds each through the small interface here and
// gets them from a MainWindowServices record: the program's own record (programServices) names
// what the program has, and a test hands in its own. An empty entry means the program does not
// have that part yet: the main window logs where it would have used it and goes on without it.
//
// Threads: every entry is called on the UI thread. The audio object and the list-thumbnail worker
// run threads of their own, which the main window stops and joins through these interfaces.
#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "ui/PlayState.h"

namespace Editor {

class AudioUtil;
class UIBase;

// The audio playback object: built with its running flag set and its thread started. The main
// window clears the flag before it deletes the player (which feeds the audio queues) and joins
// the thread after; both happen on every path out of the run, failed start-ups included.
class MainWindowAudio : public AudioPlayFlags {
public:
    // Clears the running flag; the audio thread leaves its loop.
    virtual void stop() = 0;
    // Waits for the audio thread; returns at once once it has been joined.
    virtual void join() = 0;
    // The sound player behind these flags, whose packet hub the player fills; null when there is
    // none (a test's stand-in).
    virtual AudioUtil* soundPlayer() { return nullptr; }
};

// A worker thread with a GL context shared with the UI context (the list-thumbnail worker). The
// main window stops and joins it before the UI context goes, so its context never outlives the
// display it was made on.
class MainWindowWorker {
public:
    virtual ~MainWindowWorker() = default;
    // Clears the running flag.
    virtual void stop() = 0;
    // Waits for the thread; returns at once once it has been joined.
    virtual void join() = 0;
};

// A top-level screen owned by the main window: deleting the handle deletes the screen (for the
// player: after its decoder threads stopped).
class Screen {
public:
    virtual ~Screen() = default;
    // The screen's widget, a child of the main window.
    virtual UIBase* widget() = 0;
};

// The player and editor of the open media. It is the play-state host while it lives (the main
// window installs it).
class PlayerScreen : public Screen, public PlayStateHost {
public:
    // Probes the media, starts the decoder and builds the views: 0 on success, else a failure
    // after which the main window deletes the screen.
    virtual int init() = 0;
    // Applies a key-frame template file to the open media.
    virtual void applyTemplate(const std::string& path) = 0;
    // The app host's view orientation: a quaternion of four floats (x, y, z, w) fixes the export
    // view's orientation and keeps vertical drags from moving the first view; null lifts both.
    // Nothing while the player has no export view.
    virtual void setViewOrientation(const float* quaternion) = 0;
};

// The gallery page of the app-host form.
class GalleryScreen : public Screen {
public:
    // 0 media downloaded to this computer, 1 media on the camera; other values change nothing.
    virtual void showMediaList(int source) = 0;
};

struct MainWindowServices {
    // The audio object, built by the main window's constructor. A thread that cannot start
    // throws the standard system error.
    std::function<std::unique_ptr<MainWindowAudio>()> startAudio;
    // Reads the favourites list at start-up.
    std::function<void()> loadFavorites;
    // The list-thumbnail worker for the desktop form, started once the UI context exists; it
    // shares its GL context with `uiContext`.
    std::function<std::unique_ptr<MainWindowWorker>(SDL_GLContext uiContext)> startThumbnailWorker;
    // The screens, built under `parent` (the main window).
    std::function<std::unique_ptr<PlayerScreen>(UIBase* parent, MainWindowAudio* audio)> createPlayerPanel;
    std::function<std::unique_ptr<Screen>(UIBase* parent, const std::string& folder)> createExplorerPanel;
    std::function<std::unique_ptr<Screen>(UIBase* parent)> createCameraPanel;
    std::function<std::unique_ptr<GalleryScreen>(UIBase* parent)> createGalleryPanel;
};

// The explorer's open requests: "exe -i" (the editor) or "exe --player_mode -i" (the player),
// immediately followed by the quoted path, so that a name holding a double quote (legal on
// Linux, and possible from a card or a download) cannot end its value and add options.
std::string explorerOpenRequest(const std::string& path, bool playerMode);

// What the program has of these parts now.
MainWindowServices programServices();

// The "me" page of the phone forms, under `parent` (the main window).
std::unique_ptr<Screen> makeMePanel(UIBase* parent);
// Installs the main window's services as the host of the settings, about, "me" and welcome
// screens (panels/PanelHost.h).
void installPanelHost();
// Installs the main window's services as the host of the camera pages (cameraui/CameraPanelHost.h);
// installPanelHost does it too.
void installCameraPanelHost();
// The program's build line: "Orvex build info commitid[...]time[...]branch[...]".
std::string programBuildInformation();

}  // namespace Editor
