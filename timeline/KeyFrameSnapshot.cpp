/*
 * Answers timing questions about a frozen key-frame list: the key frame at a time, the kept
 * ranges, the speed, and the output duration. Speed and duration both look up their key frame
 * through findKeyFrameAt and pass fixed factors through the same lower limit, which keeps playback
 * and export in step. The methods are const and keep no state between calls, writing results to
 * locals and the caller's vectors.
 */
#include "timeline/KeyFrameSnapshot.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "base/Log.h"
#include "timeline/KeyFrameLookup.h"
#include "timeline/KeyFrameType.h"

namespace {

// Zero, negative and NaN factors all fail the comparison and become the minimum.
float usableSpeed(float factor) {
    return factor >= MIN_SPEED_FACTOR ? factor : MIN_SPEED_FACTOR;
}

// Playback paces itself by the speed key frames of window 0 only (the speed editor makes them
// there; another window comes only from a hand-written file or template). The output duration and
// the audio retiming count the same ones, so that sound, picture and progress agree.
constexpr int SPEED_WINDOW = 0;

// A target duration truncated toward zero; saturated, as a hand-written file can hold absurd ranges
// (a float beyond the int64 range has no defined conversion).
int64_t truncated(float target) {
    // The limit lies just below the int64 maximum of about 9.22e18; NaN also fails the test and
    // gives the cap.
    return target < 9.0e18f ? static_cast<int64_t>(target) : INT64_C(9000000000000000000);
}

bool isPlayedSpeed(const KeyFrameBase& k) {
    return k.type == KEYFRAME_CHANGE_SPEED && k.wid == SPEED_WINDOW;
}

// Sums that a hand-written file with absurd ranges could push past the int64 range stop there.
int64_t addSaturated(int64_t sum, int64_t value) {
    // Overflow needs both operands to have the same sign, so the sign of value tells which end was
    // passed.
    int64_t out;
    return __builtin_add_overflow(sum, value, &out) ? (value > 0 ? INT64_MAX : INT64_MIN) : out;
}

}  // namespace

const KeyFrameBase* KeyFrameSnapshot::findKeyFrameAt(int wid, int64_t time, int type) const {
    // The pointer refers into keyFrames and is valid only as long as this snapshot.
    auto it = findKeyFrameAtIn(keyFrames.begin(), keyFrames.end(), editing(), wid, time, type, snapTolerance);
    return it == keyFrames.end() ? nullptr : &*it;
}

void KeyFrameSnapshot::getKeptRanges(KeptRangeVector& out) const {
    keptRangesIn(keyFrames.begin(), keyFrames.end(), duration, out);
}

float KeyFrameSnapshot::getSpeedAt(int64_t time) const {
    const KeyFrameBase* k = findKeyFrameAt(SPEED_WINDOW, time, KEYFRAME_CHANGE_SPEED);
    // The first parameter has two meanings: below 1000 it is the factor itself, from 1000 up it
    // selects a speed curve.
    if (!k) return 1;
    // Speeds from a hand-written file may be 0 or negative; every caller divides by the result.
    if (k->params[0] < 1000) return usableSpeed(k->params[0]);
    // The place on the curve is measured in kept time, so a cut uses up none of it. For a range of
    // 0 to 10 s with 4 to 6 s cut, 8 s lies at 6 / 8 = 0.75.
    KeptRangeVector kept;
    getKeptRanges(kept);
    const int64_t a = keptTimeBefore(kept, k->t0);
    const int64_t b = keptTimeBefore(kept, k->t1);
    const int64_t c = keptTimeBefore(kept, time);
    const float position = static_cast<float>(c - a) / static_cast<float>(b - a);
    return usableSpeed(getSpeedCurveValue(position, k));
}

void KeyFrameSnapshot::getSpeedSegments(std::vector<SpeedSegment>& out) const {
    for (const KeyFrameBase& k : keyFrames) {
        if (isPlayedSpeed(k)) out.push_back({k.t0, k.t1, k.params[0], 0});
    }
    KeptRangeVector kept;
    getKeptRanges(kept);
    // Start with an empty vector: elements already in it would have their kept length added again.
    for (SpeedSegment& s : out) {
        for (const KeptRange& r : kept) {
            if (s.t0 < r.second && r.first < s.t1) {
                s.keptLength += std::min(r.second, s.t1) - std::max(s.t0, r.first);
            }
        }
    }
}

