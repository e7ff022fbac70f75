#pragma once
// The tracker of a context with re-detection: every frame the second detector engine finds
// candidates in the central view; the target is associated with them by box overlap (Kalman
// prediction, cost 1 - overlap, linear assignment), lost when none fits, removed after more than
// the lost limit of frames, and then re-found only by a candidate in which the Siamese tracker
// finds the template with a score above 0.998.
//
// Its overlap adds 1 to every extent and side although the boxes are fractions, so nearly any
// two boxes overlap; kept as this tracker is known to measure it.
#include <vector>

#include "tracker/LinearAssignment.h"
#include "tracker/PANOTracker.h"

// Overlap of a and b (left, top, width, height) with the added 1; 0 without overlap.
float regularOverlap(const std::array<float, 4>& a, const std::array<float, 4>& b);
// The overlap of every box of `a` with every box of `b` (rows = a).
std::vector<std::vector<float>> iouMatrix(const std::vector<std::array<float, 4>>& a,
                                          const std::vector<std::array<float, 4>>& b);
// One row of 1 - overlap of the target with each candidate; no row without candidates.
CostMatrix iouDistance(const TrackRecord& target, const std::vector<TrackRecord>& candidates);

class RegularTracker : public PANOTracker {
public:
    static constexpr float kMatchLimit = 0.8f;
    static constexpr float kOverlapAcceptance = 0.8f;
    static constexpr float kRefindScore = 0.998f;

    using PANOTracker::PANOTracker;

    std::vector<TrackRecord> track(const QmzRenderView& renderView,
                                   const std::vector<TrackRecord>& candidates) override;
    // The index of the first candidate whose Siamese score in the full image exceeds
    // `threshold`, or -1. Candidates without area are passed over.
    int refind(const cv::Mat& image, const std::vector<TrackRecord>& candidates, float threshold);
};
