/*
 * Turns the Siamese tracker's pixel centre and size into a target record in fractions of a 1024 x
 * 512 panorama. Each call advances the frame count and updates the tracker while it is active,
 * then refreshes the stored target and returns a copy or an empty list.
 */
#include "tracker/DeepTracker.h"

#include <algorithm>

std::vector<TrackRecord> DeepTracker::track(const QmzRenderView& renderView,
                                            const std::vector<TrackRecord>& /*candidates*/) {
    ++mFrameCount;
    if (mSiamese.active()) mSiamese.update(renderView);
    const auto [cx, cy] = mSiamese.centre();
    const auto [w, h] = mSiamese.size();
    const int32_t left = cx - int32_t(w / 2);
    const int32_t top = cy - int32_t(h / 2);
    const std::array<float, 4> box{std::max(0, left) / 1024.0f, std::max(0, top) / 512.0f,
                                   int32_t(w) / 1024.0f, int32_t(h) / 512.0f};
    // A tracker that never started has no size to take.
    if (box[3] > 0) {
        mTarget.mean(0) = box[0] + box[2] / 2;
        mTarget.mean(1) = box[1] + box[3] / 2;
        mTarget.mean(2) = box[2] / box[3];
        mTarget.mean(3) = box[3];
        mTarget.boxFromMean();
    }
    mTarget.frame = mFrameCount;
    mTarget.state = mSiamese.active() ? TrackRecord::kTracked : TrackRecord::kLost;
    if (mTarget.state != TrackRecord::kTracked) return {};
    std::vector<TrackRecord> found{mTarget};
    // The returned copy was made before this, so it keeps the measured centre.
    mTarget.mean(0) = 0.5f;
    mTarget.boxFromMean();
    return found;
}
