// View direction and zoom of a window at a time, from view key frames, AI-tracking samples and the
// small-template rotation. UI thread (the pano views call these once per drawn frame).
#include <algorithm>
#include <cmath>
#include <optional>

#include "timeline/KeyFrameLookup.h"
#include "timeline/KeyFrameManager.h"

namespace Editor {

namespace {

constexpr int PARAM_YAW = 0, PARAM_PITCH = 1, PARAM_ROLL = 2;
constexpr int PARAM_SCALE = 3, PARAM_FOV = 4, PARAM_DISTANCE = 5;
// A view takes the first sample of a window up to this many microseconds early.
constexpr int64_t EARLY_SAMPLE_US = 100000;

// True if the key frame's own range touches a kept range, ends included: with 2 s to 5 s kept, one
// at exactly 5 s still counts.
bool counts(const KeyFrameBase& k, const KeptRangeVector& kept) {
    return std::any_of(kept.begin(), kept.end(),
                       [&](const KeptRange& r) { return k.t1 >= r.first && k.t0 <= r.second; });
}

// The last candidate with t0 <= time, walking forward and stopping at the first with t0 > time.
template <class Pred>
const KeyFrameBase* lastAtOrBefore(const std::list<KeyFrame>& list, int64_t time, Pred candidate) {
    const KeyFrameBase* found = nullptr;
    for (const KeyFrame& k : list) {
        if (!candidate(k)) continue;
        // Stopping here relies on the candidates being in t0 order. Among equal t0 the last in the
        // list wins.
        if (k.t0 > time) break;
        found = &k;
    }
    return found;
}

// The first candidate with t0 >= time, walking back from the end and stopping at the first with
// t0 < time.
template <class Pred>
const KeyFrameBase* firstAtOrAfter(const std::list<KeyFrame>& list, int64_t time, Pred candidate) {
    const KeyFrameBase* found = nullptr;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (!candidate(*it)) continue;
        // Needs the same t0 order, but among equal t0 the first in the list wins. A candidate
        // exactly at the time is found by both helpers.
        if (it->t0 < time) break;
        found = &*it;
    }
    return found;
}

}  // namespace

