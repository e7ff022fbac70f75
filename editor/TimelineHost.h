#pragma once
// What the seek bar and the key-frame labels ask of the player panel and of its current editor
// state: the play state, seeks, the frame rate, the message dialog of the main window, the
// state's mode number and, for editing states, the key frame at a time and the button images.
// The player panel installs the one instance while a media is open. Without one the timeline
// behaves as under a paused player with the None state: mode 0, no tracking, no editing state,
// 30 frames per second, a seek only sets currentPlayTime and no dialog opens.
//
// Threads: UI thread only.
#include <cstdint>
#include <functional>
#include <string>

namespace Editor {

struct KeyFrame;

class TimelineHost {
public:
    virtual ~TimelineHost() = default;

    // Player panel.
    virtual bool isPlaying() = 0;
    virtual void setPlayState(bool playing) = 0;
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

    // Current editor state.
    virtual int stateType() = 0;
    virtual bool isTrackingActive() = 0;
    // An editing state (EditorStateEditBase) offers the three slots below; other states do not.
    virtual bool isEditingState() = 0;
    virtual KeyFrame* findKeyFrameAt(int64_t timeUs) = 0;
    // mEditStartImage, mEditDeleteImage, mEditStopImage (0: none).
    virtual unsigned editStartImage() = 0;
    virtual unsigned editDeleteImage() = 0;
    virtual unsigned editStopImage() = 0;

    // The installed host, else a fixed stand-in with the behaviour described above.
    static TimelineHost& current();
    static void install(TimelineHost* host);
    static TimelineHost* installed();
};

}  // namespace Editor
