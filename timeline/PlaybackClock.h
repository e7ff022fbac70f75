#pragma once
// The decisions of the playback clock that the player panel's draw runs once per UI frame, kept
// free of widgets and GL so they can be driven by an injected clock: the frame step from the speed
// key frames, the pacing of shown frames on a steady clock, where a key-frame range being
// recorded has to stop, and which decoded frame set is shown next.
//
// Threads: `getFrameStep` runs on the UI thread and on the decoder thread (it reads only a
// published key-frame snapshot); everything else runs on the UI thread.
#include <cstdint>
#include <functional>
#include <limits>

#include "timeline/KeptRanges.h"
#include "timeline/KeyFrameSnapshot.h"

namespace Editor {

// What the frame step depends on besides the key frames.
struct FrameStepParams {
    float frameRate = 30;         // media frames per second; 0 or less (unknown) is taken as 30
    bool halfStep = false;        // every frame offered twice (exporting at twice the frame rate)
    bool trackingTarget = false;  // the AI-tracking client has a selected target: speed 1
};

// Microseconds of one media frame: 1,000,000 / frame rate, truncated. A frame rate that is 0,
// negative or not a number gives 30 frames per second, logged once per distinct value.
int64_t nominalFrameStep(float frameRate);

// Media time from one shown frame at `timeUs` to the next: the nominal step times the speed at
// that time (at least 0.01), halved with the half step, and cut at the end of the speed range
// that covers the time but never below one nominal frame.
int64_t getFrameStep(const KeyFrameSnapshot& keys, int64_t timeUs, const FrameStepParams& params);

// A frame is due when the play time is at most this much before it: frame times are rounded to
// whole microseconds while the play time steps by truncated ones.
constexpr int64_t kFrameDueUs = 1000;

// The frames of a kept range are those the play time reaches inside it: from its start up to its
// end time, not including a frame at the end itself (a range holds as many frames as it lasts,
// as the output duration counts it), each taken as due `kFrameDueUs` early; a range shorter than
// that still holds the frame at its start. `keptFramesEnd` is where its frames end;
// `keptRangeOfFrame` the index of the range a frame at `timeUs` belongs to, -1 for a frame in a
// cut gap or outside every range.
int64_t keptFramesEnd(const KeptRange& range);
int keptRangeOfFrame(const KeptRangeVector& ranges, int64_t timeUs);

// The play time after `timeUs`: one frame step further in kept time. A step that runs past the
// frames of a kept range goes on in the next range by what is left of it (the cut gap takes no
// time), and the fast steps of a speed range stop where its kept part ends, as they stop at its
// end. A time outside every range moves by the frame step alone, and so does any time when the
// ranges are empty.
int64_t nextPlayTime(const KeyFrameSnapshot& keys, const KeptRangeVector& ranges, int64_t timeUs,
                     const FrameStepParams& params);

// Paces shown frames on a steady clock in nanoseconds. The tick advances by whole nominal frames,
// so rounding never accumulates; after a stall of more than 400 ms it is reset to the present
// instead of racing through the frames it missed.
class PlaybackPacer {
public:
    using Clock = std::function<int64_t()>;  // steady time in nanoseconds

    static constexpr int64_t kStallNs = 400'001'000;

    explicit PlaybackPacer(Clock now);
    // Pacing restarts at the next frame (play, pause).
    void restart() { mLastPaceTick = 0; }
    // True when the frame `nominalUs` after the last one is due; the tick then moves on.
    bool frameDue(int64_t nominalUs);
    int64_t lastPaceTick() const { return mLastPaceTick; }

private:
    Clock mNow;
    int64_t mLastPaceTick = 0;
};

// A key-frame range being recorded, `recording`, while the playhead is at `playhead`: the end the
// range must stop at so that it does not run into `other`, a key frame of the same kind and
// window. `end` starts at the playhead and is carried from one key frame to the next; true when
// this key frame moved it. Compares signs, so times far into a long recording cannot overflow.
bool clipRecordedRange(const KeyFrameBase& recording, const KeyFrameBase& other, int64_t& end);

// Whether `other` stops a recording of `recording`'s kind: the same window and the same type, or a
// make-point frame for an AI-track range.
bool stopsRecordedRange(const KeyFrameBase& recording, const KeyFrameBase& other);

// The frame set to show next, over any pool of sets with an atomic `pts`: the scrub preview when
// it is ready, replaced by the ready pool set with the smallest time (ties keep the earlier one);
// each replacement drops a ready scrub frame (pts -1). Null when nothing is ready.
template <class Set, class Pool>
Set* chooseFrameSet(Set* preview, Pool& pool) {
    Set* candidate = nullptr;
    int64_t best = 0;
    bool previewReady = false;
    if (preview) {
        best = preview->pts.load(std::memory_order_acquire);
        previewReady = best >= 0;
        if (previewReady) candidate = preview;
    }
    for (auto& entry : pool) {
        Set& set = *entry;
        const int64_t t = set.pts.load(std::memory_order_acquire);
        if (t < 0) continue;
        if (!candidate || t < best) {
            candidate = &set;
            best = t;
            // Only a ready scrub frame is the UI thread's to give back; one being decoded is not.
            if (previewReady) preview->pts.store(-1, std::memory_order_release);
        }
    }
    return candidate;
}

}  // namespace Editor
