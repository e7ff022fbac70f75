// The Kalman filter against hand values and against a double-precision reference that inverts
// the innovation covariance explicitly; random rounds keep the covariance a covariance.
#include <gtest/gtest.h>

#include <Eigen/Cholesky>
#include <Eigen/LU>

#include <random>

#include "tracker/KalmanFilter.h"

namespace {

using Matrix8d = Eigen::Matrix<double, 8, 8>;

// Packs the four measured values into a row vector in the order the filter expects. The last one,
// the height, sets the scale of the position noise.
KalmanMeasurement measurement(float cx, float cy, float a, float h) {
    KalmanMeasurement z;
    z << cx, cy, a, h;
    return z;
}

TEST(KalmanFilter, InitiateStartsAtRestWithVariancesFromTheHeight) {
    const auto [mean, covariance] = KalmanFilter().initiate(measurement(0.5f, 0.5f, 0.5f, 0.2f));
    EXPECT_EQ(mean.head<4>(), measurement(0.5f, 0.5f, 0.5f, 0.2f));
    EXPECT_TRUE(mean.tail<4>().isZero());
    // For the height 0.2, p is the square of 0.02, a tenth of the height, and v is the square of
    // 0.0125, that is 0.00015625. The variance a does not depend on the height.
    const double p = 0.0004, a = 0.0001, v = (10 * 0.2 / 160.0) * (10 * 0.2 / 160.0);
    const double expected[8] = {p, p, a, p, v, v, 1e-10, v};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(covariance(i, i), expected[i], 1e-9) << i;
        for (int j = 0; j < 8; ++j) {
            if (i != j) {
                EXPECT_EQ(covariance(i, j), 0.0f);
            }
        }
    }
}

TEST(KalmanFilter, PredictMovesByTheVelocityAndGrowsTheVariances) {
    const KalmanFilter filter;
    auto [mean, covariance] = filter.initiate(measurement(0.4f, 0.5f, 0.5f, 0.2f));
    // initiate leaves the velocities at zero, so they are set by hand. Each predict adds them
    // once: after two calls 0.4 becomes 0.42, 0.5 becomes 0.46 and 0.2 becomes 0.202.
    mean.tail<4>() << 0.01f, -0.02f, 0.0f, 0.001f;
    // predict changes its arguments in place, so the old variances have to be copied first.
    KalmanCovariance before = covariance;
    filter.predict(mean, covariance);
    for (int i = 0; i < 8; ++i) EXPECT_GT(covariance(i, i), before(i, i)) << i;
    before = covariance;
    filter.predict(mean, covariance);
    for (int i = 0; i < 8; ++i) EXPECT_GT(covariance(i, i), before(i, i)) << i;
    EXPECT_NEAR(mean(0), 0.42f, 1e-6);
    EXPECT_NEAR(mean(1), 0.46f, 1e-6);
    EXPECT_NEAR(mean(3), 0.202f, 1e-6);
}

// The update written out: K = P H' S^-1 with an explicit inverse, in double precision.
void referenceUpdate(const Eigen::Matrix<double, 8, 1>& mean, const Matrix8d& covariance,
                     const Eigen::Matrix<double, 4, 1>& z, Eigen::Matrix<double, 8, 1>& outMean,
                     Matrix8d& outCovariance) {
    // The measurement is the first four of the eight state values, so this matrix is an identity
    // followed by zeros.
    Eigen::Matrix<double, 4, 8> h = Eigen::Matrix<double, 4, 8>::Zero();
    h.leftCols<4>().setIdentity();
    // The noise follows the predicted height, not the measured one: a height of 0.2 gives p = 0.01
    // and a variance of 0.0001. The third variance stays at 0.01 for any height.
    const double p = mean(3) / 20;
    Eigen::Matrix<double, 4, 1> r(p * p, p * p, 0.01, p * p);
    const Eigen::Matrix4d s = h * covariance * h.transpose() + Eigen::Matrix4d(r.asDiagonal());
    const Eigen::Matrix<double, 8, 4> gain = covariance * h.transpose() * s.inverse();
    outMean = mean + gain * (z - h * mean);
    outCovariance = covariance - gain * s * gain.transpose();
}

bool symmetricPositiveDefinite(const KalmanCovariance& covariance) {
    const Matrix8d c = covariance.cast<double>();
    // The Cholesky factorisation below reads one triangle only and would not notice an asymmetry,
    // so symmetry is tested first, with a relative tolerance for float rounding.
    if (!c.isApprox(c.transpose(), 1e-5)) return false;
    return Eigen::LLT<Matrix8d>(c).info() == Eigen::Success;
}

TEST(KalmanFilter, RandomRoundsMatchTheReferenceAndStaySymmetricPositiveDefinite) {
    const KalmanFilter filter;
    std::mt19937 random(2201);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), jitter(-0.01f, 0.01f);
    auto [mean, covariance] = filter.initiate(measurement(0.5f, 0.5f, 0.5f, 0.2f));
    KalmanMeasurement truth = measurement(0.5f, 0.5f, 0.5f, 0.2f);
    for (int round = 0; round < 1000; ++round) {
        // A target that drifts, now and then jumps, with a noisy measurement each frame.
        truth(0) += 0.003f;
        // True in round 0 as well, so the first measurement is already far from where the filter
        // was initiated. The new height stays between 0.05 and 0.35, which keeps the noise above
        // zero.
        if (round % 97 == 0)
            truth = measurement(unit(random), 0.3f + 0.4f * unit(random), 0.3f + 0.4f * unit(random),
                                0.05f + 0.3f * unit(random));
        filter.predict(mean, covariance);
        ASSERT_TRUE(symmetricPositiveDefinite(covariance)) << "after predict, round " << round;
        const KalmanMeasurement z =
            truth + measurement(jitter(random), jitter(random), jitter(random), jitter(random) / 10);

        Eigen::Matrix<double, 8, 1> wantMean;
        Matrix8d wantCovariance;
        // Has to run between predict and update, because it needs the predicted state that the
        // update overwrites. Starting from the filter's own state each round keeps float rounding
        // from piling up into a difference.
        referenceUpdate(mean.transpose().cast<double>(), covariance.cast<double>(),
                        z.transpose().cast<double>(), wantMean, wantCovariance);
        std::tie(mean, covariance) = filter.update(mean, covariance, z);
        for (int i = 0; i < 8; ++i) {
            ASSERT_NEAR(mean(i), wantMean(i), 1e-5) << "mean " << i << ", round " << round;
            for (int j = 0; j < 8; ++j)
                ASSERT_NEAR(covariance(i, j), wantCovariance(i, j), 1e-5)
                    << i << "," << j << ", round " << round;
        }
        ASSERT_TRUE(symmetricPositiveDefinite(covariance)) << "after update, round " << round;
    }
}

}  // namespace
