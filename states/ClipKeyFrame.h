#pragma once
// The clip-wide key frames: one key frame of a kind at the start of the media that applies to all
// of it (stabilisation, filter, colour correction).
//
// Threads: UI thread only.
#include "timeline/KeyFrame.h"

namespace Editor {

// The key frame of `type` for `window` (any window for -1) at time 0: a point key frame nearest
// to 0 within the snap tolerance, a range over 0 (the last in list order), or, when the snap
// tolerance is 0 or less and so finds no point, a point exactly at 0. The key frame being added
// is skipped. Null when none.
KeyFrame* findClipKeyFrame(int type, int window);
// The same, created when missing as [0, 1001] and returned (null only when it cannot be made).
// The new key frame's parameters are the kind's defaults.
KeyFrame* clipKeyFrame(int type, int window);

}  // namespace Editor
