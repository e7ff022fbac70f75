#pragma once
// What the editor's menus and panels ask of the program around them: the main window's toast and
// message dialog, the newest build an update check found, and the open player's views. The main
// window fills the dialog entries at start and the player entries while a player is open
// (shell/); a test fills its own. An empty entry does nothing, or answers "none".
//
// Threads: UI thread only.
#include <functional>
#include <string>

struct PanoCamera;

namespace Editor {

struct PanelsHost {
    // The main window's toast, without an icon (a localisation tag or a plain text).
    std::function<void(const char* text)> showToast;
    // The main window's message dialog: null title, callback or cancel text leave that part out.
    std::function<void(const char* title, const char* text, std::function<void(bool)> result,
                       const char* confirm, const char* cancel)>
        showMessageDialog;
    // The main window's back request (leaves the editor).
    std::function<void()> back;
    // The main window goes back (to the explorer on the desktop) once the current event has been
    // dispatched, then runs `after` (which must not reach the player: it has gone by then).
    std::function<void(std::function<void()> after)> backThen;
    // Asks the main window to open a media for editing on its next loop turn (the path is quoted
    // into the open request, so no name can add an option to it).
    std::function<void(const std::string& path)> openForEditing;
    // The main window's open-file dialog.
    std::function<void()> showOpenFileDialog;
    // The explorer lists its folder again (nothing while there is no explorer).
    std::function<void()> reloadExplorer;
    // The build number of the update the last check offered; 0 while none is known.
    std::function<int()> offeredBuildNumber;

    // The open player. The camera of the current window (the selected one, else the first);
    // null without a player.
    std::function<PanoCamera*()> currentViewCamera;
    // The id of the current window; -1 when it stands for every window or there is no player.
    std::function<int()> currentWindowId;
    // Whether the export view has a sensor helper that received GPS points.
    std::function<bool()> hasGps;
    // The export view's image settings, applied at once to every window.
    std::function<void(bool mirror)> setMirrorImage;
    std::function<void(bool on)> setDistortionCorrection;
    std::function<void(int flag)> setLensProtected;
    // The player decodes and draws the current frame again.
    std::function<void()> redecodeCurrentFrame;
    // Opens the open media's more-information panel under the current editing state. The
    // editing states provide it; while the player has none it stays empty and the file
    // information's back image only closes that panel.
    std::function<void()> showMoreInfo;
    // The current editor state's mode number (a KeyFrameType value); -1 without a player.
    std::function<int()> editorStateType;
};

// The program's host (the main window fills it; a test may replace entries).
PanelsHost& panelsHost();

}  // namespace Editor
