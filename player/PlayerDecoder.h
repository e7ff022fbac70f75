#pragma once
// The player's decoder thread "decorderRun": with a shared GL context of its own it either plays
// the lens set of a video into the pool's frame sets, steered by the requests of the decode
// state (seek, step, resync, kept ranges, play state), or, for a photo, uploads the picture
// (one eighth of its size first, then whole, scaled down to the GPU's texture limit) and then
// hands the pool's sets out as a clock at advancing times.
//
// Cut frames never reach the pool: a seek into a cut gap starts at the next kept range, and a
// frame whose successor would lie in a gap makes the thread seek over the gap before it decodes
// that successor.
//
// Threads: runs on its own thread only, over a PlayerDecodeState that outlives it.
#include <EGL/egl.h>

#include <cstdint>

#include "timeline/KeptRanges.h"

namespace Editor {

class PlayerDecodeState;

class PlayerDecoder {
public:
    // The thread body: names the thread, makes the shared context, sets mDecoderReady and runs
    // the photo or the video loop until mRunning is cleared (or the media cannot be opened).
    static void run(PlayerDecodeState& state, EGLDisplay display, EGLContext uiContext);

    // The time itself when it lies in a kept range (ends included), else the start of the next
    // kept range; a time after the last range stays as it is.
    static int64_t nextKeptTime(const KeptRangeVector& ranges, int64_t time);

private:
    explicit PlayerDecoder(PlayerDecodeState& state) : mState(state) {}
    void videoLoop();
    void photoLoop();
    // The gap skip of both loops: a play time inside a cut gap asks for a seek to the next kept
    // range (unless a seek or step is being served, or a request is pending, or the frames since
    // the last seek, up to `decodedUpTo`, already reach that range: the decoder went over the gap
    // itself, and seeking again would hand out its first frame twice).
    void skipGap(const KeptRangeVector& ranges, bool forced, int64_t decodedUpTo = -1);
    bool photoPending();

    PlayerDecodeState& mState;
};

}  // namespace Editor