// Picks the nearest direction before and after the time from samples and view key frames, blends
// them along the later one's curve, then adds the small-template turn. Returns null if none of
// these exists. The result is a member that the next call overwrites, so a caller that needs it
// longer must copy it.
KeyFrameBase* KeyFrameManager::getTrackViewAt(int wid, int64_t time, bool ignoreTrackSamples) {
    KeptRangeVector kept;
    getKeptRanges(kept);

    std::optional<KeyFrameBase> sPrev, sNext;
    if (!ignoreTrackSamples && wid >= 0 && wid <= 3 && !mTrackSamples[wid].empty()) {
        const std::list<KeyFrameBase>& samples = mTrackSamples[wid];
        // The binary search needs the samples sorted by t0; it yields the first one later than the
        // time.
        auto after = std::partition_point(samples.begin(), samples.end(), [&](const KeyFrameBase& s) {
            return s.wid == wid && s.t0 <= time;
        });
        // Past the last sample there is nothing to move towards, so its direction is held unless a
        // later view key frame exists.
        if (after == samples.end()) {
            sPrev = samples.back();
        } else if (after == samples.begin()) {
            sNext = *after;
            // With one sample as both neighbours, the blend has equal ends and the view rests on
            // it.
            if (after->t0 - time < EARLY_SAMPLE_US) sPrev = *after;
        } else {
            sNext = *after;
            sPrev = *std::prev(after);
        }
        // A sample in a cut part is dropped without trying its neighbour; a view key frame may
        // then take its place.
        if (sPrev && !counts(*sPrev, kept)) sPrev.reset();
        if (sNext && !counts(*sNext, kept)) sNext.reset();
        // Unwrap the yaw so the transition takes the short way round.
        if (sPrev && sNext) {
            // From 350 to 10 the start becomes -10, so halfway is 0 and not 180. Works on the
            // local copies, leaving the stored samples unchanged.
            if (sPrev->params[PARAM_YAW] - sNext->params[PARAM_YAW] > 180) sPrev->params[PARAM_YAW] -= 360;
            if (sNext->params[PARAM_YAW] - sPrev->params[PARAM_YAW] > 180) sPrev->params[PARAM_YAW] += 360;
        }
    }

    // A yaw of exactly -1 marks a key frame without a direction. It is skipped here, while
    // getViewAt still uses its zoom.
    auto isView = [&](const KeyFrameBase& k) {
        return k.type == KEYFRAME_MAKE_POINT && k.wid == wid && k.params[PARAM_YAW] != -1 && counts(k, kept);
    };
    const KeyFrameBase* vPrev = lastAtOrBefore(mKeyFrames, time, isView);
    const KeyFrameBase* vNext = firstAtOrAfter(mKeyFrames, time, isView);

    const KeyFrameBase* prev = vPrev;
    // The neighbour closer to the time wins on each side; at equal t0 the view key frame beats the
    // sample.
    if (sPrev && (!vPrev || sPrev->t0 > vPrev->t0)) prev = &*sPrev;
    const KeyFrameBase* next = vNext;
    if (sNext && (!vNext || sNext->t0 < vNext->t0)) next = &*sNext;

    const KeyFrame* g = findKeyFrameAt(wid, time, KEYFRAME_SMALL_TEMPLATE);

    float yaw, pitch, roll;
    if (next) {
        // Without an earlier neighbour the move starts from yaw 180 at time 0. With the next yaw
        // 100 at 4 s and a linear curve, 1 s gives about 160.
        float startYaw = 180, startPitch = 0, startRoll = 0;
        int64_t startT0 = 0;
        if (prev) {
            startYaw = prev->params[PARAM_YAW];
            startPitch = prev->params[PARAM_PITCH];
            startRoll = prev->params[PARAM_ROLL];
            startT0 = prev->t0;
        }
        // The added 1 below keeps the division valid when both neighbours are the same key frame:
        // t is then 0 and its own values come out.
        const int64_t span = next->t0 > startT0 ? next->t0 - startT0 : startT0 - next->t0;
        const float t =
            (static_cast<float>(time) - static_cast<float>(startT0)) / static_cast<float>(span + 1);
        const float y = curve(next->trans).evaluate(t).y;
        yaw = startYaw + (next->params[PARAM_YAW] - startYaw) * y;
        pitch = startPitch + (next->params[PARAM_PITCH] - startPitch) * y;
        roll = startRoll + (next->params[PARAM_ROLL] - startRoll) * y;
    } else if (prev) {
        yaw = prev->params[PARAM_YAW];
        pitch = prev->params[PARAM_PITCH];
        roll = prev->params[PARAM_ROLL];
    } else if (g) {
        yaw = 180;
        pitch = 0;
        roll = 0;
    } else {
        return nullptr;
    }

    // The turn is added to whatever direction was found above, and the sum is not wrapped back
    // into one circle.
    if (g) {
        const float rotateSpeed = g->params[1];  // degrees per second; 0 = one turn over the range
        float v = 0;
        if (rotateSpeed != 0) {
            // At 30 degrees per second, 2 s into the range gives 60.
            v = static_cast<float>(time - g->t0) / 1000000.0f * rotateSpeed;
        } else if (g->t1 != g->t0) {  // a zero-length range (hand-written file) does not turn
            // Without a speed, 2 s into an 8 s range gives a quarter turn, 90 degrees.
            v = static_cast<float>(time - g->t0) / static_cast<float>(g->t1 - g->t0) * 360.0f;
        }
        // "temp" selects the axis and direction; a value no int can hold (hand-written file) none.
        const float temp = g->params[0];
        // The cast drops the fraction, so 2.9 selects axis 2. NaN fails both comparisons and
        // selects none.
        const int axis = temp > -1000.0f && temp < 1000.0f ? static_cast<int>(temp) : -1;
        switch (axis) {
            case 0:
                yaw -= v;
                break;
            case 1:
                yaw += v;
                break;
            case 2:
                pitch -= v;
                break;
            case 3:
                pitch += v;
                break;
            case 4:
                roll -= v;
                break;
            case 5:
                roll += v;
                break;
            default:
                break;
        }
    }

    // Zoom fields are not written here; callers get the zoom from getViewAt.
    mTrackViewResult.params[PARAM_YAW] = yaw;
    mTrackViewResult.params[PARAM_PITCH] = pitch;
    mTrackViewResult.params[PARAM_ROLL] = roll;
    mTrackViewResult.t0 = time;
    mTrackViewResult.type = KEYFRAME_MAKE_POINT;
    return &mTrackViewResult;
}

