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
    mTarget.frame = mFrameCount;
    if (!mSiamese.active() || box[3] <= 0) {
        mTarget.state = TrackRecord::kLost;
        return {};
    }
    mTarget.mean(0) = box[0] + box[2] / 2;
    mTarget.mean(1) = box[1] + box[3] / 2;
    mTarget.mean(2) = box[2] / box[3];
    mTarget.mean(3) = box[3];
    mTarget.boxFromMean();
    mTarget.state = TrackRecord::kTracked;
    std::vector<TrackRecord> found{mTarget};
    mTarget.mean(0) = 0.5f;
    mTarget.boxFromMean();
    return found;
}
