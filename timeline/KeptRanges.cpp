/*
 * Holds the published list of kept ranges and does the arithmetic on such lists: extending the
 * last range, summing kept time, moving a time out of a gap; it also evaluates the speed curves.
 * Except for the one-argument snapToKeptRange, which loads the shared list, the free functions
 * work on what they are passed. Summing and snapping expect ranges in ascending order without
 * overlap.
 */
#include "timeline/KeptRanges.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

KeptRangeList keptRanges;

KeptRangeList::KeptRangeList() : mRanges(std::make_shared<const KeptRangeVector>(KeptRangeVector{{0, 1}})) {}

void KeptRangeList::store(KeptRangeVector ranges) {
    if (ranges.empty()) return;
    mRanges.store(std::make_shared<const KeptRangeVector>(std::move(ranges)));
}

std::shared_ptr<const KeptRangeVector> KeptRangeList::load() const {
    return mRanges.load();
}

uint64_t KeptRangeList::version() const {
    return mRanges.version();
}

KeptRangeVector throughStreamEnd(const KeptRangeVector& ranges, int64_t mediaDurationUs) {
    KeptRangeVector out = ranges;
    // A duration of 0 or less leaves the list unchanged.
    if (!out.empty() && mediaDurationUs > 0 && out.back().second >= mediaDurationUs)
        out.back().second = std::numeric_limits<int64_t>::max();
    return out;
}

int64_t playedEnd(const KeptRangeVector& ranges, int64_t mediaDurationUs) {
    if (ranges.empty()) return std::numeric_limits<int64_t>::max();
    // Passing the last range through throughStreamEnd keeps this end in step with the ranges it
    // returns.
    return throughStreamEnd({ranges.back()}, mediaDurationUs).back().second;
}

int64_t keptTimeBefore(const KeptRangeVector& ranges, int64_t time) {
    int64_t sum = 0;
    for (const KeptRange& r : ranges) {
        // Stopping here relies on ascending order. With ranges (0, 100) and (200, 300), time 150
        // gives 100 and time 250 gives 100 + 50 = 150.
        if (time < r.first) break;
        if (time < r.second) {
            sum += time - r.first;
            break;
        }
        sum += r.second - r.first;
    }
    return sum;
}

int64_t snapToKeptRange(const KeptRangeVector& ranges, int64_t time) {
    if (ranges.empty()) return time;
    for (const KeptRange& r : ranges) {
        // Strict at both ends: a time exactly on an end goes on to the search, which finds it at
        // distance 0 and returns it unchanged.
        if (r.first < time && time < r.second) return time;
    }
    size_t q = 0;
    int64_t best = 2147483647;
    for (size_t i = 0; i < ranges.size(); ++i) {
        const int64_t d0 = std::llabs(ranges[i].first - time);
        const int64_t d1 = std::llabs(ranges[i].second - time);
        if (d0 < best) {
            q = i;
            best = d0;
        } else if (d1 < std::min(best, d0)) {
            q = i;
        }
        // Both ends count towards best, so a later range wins only when strictly nearer; on a tie
        // the earlier one stays.
        best = std::min({best, d0, d1});
    }
    const KeptRange& range = ranges[q];
    if (time < range.first) {
        if (q == 0) return range.first;
        // With ranges (0, 100) and (200, 300), time 190 lies 10 before 200 and becomes 90, 10
        // before the previous end.
        return time + (ranges[q - 1].second - range.first);
    }
    if (time <= range.second) return time;
    // After the last range there is nothing to carry into, so the time stops at its end.
    // Otherwise, in the same example, 120 becomes 220.
    if (q + 1 == ranges.size()) return range.second;
    // Summed in 64-bit integers: past 2^24 microseconds a float sum can land back inside the gap.
    return ranges[q + 1].first + (time - range.second);
}

int64_t snapToKeptRange(int64_t time) {
    // The temporary pointer keeps the list alive until the call returns, even if another one is
    // stored meanwhile.
    return snapToKeptRange(*keptRanges.load(), time);
}

const std::vector<PresetSpeedCurve>& presetSpeedCurves() {
    static const std::vector<PresetSpeedCurve> curves = {
        {{{0, 0.9f}, {0.1f, 0.9f}, {0.13f, 2.5f}, {0.48f, 6.8f}, {0.65f, 0.25f}, {0.75f, 1}, {1, 1}}},
        {{{0, 1},
          {0.05f, 1},
          {0.05f, 2},
          {0.4f, 5},
          {0.45f, 0.5f},
          {0.55f, 0.5f},
          {0.6f, 5},
          {0.95f, 1},
          {1, 1}}},
        {{{0, 5.2f}, {0.4f, 5.2f}, {0.45f, 0.5f}, {0.55f, 0.5f}, {0.6f, 5.2f}, {1, 5.2f}}},
        {{{0, 0.5f}, {0.405f, 0.5f}, {0.41f, 3}, {0.5f, 5}, {0.54f, 3}, {0.545f, 0.5f}, {1, 0.5f}}},
        {{{0, 5}, {0.4f, 5}, {0.6f, 1}, {1, 1}}},
        {{{0, 1}, {0.4f, 1}, {0.6f, 5}, {1, 5}}},
    };
    return curves;
}

float getSpeedCurveValue(float position, const KeyFrameBase* keyFrame) {
    if (!keyFrame) return 1;
    const float p = keyFrame->params[0];
    if (p < 1000) return p;
    if (std::isnan(position)) position = 0;
    position = std::min(1.0f, std::max(0.0f, position));
    // Nearest integer, halves away from zero; checked in double so a huge value cannot overflow.
    const double k = std::round(static_cast<double>(p) - 1000.0);
    const auto& curves = presetSpeedCurves();
    // The negated test also catches a NaN parameter, which fails both comparisons and gives speed
    // 1.
    if (!(k >= 0 && k < static_cast<double>(curves.size()))) return 1;
    const auto& points = curves[static_cast<size_t>(k)].points;
    for (size_t i = 0; i < points.size(); ++i) {
        // Strictly greater, so where two points share a position the later one applies from there
        // on, and the division below never meets a zero width.
        if (points[i].position > position) {
            if (i == 0) return points[0].speed;
            const auto& a = points[i - 1];
            const auto& b = points[i];
            // For parameter 1004 at position 0.5, between (0.4, 5) and (0.6, 1), this gives 5 +
            // 0.5 * (1 - 5) = 3.
            return a.speed + (position - a.position) / (b.position - a.position) * (b.speed - a.speed);
        }
    }
    return points.back().speed;
}
