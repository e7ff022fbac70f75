/*
 * Predicts and corrects box states held as row vectors, with the covariance carried beside them by
 * the caller. A record starts in initiate, is moved on by predict, and is corrected by update,
 * which calls project to compare state and measurement in the same four components.
 */
#include "tracker/KalmanFilter.h"

#include <Eigen/Cholesky>

namespace {

template <int N>
Eigen::Matrix<float, N, N, Eigen::RowMajor> squaredDiagonal(
    const Eigen::Matrix<float, 1, N, Eigen::RowMajor>& std) {
    return std.array().square().matrix().asDiagonal();
}

}  // namespace

KalmanFilter::KalmanFilter() {
    mMotion.setIdentity();
    // Adds one frame of velocity to each component: cx 0.50 with velocity 0.01 becomes 0.51.
    for (int i = 0; i < 4; ++i) mMotion(i, 4 + i) = 1.0f;
    mMeasure.setIdentity();
}

std::pair<KalmanMean, KalmanCovariance> KalmanFilter::initiate(const KalmanMeasurement& z) const {
    KalmanMean mean;
    mean.head<4>() = z;
    mean.tail<4>().setZero();
    const float h = z(3);
    const float p = 2 * mPositionWeight * h;
    const float v = 10 * mVelocityWeight * h;
    KalmanMean std;
    // These are standard deviations, squared below. At height 0.2 the position gets 0.02 and its
    // velocity 0.0125; the aspect ratio is no length, so its entries are fixed.
    std << p, p, 1e-2f, p, v, v, 1e-5f, v;
    return {mean, squaredDiagonal<8>(std)};
}

void KalmanFilter::predict(KalmanMean& mean, KalmanCovariance& covariance) const {
    // The height is read before the mean moves, so the noise follows the old box.
    const float h = mean(3);
    const float p = mPositionWeight * h;
    const float v = mVelocityWeight * h;
    KalmanMean std;
    std << p, p, 1e-2f, p, v, v, 1e-5f, v;
    mean = (mMotion * mean.transpose()).transpose();
    covariance = mMotion * covariance * mMotion.transpose() + squaredDiagonal<8>(std);
}

std::pair<KalmanMeasurement, KalmanInnovation> KalmanFilter::project(
    const KalmanMean& mean, const KalmanCovariance& covariance) const {
    const float p = mPositionWeight * mean(3);
    KalmanMeasurement std;
    std << p, p, 1e-1f, p;
    const KalmanMeasurement projected = (mMeasure * mean.transpose()).transpose();
    const KalmanInnovation innovation =
        mMeasure * covariance * mMeasure.transpose() + squaredDiagonal<4>(std);
    return {projected, innovation};
}

std::pair<KalmanMean, KalmanCovariance> KalmanFilter::update(const KalmanMean& mean,
                                                             const KalmanCovariance& covariance,
                                                             const KalmanMeasurement& z) const {
    const auto [projected, s] = project(mean, covariance);
    // K = P H' S^-1, from S X = H P' solved through S's Cholesky factor.
    const Eigen::Matrix<float, 4, 8, Eigen::RowMajor> solved =
        s.llt().solve(Eigen::Matrix<float, 4, 8, Eigen::RowMajor>(mMeasure * covariance.transpose()));
    // The solve yields the gain's transpose, 4 x 8, which relies on the covariance and S being
    // symmetric.
    const Eigen::Matrix<float, 8, 4, Eigen::RowMajor> gain = solved.transpose();
    const KalmanMeasurement innovation = z - projected;
    const KalmanMean corrected = mean + (gain * innovation.transpose()).transpose();
    const KalmanCovariance shrunk = covariance - gain * s * gain.transpose();
    return {corrected, shrunk};
}
