#pragma once
// A linear constant-velocity Kalman filter over a box in centre-aspect-height form: the state is
// (cx, cy, a, h) and their velocities per frame, a = width / height, in the units of the boxes
// (panorama fractions). The noise of every operation scales with the height h of its input.
// Fixed-size single-precision matrices on the stack, no allocation per call; no state of its own
// beyond the model, so one filter serves any number of records on one thread at a time.
#include <Eigen/Core>

#include <utility>

using KalmanMean = Eigen::Matrix<float, 1, 8, Eigen::RowMajor>;
using KalmanCovariance = Eigen::Matrix<float, 8, 8, Eigen::RowMajor>;
using KalmanMeasurement = Eigen::Matrix<float, 1, 4, Eigen::RowMajor>;
using KalmanInnovation = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;

class KalmanFilter {
public:
    KalmanFilter();

    // Mean (z, zero velocity) and a diagonal covariance from a first measurement.
    std::pair<KalmanMean, KalmanCovariance> initiate(const KalmanMeasurement& z) const;
    // One frame ahead, in place.
    void predict(KalmanMean& mean, KalmanCovariance& covariance) const;
    // The measurement the state predicts and its innovation covariance.
    std::pair<KalmanMeasurement, KalmanInnovation> project(const KalmanMean& mean,
                                                           const KalmanCovariance& covariance) const;
    // The state corrected by a measurement (gain through a Cholesky factorisation).
    std::pair<KalmanMean, KalmanCovariance> update(const KalmanMean& mean, const KalmanCovariance& covariance,
                                                   const KalmanMeasurement& z) const;

private:
    Eigen::Matrix<float, 8, 8, Eigen::RowMajor> mMotion;
    Eigen::Matrix<float, 4, 8, Eigen::RowMajor> mMeasure;
    float mPositionWeight = 1.0f / 20;
    float mVelocityWeight = 1.0f / 160;
};
