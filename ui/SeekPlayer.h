#pragma once
// What the seek bar reads from and writes to the player: the kept time ranges, the play clock,
// the play state and the scrub and seek requests. The player panel provides the one instance;
// until one is installed a seek bar shows position 0 and its drags change nothing. UI thread
// only, like the player fields behind it.
#include <cstdint>
#include <utility>
#include <vector>

namespace Editor {

class SeekPlayer {
public:
    // (start, end) in microseconds of media time, in time order.
    using Ranges = std::vector<std::pair<int64_t, int64_t>>;

    virtual ~SeekPlayer() = default;
    // The kept ranges; never empty.
    virtual Ranges keptRanges() = 0;
    // The current play time moved out of any cut gap into a kept range.
    virtual int64_t snappedPlayTime() = 0;
    virtual bool isPlaying() = 0;
    // The type of the current editor state (10: the one-cut key-frame mode).
    virtual int editorStateType() = 0;
    virtual void setPlayState(bool playing) = 0;
    // While dragging: the scrub time and the current play time become `time`.
    virtual void scrubTo(int64_t time) = 0;
    // On release: the playhead leaves its frame (-10,001,000), the seek time becomes `time` and
    // every decoded frame set in the pool is marked empty.
    virtual void seekTo(int64_t time) = 0;

    // The player every seek bar talks to; null (the default) when no player panel is up.
    static void install(SeekPlayer* player);
    static SeekPlayer* installed();
};

}  // namespace Editor
