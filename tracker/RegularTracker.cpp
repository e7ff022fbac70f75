/*
 * Advances one target by one frame for each call of track and returns either its record or
 * nothing. The target's state picks the path: a removed target goes through the Siamese search
 * alone, any other is compared with the candidates by overlap and then kept, lost or removed. The
 * target, filter and frame count persist between calls, so track must run once per frame, in
 * order.
 */
#include "tracker/RegularTracker.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

float regularOverlap(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    // With the added 1, separate boxes still score: (0, 0, 0.1, 0.1) and (0.5, 0.5, 0.1, 0.1) give
    // extents of 0.6, so 0.36 / (1.21 + 1.21 - 0.36), about 0.17.
    const float iw = std::min(a[0] + a[2], b[0] + b[2]) - std::max(a[0], b[0]) + 1;
    if (!(iw > 0)) return 0;
    const float ih = std::min(a[1] + a[3], b[1] + b[3]) - std::max(a[1], b[1]) + 1;
    if (!(ih > 0)) return 0;
    const float both = iw * ih;
    return both / ((a[2] + 1) * (a[3] + 1) + (b[2] + 1) * (b[3] + 1) - both);
}

std::vector<std::vector<float>> iouMatrix(const std::vector<std::array<float, 4>>& a,
                                          const std::vector<std::array<float, 4>>& b) {
    std::vector<std::vector<float>> overlaps(a.size(), std::vector<float>(b.size()));
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) overlaps[i][j] = regularOverlap(a[i], b[j]);
    return overlaps;
}

CostMatrix iouDistance(const TrackRecord& target, const std::vector<TrackRecord>& candidates) {
    if (candidates.empty()) return {};
    std::vector<std::array<float, 4>> boxes;
    for (const auto& c : candidates) boxes.push_back(c.box);
    CostMatrix cost = iouMatrix({target.box}, boxes);
    for (float& c : cost[0]) c = 1 - c;
    return cost;
}

int RegularTracker::refind(const cv::Mat& image, const std::vector<TrackRecord>& candidates,
                           float threshold) {
    if (image.empty()) return -1;
    cv::Mat three = image;
    if (image.channels() == 4) cv::cvtColor(image, three, cv::COLOR_BGRA2BGR);
    for (size_t i = 0; i < candidates.size(); ++i) {
        const auto& box = candidates[i].box;
        // Fractions are cut to whole pixels, so 0.0005 of 1024 columns becomes 0 and the candidate
        // is skipped.
        const int32_t w = int32_t(three.cols * box[2]);
        const int32_t h = int32_t(three.rows * box[3]);
        if (w <= 0 || h <= 0) continue;
        const float score =
            mSiamese.scoreCandidate(three, int32_t(three.cols * box[0]), int32_t(three.rows * box[1]), w, h);
        // The first hit ends the search, so candidate order matters and later ones cost no network
        // runs.
        if (score > threshold) return int(i);
    }
    return -1;
}

std::vector<TrackRecord> RegularTracker::track(const QmzRenderView& renderView,
                                               const std::vector<TrackRecord>& candidates) {
    ++mFrameCount;
    if (mTarget.state == TrackRecord::kRemoved) {
        const int found = refind(renderView(0, 0, 0, 0), candidates, kRefindScore);
        if (found < 0) return {};
        activate(mTarget, mKalman, candidates[found].box, mFrameCount);
        return {mTarget};
    }

    if (mTarget.state == TrackRecord::kTracked) {
        mKalman.predict(mTarget.mean, mTarget.covariance);
        // The overlap reads the box, not the mean, so the box must be rebuilt after the
        // prediction. A lost target is not predicted and is compared at its last box.
        mTarget.boxFromMean();
    }
    std::vector<std::array<int32_t, 2>> matches;
    std::vector<int32_t> unmatchedRows, unmatchedColumns;
    const CostMatrix cost = iouDistance(mTarget, candidates);
    linearAssignment(cost, 1, int(candidates.size()), kMatchLimit, matches, unmatchedRows, unmatchedColumns);
    for (const auto& [row, column] : matches) {
        const float overlap = 1 - cost[row][column];
        // Being matched is not enough: a cost of 0.25 means an overlap of 0.75, which makes a
        // tracked target lost and leaves a lost one lost.
        if (overlap > kOverlapAcceptance)
            activate(mTarget, mKalman, candidates[column].box, mFrameCount);
        else if (mTarget.state == TrackRecord::kTracked)
            mTarget.state = TrackRecord::kLost;
    }
    if (!unmatchedRows.empty() && mTarget.state == TrackRecord::kTracked) mTarget.state = TrackRecord::kLost;
    // Checked after matching, so a target regained in this frame is not removed. A difference
    // equal to the limit still leaves it lost.
    if (mTarget.state == TrackRecord::kLost && mFrameCount - mTarget.frame > kLostLimit)
        mTarget.state = TrackRecord::kRemoved;
    if (mTarget.state != TrackRecord::kTracked) return {};
    // Copied before the reset below, so the caller gets the matched position while the next
    // prediction starts with the first mean component at 0.5.
    std::vector<TrackRecord> found{mTarget};
    mTarget.mean(0) = 0.5f;
    mTarget.boxFromMean();
    return found;
}
