#pragma once
// Base of the single-target trackers that a tracking step creates and a detection pass throws
// away: the Siamese tracker on the context's networks, the target record and the Kalman filter.
// Boxes are panorama fractions; the trackers work in pixels of the 1024 x 512 panorama that the
// render callback gives for (0, 0, 0, 0). Used by the caller's thread inside a tracking step only.
#include <opencv2/core/mat.hpp>

#include <array>
#include <cstdint>
#include <vector>

#include "tracker/KalmanFilter.h"
#include "tracker/QmzApi.h"
#include "tracker/SiameseTracker.h"
#include "tracker/TrackRecord.h"

// Starts (frame 0: the filter initiates) or updates (the filter corrects) a record from a
// measured box (left, top, width, height); the record is then tracked at `frame`.
void activate(TrackRecord& record, const KalmanFilter& filter, const std::array<float, 4>& box,
              int32_t frame);

class PANOTracker {
public:
    static constexpr int32_t kLostLimit = 10;

    explicit PANOTracker(const SiameseNetworks& networks);
    virtual ~PANOTracker() = default;

    // The target in this frame, with candidates from re-detection (used by the regular tracker):
    // a one-element list when found, else empty.
    virtual std::vector<TrackRecord> track(const QmzRenderView& renderView,
                                           const std::vector<TrackRecord>& candidates) = 0;

    // Starts on a box (panorama fractions) in the whole panorama.
    void init(const cv::Mat& image, const std::array<float, 4>& box);

    SiameseTracker& siamese() { return mSiamese; }
    const TrackRecord& target() const { return mTarget; }
    int32_t frameCount() const { return mFrameCount; }

protected:
    SiameseTracker mSiamese;
    TrackRecord mTarget;
    KalmanFilter mKalman;
    int32_t mFrameCount = 0;
};
