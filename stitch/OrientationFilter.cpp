/*
 * Tracks a rotation from gyro steps and accelerometer directions and keeps a bounded history of
 * it. predict turns the rotation by one gyro step, widens the covariance and appends the result;
 * correct pulls the rotation towards the measured direction, which reaches the history only with
 * the next predict. orientationAt interpolates that history, which addOrientation can also extend
 * without touching the rotation.
 */
#include "stitch/OrientationFilter.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"

namespace algo {

namespace {
// Difference of two sensor times in nanoseconds without signed overflow on corrupt input.
double timeDifference(int64_t a, int64_t b) {
    int64_t d = 0;
    // Subtracting as integers keeps the difference exact; times above 2^53 would be rounded if
    // converted to double first, so that is left to the overflow case.
    if (!__builtin_sub_overflow(a, b, &d)) return static_cast<double>(d);
    return static_cast<double>(a) - static_cast<double>(b);
}
}  // namespace

// The caller must hold mHistoryLock. One append drops at most one sample, so a lowered capacity
// stops the growth but does not shrink the history.
void OrientationFilter::appendLocked(int64_t timeNs, const Quaternion& q) {
    mHistory.push_back({timeNs, q});
    // Unsigned comparison: a capacity of N keeps N - 1 samples.
    if (mHistory.size() >= static_cast<uint32_t>(mHistoryCapacity.load())) mHistory.pop_front();
}

void OrientationFilter::predict(const Vector3& gyro, int64_t timeNs) {
    if (mLastPredictTime != 0) {
        const double dt = timeDifference(timeNs, mLastPredictTime) * 1e-9;
        // The step is negated because fixed world directions turn the opposite way in the frame of
        // a turning sensor: 0.1 rad/s over 0.01 s gives -0.001 rad.
        const Matrix3 e = rotationExp(gyro * -dt);
        mRotation = e * mRotation;
        mCovariance = e * mCovariance * transpose(e) + Matrix3::identity() * (dt * dt);
    }
    mLastPredictTime = timeNs;
    mLastGyro = gyro;
    const Quaternion q = matrixToQuaternion(mRotation);
    std::lock_guard<std::mutex> lock(mHistoryLock);
    appendLocked(timeNs, q);
}

void OrientationFilter::correct(const Vector3& a, int64_t /*timeNs*/) {
    mLastAccel = a;
    const double n = length(a);
    mAccelNormChange = 0.5 * std::fabs(n - mLastAccelNorm) + 0.5 * mAccelNormChange;
    mLastAccelNorm = n;
    // A steady norm gives s = 0.75, and changing norms raise it so that shaky samples weigh less.
    // A first norm of 1.13 after 0.98 averages to 0.075, giving 0.075 / 0.15 * 6.25 + 0.75 =
    // 3.875.
    const double s = std::min(mAccelNormChange / 0.15 * 6.25 + 0.75, 7.0);
    mMeasurementNoise = Matrix3::identity() * (s * s);

    if (!mInitialised) {
        mRotation = rotationBetween(mGravityReference, a);
        mInitialised = true;
        return;
    }

    const Vector3 y = mRotation * mGravityReference;
    // The residual: the rotation vector that would carry the predicted gravity direction onto the
    // measured one.
    const Vector3 z = rotationLog(rotationBetween(y, a));
    Matrix3 h;
    for (int k = 0; k < 3; ++k) {
        Vector3 e;
        (k == 0 ? e.x : k == 1 ? e.y : e.z) = 1e-7;
        const Vector3 yk = (rotationExp(e) * mRotation) * mGravityReference;
        const Vector3 zk = rotationLog(rotationBetween(yk, a));
        // A forward difference over 1e-7 rad. Subtracting zk from z makes the column say how much
        // the residual shrinks per radian, so k * z below turns towards the measurement.
        const Vector3 col = (z - zk) * 1e7;
        h(0, k) = col.x, h(1, k) = col.y, h(2, k) = col.z;
    }
    const Matrix3 mS = h * mCovariance * transpose(h) + mMeasurementNoise;
    Matrix3 sInverse = Matrix3::identity();
    if (!matrixInverse(mS, sInverse)) logError("mS.invert failed");
    const Matrix3 k = mCovariance * transpose(h) * sInverse;
    mCovariance = (Matrix3::identity() - k * h) * mCovariance;
    const Matrix3 e = rotationExp(k * z);
    mRotation = e * mRotation;
    mCovariance = e * mCovariance * transpose(e);

    // A still camera is pulled towards the measured gravity: 1/500 of the way per sample, or all
    // of it while calibrating.
    if (std::fabs(mLastGyro.x) < 0.2 && std::fabs(mLastGyro.y) < 0.2 && std::fabs(mLastGyro.z) < 0.2) {
        const Vector3 yNow = mRotation * mGravityReference;
        AxisAngle aa = quaternionToAxisAngle(quaternionBetween(yNow, a));
        if (!mForCalibration.load()) aa.angle /= 500;
        mRotation = rotationExp(aa.axis * aa.angle) * mRotation;
    }
}

Quaternion OrientationFilter::orientationAt(int64_t t) const {
    std::lock_guard<std::mutex> lock(mHistoryLock);
    if (mHistory.empty()) return {};
    // Finds the first sample later than t, which needs the history in time order. With samples at
    // 100 and 200, t = 150 gives f = 0.5, and t = 100 gives f = 0.
    const auto next =
        std::upper_bound(mHistory.begin(), mHistory.end(), t,
                         [](int64_t value, const OrientationSample& s) { return value < s.timeNs; });
    if (next == mHistory.end()) return mHistory.back().q;
    if (next == mHistory.begin()) return next->q;
    const OrientationSample& p = *(next - 1);
    const double span = timeDifference(next->timeNs, p.timeNs);
    const double f = span != 0 ? timeDifference(t, p.timeNs) / span : 0;
    return quaternionSlerp(p.q, next->q, f);
}

bool OrientationFilter::hasDataAfter(int64_t timeNs) const {
    std::lock_guard<std::mutex> lock(mHistoryLock);
    return !mHistory.empty() && timeNs < mHistory.back().timeNs;
}

void OrientationFilter::addOrientation(int64_t timeNs, const Quaternion& q) {
    if (timeNs == 0) return;
    std::lock_guard<std::mutex> lock(mHistoryLock);
    appendLocked(timeNs, q);
}

size_t OrientationFilter::historySize() const {
    std::lock_guard<std::mutex> lock(mHistoryLock);
    return mHistory.size();
}

}  // namespace algo