// Each speed range rescales the kept time it covers, and uncovered kept time is added unchanged.
// With 0 to 10 s kept and factor 2 from 2 to 6 s, 4 s becomes 2 s, 6 s remain, and the result is 8
// s.
int64_t KeyFrameSnapshot::outputDurationAfterSpeed(const KeptRangeVector& ranges) const {
    struct SpeedEntry {
        int64_t t0, t1;
        float speed;
    };
    std::vector<SpeedEntry> speeds;
    for (const KeyFrameBase& k : keyFrames) {
        // A zero-length range is widened by 1 microsecond, as it could not pass the overlap test
        // below otherwise.
        if (isPlayedSpeed(k)) speeds.push_back({k.t0, k.t1 == k.t0 ? k.t0 + 1 : k.t1, k.params[0]});
    }
    if (speeds.empty()) {
        int64_t sum = 0;
        for (const KeptRange& r : ranges) sum = addSaturated(sum, std::llabs(r.second - r.first));
        return sum == 0 ? 1 : sum;
    }
    std::sort(speeds.begin(), speeds.end(), [](const SpeedEntry& a, const SpeedEntry& b) {
        return std::tie(a.t0, a.t1, a.speed) < std::tie(b.t0, b.t1, b.speed);
    });

    struct KeptEntry {
        int64_t t0, t1;
        int64_t remaining;  // -1: untouched by any speed range
    };
    std::vector<KeptEntry> kept;
    for (const KeptRange& r : ranges) kept.push_back({r.first, r.second, -1});

    int64_t sum = 0;
    for (const SpeedEntry& s : speeds) {
        int64_t speedTotal = 0;
        int64_t cutDuration = 0;
        for (KeptEntry& k : kept) {
            if (!(s.t0 < k.t1 && k.t0 < s.t1)) continue;
            const int64_t overlap = std::min(s.t1, k.t1) - std::max(s.t0, k.t0);
            speedTotal += overlap;
            // The first overlap replaces the -1 marker with the uncovered rest; later speed ranges
            // subtract from that.
            if (k.remaining == -1) {
                k.remaining = (k.t1 - k.t0) - overlap;
            } else if (k.remaining > 0) {
                k.remaining -= overlap;
            }
            // Used for the log only, not for the result.
            cutDuration += (k.t1 - k.t0) - overlap;
            logInfo("Count [%lld:%lld] speed:%f speedTotal:%lld cutDuration:%lld times:%lld",
                    static_cast<long long>(std::max(s.t0, k.t0)),
                    static_cast<long long>(std::min(s.t1, k.t1)), s.speed, static_cast<long long>(speedTotal),
                    static_cast<long long>(cutDuration), static_cast<long long>(k.remaining));
        }
        // The factor comes from the key frame found at the end of the range; s.speed serves only
        // sorting and logging.
        const KeyFrameBase* at = findKeyFrameAt(SPEED_WINDOW, s.t1, KEYFRAME_CHANGE_SPEED);
        if (!at) continue;
        const float p = at->params[0];
        float target;
        if (p >= 1000) {
            float coefficient = 0;
            // Averages 1 / speed over 200 points of the curve. A constant speed of 2 gives 0.5, so
            // 10 s becomes 5 s. Speeds of 0.01 or less count as 0.01, which is the 0.5 per point.
            for (int i = 0; i < 200; ++i) {
                const float v = getSpeedCurveValue(static_cast<float>(i) / 200.0f, at);
                coefficient += v > 0.01f ? 1.0f / v / 200.0f : 0.5f;
            }
            target = static_cast<float>(speedTotal) * coefficient;
            logInfo("Preset curve speed change: Original duration=%lld, Target duration=%lld, Coefficient=%f",
                    static_cast<long long>(speedTotal), static_cast<long long>(truncated(target)),
                    coefficient);
        } else {
            target = static_cast<float>(speedTotal) / usableSpeed(p);
            logInfo("Fixed speed change: original duration=%lld, target duration=%lld, speed=%f",
                    static_cast<long long>(speedTotal), static_cast<long long>(truncated(target)), s.speed);
        }
        sum = addSaturated(sum, truncated(target));
    }
    for (const KeptEntry& k : kept) {
        // A remainder of 0 adds nothing, as speed ranges covered that kept range in full.
        if (k.remaining > 0) {
            logInfo("little CutTimes [%lld:%lld] hasn't changeSpeed times:%lld", static_cast<long long>(k.t0),
                    static_cast<long long>(k.t1), static_cast<long long>(k.remaining));
            sum = addSaturated(sum, k.remaining);
        } else if (k.remaining == -1) {
            logInfo("all CutTimes [%lld:%lld] hasn't changeSpeed times", static_cast<long long>(k.t0),
                    static_cast<long long>(k.t1));
            sum = addSaturated(sum, k.t1 - k.t0);
        }
    }
    return sum == 0 ? 1 : sum;
}
