#pragma once
// Kept ranges (the parts of the media that stay in the output after cuts), the speed curves, and
// the program-wide list of kept ranges that the decoder, seek bars and export read.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "timeline/KeyFrame.h"
#include "timeline/Published.h"

// (t0, t1) in microseconds of media time.
using KeptRange = std::pair<int64_t, int64_t>;
using KeptRangeVector = std::vector<KeptRange>;

// The program-wide kept ranges. The UI thread replaces the whole list (`store`, or
// `KeyFrameManager::getKeptRanges(keptRanges)`); any thread takes the current list with `load`
// and keeps reading that one immutable copy for as long as it holds the pointer. Never empty.
class KeptRangeList {
public:
    KeptRangeList();  // the single range [0, 1]
    // An empty vector is ignored: the list always holds at least one range.
    void store(KeptRangeVector ranges);
    std::shared_ptr<const KeptRangeVector> load() const;
    // Incremented by every store; a reader may compare it to know whether to copy again.
    uint64_t version() const;

private:
    Published<KeptRangeVector> mRanges;
};

extern KeptRangeList keptRanges;

// Kept time before a media time: the sum of the kept parts of the ranges lying before it.
int64_t keptTimeBefore(const KeptRangeVector& ranges, int64_t time);
// Moves a time that lies in a cut gap into the previous or next kept range, carrying the distance
// it lies past the nearest end. `snapToKeptRange(time)` reads the program-wide list.
int64_t snapToKeptRange(const KeptRangeVector& ranges, int64_t time);
int64_t snapToKeptRange(int64_t time);

// The ranges as decoding and export follow them: a last range that reaches the media's duration
// (which the probe ends before the last frame's start) runs on to the end of the stream, so that
// the last frame and its sound are kept. Any other list is returned as it is.
KeptRangeVector throughStreamEnd(const KeptRangeVector& ranges, int64_t mediaDurationUs);
// The time after which nothing more is played or exported: the last range's end, or INT64_MAX
// when it reaches the media's duration. A frame at that time itself still belongs to the edit.
int64_t playedEnd(const KeptRangeVector& ranges, int64_t mediaDurationUs);

// One preset speed curve: (position over the speed range in kept time 0..1, speed) points.
struct PresetSpeedCurve {
    struct Point {
        float position;
        float speed;
    };
    std::vector<Point> points;
};
// The six preset curves, selected by speed parameter 1000 + k.
const std::vector<PresetSpeedCurve>& presetSpeedCurves();

// The speed of a speed key frame at a position of its range (1 without a key frame).
float getSpeedCurveValue(float position, const KeyFrameBase* keyFrame);

// Speeds at or below zero (only from a hand-written file) are taken as this factor.
constexpr float MIN_SPEED_FACTOR = 0.01f;

// One speed range as export retimes audio with it.
struct SpeedSegment {
    int64_t t0 = 0;
    int64_t t1 = 0;
    float speed = 1;         // the speed parameter as stored (a factor, or 1000 + k for a curve)
    int64_t keptLength = 0;  // microseconds of the segment that lie in kept ranges
};

// Output duration after cuts and speed changes of the program-wide key-frame list (reads its
// published snapshot; any thread). Callers pass the kept ranges, normally `*keptRanges.load()`.
int64_t outputDurationAfterSpeed(const KeptRangeVector& ranges);
