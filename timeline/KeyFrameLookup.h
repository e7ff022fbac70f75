#pragma once
// The one rule by which a key frame of a kind is found at a time, shared by the live list (UI
// thread) and the published snapshots (any thread).
#include <cstdint>

#include "timeline/KeptRanges.h"
#include "timeline/KeyFrame.h"
#include "timeline/KeyFrameType.h"

// Walks [first, last) in order and returns the key frame of `type` for window `wid` at `time`, or
// `last`. wid -1 matches any window. `skip` (the key frame being added) never matches. A point
// matches when |t0 - time| is strictly below the best distance so far, which starts at
// `tolerance` (the nearest point wins, the earlier on a tie); a range matches when
// t0 <= time <= t1 (the last covering range in list order wins).
template <class It>
It findKeyFrameAtIn(It first, It last, const KeyFrameBase* skip, int wid, int64_t time, int type,
                    int64_t tolerance) {
    It answer = last;
    int64_t best = tolerance;
    for (It it = first; it != last; ++it) {
        const KeyFrameBase& k = *it;
        if (k.type != type || &k == skip) continue;
        if (wid != -1 && k.wid != wid) continue;
        if (k.point) {
            int64_t d = k.t0 > time ? k.t0 - time : time - k.t0;
            if (d < best) {
                answer = it;
                best = d;
            }
        } else if (k.t0 <= time && time <= k.t1) {
            answer = it;
        }
    }
    return answer;
}

// The kept ranges of the cut key frames in [first, last), in list order ([t0, t0 + 1] for a cut of
// zero length); the whole media [0, duration] when there is none.
template <class It>
void keptRangesIn(It first, It last, int64_t duration, KeptRangeVector& out) {
    out.clear();
    for (It it = first; it != last; ++it) {
        const KeyFrameBase& k = *it;
        if (k.type == KEYFRAME_CUT_VIDEO) out.emplace_back(k.t0, k.t1 == k.t0 ? k.t0 + 1 : k.t1);
    }
    if (out.empty()) out.emplace_back(0, duration);
}
