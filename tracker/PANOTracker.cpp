/*
 * Starts a target on one box in two forms: panorama fractions for the Kalman-filtered record,
 * whole pixels of the image for the Siamese tracker.
 */
#include "tracker/PANOTracker.h"

#include <tuple>

void activate(TrackRecord& record, const KalmanFilter& filter, const std::array<float, 4>& box,
              int32_t frame) {
    KalmanMeasurement z;
    // Centre x, centre y, width over height, height; the height must therefore not be zero.
    z << box[0] + box[2] / 2, box[1] + box[3] / 2, box[2] / box[3], box[3];
    if (frame == 0)
        std::tie(record.mean, record.covariance) = filter.initiate(z);
    else
        std::tie(record.mean, record.covariance) = filter.update(record.mean, record.covariance, z);
    record.boxFromMean();
    record.state = TrackRecord::kTracked;
    record.frame = frame;
}

PANOTracker::PANOTracker(const SiameseNetworks& networks) : mSiamese(networks) {}

void PANOTracker::init(const cv::Mat& image, const std::array<float, 4>& box) {
    mTarget = TrackRecord();
    mTarget.box = box;
    // At frame count 0 the filter initiates and needs nothing from the record just reset.
    activate(mTarget, mKalman, box, mFrameCount);
    mSiamese.init(image, float(int(image.cols * box[0])), float(int(image.rows * box[1])),
                  float(int(image.cols * box[2])), float(int(image.rows * box[3])));
}
