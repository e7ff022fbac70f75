#pragma once
// What the seek bar and the key-frame labels ask of the player panel beyond its play state
// (ui/PlayState.h) and its editor state (gEditorState): seeks, the frame rate, the current
// window, the decoder's ranges flag and the main window's message dialog. The player panel
// installs the one instance while a media is open. Without one the timeline behaves as with no
// media open: 30 frames per second, window 0, a seek only sets currentPlayTime and no dialog
// opens.
//
// Threads: UI thread only.
#include <cstdint>
#include <functional>

namespace Editor {

class TimelineHost {
public:
    virtual ~TimelineHost() = default;

    // PlayerPanel::requestSeek: the one way the timeline moves playback.
    virtual void requestSeek(int64_t timeUs) = 0;
    virtual void hideControls(bool hide, bool animate) = 0;
    // The decoder takes the kept ranges again.
    virtual void setRangesChanged() = 0;
    virtual float frameRate() = 0;
    // Window id of the export view's current pano view; 0 without an export view.
    virtual int currentWindow() = 0;
    // The main window's message dialog, replacing any dialog shown there.
    virtual void showMessageDialog(const char* title, const char* text, std::function<void(bool)> result,
                                   const char* confirm, const char* cancel) = 0;

    // The installed host, else the no-media host whose answers are described above.
    static TimelineHost& current();
    static void install(TimelineHost* host);
    static TimelineHost* installed();
};

}  // namespace Editor