// Finds the zoom from the make-point key frames around the time, without regard to cuts. The
// returned scale also tells the form: -2 means no zoom found, -1 means fov and distance hold the
// values, and otherwise scale is the zoom itself. The result is a shared member, overwritten by
// the next call.
KeyFrameBase* KeyFrameManager::getViewAt(int wid, int64_t time, const ZoomToFovDistance& zoomToFovDistance) {
    auto isView = [&](const KeyFrameBase& k) { return k.type == KEYFRAME_MAKE_POINT && k.wid == wid; };
    const KeyFrameBase* prev = lastAtOrBefore(mKeyFrames, time, isView);
    const KeyFrameBase* next = firstAtOrAfter(mKeyFrames, time, isView);

    float* out = mViewResult.params;
    // Reset on each call, since the member still holds the previous answer.
    out[PARAM_SCALE] = -2;
    out[PARAM_FOV] = 0;
    out[PARAM_DISTANCE] = 0;

    if (!prev && !next) {
        if (hasKeyFrame(wid, KEYFRAME_AI_TRACK)) out[PARAM_SCALE] = 100;
        return &mViewResult;
    }
    if (prev && !next) {
        // After the last key frame its zoom is held, in the form in which it was stored.
        if (prev->params[PARAM_SCALE] != -1) {
            out[PARAM_SCALE] = prev->params[PARAM_SCALE];
        } else {
            out[PARAM_SCALE] = -1;
            out[PARAM_FOV] = prev->params[PARAM_FOV];
            out[PARAM_DISTANCE] = prev->params[PARAM_DISTANCE];
        }
        return &mViewResult;
    }
    // Declared outside the block because prev may point to it until the end. Before the first key
    // frame, zoom runs from 100 at time 0: towards 200 at 2 s, 0.5 s gives about 125.
    KeyFrameBase defaultPrev;
    if (!prev) {
        defaultPrev.t0 = 0;
        defaultPrev.params[PARAM_SCALE] = 100;
        prev = &defaultPrev;
    }

    const int64_t span = next->t0 > prev->t0 ? next->t0 - prev->t0 : prev->t0 - next->t0;
    const float t =
        static_cast<float>(static_cast<float>(time - prev->t0) / (static_cast<float>(span) + 1.0));
    const float y = curve(0).evaluate(t).y;  // zoom always eases linearly

    const float a = prev->params[PARAM_SCALE];
    const float b = next->params[PARAM_SCALE];
    // Two plain zooms blend directly and need no conversion.
    if (a != -1 && b != -1) {
        out[PARAM_SCALE] = a + (b - a) * y;
        return &mViewResult;
    }
    // If either end is stored as fov and distance, both are brought to that form before blending.
    // Without a converter, a plain zoom counts as 0 and 0.
    auto fovDistance = [&](const KeyFrameBase& k) {
        if (k.params[PARAM_SCALE] == -1)
            return std::pair<float, float>(k.params[PARAM_FOV], k.params[PARAM_DISTANCE]);
        if (!zoomToFovDistance) return std::pair<float, float>(0, 0);
        return zoomToFovDistance(k.params[PARAM_SCALE]);
    };
    const auto [fovA, distanceA] = fovDistance(*prev);
    const auto [fovB, distanceB] = fovDistance(*next);
    out[PARAM_SCALE] = -1;
    out[PARAM_FOV] = fovA + (fovB - fovA) * y;
    out[PARAM_DISTANCE] = distanceA + (distanceB - distanceA) * y;
    return &mViewResult;
}

}  // namespace Editor
