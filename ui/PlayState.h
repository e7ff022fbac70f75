#pragma once
// The one operation that changes the player's playing state, and what it reads and writes: the
// open player (its playing flag, its editor state, its exporting panel) and the audio object's
// two flags that follow the play state. The player provides the host while it lives; without one
// no media is open and a play or pause request changes nothing.
//
// Threads: setPlayState and installPlayStateHost run on the UI thread. The audio flags are read
// by the audio thread: an implementation stores them in atomics.
namespace Editor {

class AudioPlayFlags {
public:
    virtual ~AudioPlayFlags() = default;
    // The audio thread queues decoded audio only while playing is set.
    virtual void setPlaying(bool playing) = 0;
    // While exporting is set the audio thread's loop does no audio work at all.
    virtual void setExporting(bool exporting) = 0;
};

class PlayStateHost {
public:
    virtual ~PlayStateHost() = default;
    virtual bool isPlaying() = 0;
    // Stores the playing flag only; setPlayState announces the change.
    virtual void storePlaying(bool playing) = 0;
    // The mode number of the current editor state; -1 when there is none.
    virtual int editorStateType() = 0;
    // Whether an exporting panel is up (an export runs or its dialog is open).
    virtual bool hasExportingPanel() = 0;
    // The audio object the player was built with; null when the program has no sound.
    virtual AudioPlayFlags* audio() = 0;
};

// Editor-state modes in which a play or pause request is refused.
inline constexpr int kPhotoViewState = 14;         // nothing plays: the photo stands still
inline constexpr int kCameraControlUvcState = 15;  // a live camera: it cannot be paused

// The open player, or null (the default) when none is open. Not owned.
void installPlayStateHost(PlayStateHost* host);
PlayStateHost* installedPlayStateHost();

// Nothing without an open player, in the photo-view state, or for a pause in the UVC camera-
// control state. Otherwise a changed value is stored and announced with ON_PLAY_STATE_CHANGED
// (code 1 playing, 0 paused), and, changed or not, the audio object's playing flag takes the
// value and its export flag whether an exporting panel is up.
void setPlayState(bool playing);

}  // namespace Editor
