#pragma once
// Extended Kalman filter whose state is the camera's rotation, fed with gyroscope predictions and
// accelerometer corrections. Every prediction appends a time-stamped orientation to a history that
// any sensor time can be looked up in.
//
// Threads: one feeding thread (a helper's motion-log reader, or the constructing thread for a
// temporary filter) calls predict/correct and owns the rotation, covariance and noise; any thread
// may call orientationAt/hasDataAfter/addOrientation, which hold the history lock.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "stitch/RotationMath.h"

namespace algo {

struct OrientationSample {
    int64_t timeNs = 0;  // sensor clock
    Quaternion q;
};

class OrientationFilter {
public:
    // gyro: radians per second in the sensor frame; timeNs on the sensor clock.
    void predict(const Vector3& gyro, int64_t timeNs);
    // accel: direction and magnitude changes are used, not the units. The time is not used.
    void correct(const Vector3& accel, int64_t timeNs);
    // Slerp between the history samples around timeNs; identity on an empty history.
    Quaternion orientationAt(int64_t timeNs) const;
    // History not empty and timeNs earlier than the last sample.
    bool hasDataAfter(int64_t timeNs) const;
    // Appends one sample (time 0 is ignored), trimmed like a prediction.
    void addOrientation(int64_t timeNs, const Quaternion& q);

    void setHistoryCapacity(int32_t capacity) { mHistoryCapacity.store(capacity); }
    void setForCalibration(bool on) { mForCalibration.store(on); }
    bool forCalibration() const { return mForCalibration.load(); }

    // Feeding-thread state, readable for inspection.
    bool initialised() const { return mInitialised; }
    const Matrix3& rotation() const { return mRotation; }
    const Matrix3& measurementNoise() const { return mMeasurementNoise; }
    size_t historySize() const;

private:
    void appendLocked(int64_t timeNs, const Quaternion& q);

    bool mInitialised = false;
    Vector3 mGravityReference{0, 1, 0};
    Matrix3 mRotation = Matrix3::identity();  // world vectors into the sensor frame
    Vector3 mLastGyro;
    Matrix3 mCovariance = Matrix3::identity();
    Matrix3 mMeasurementNoise = Matrix3::identity() * 0.5625;
    Vector3 mLastAccel;
    int64_t mLastPredictTime = 0;  // 0 = no prediction yet
    double mLastAccelNorm = 0.98;
    double mAccelNormChange = 0;
    mutable std::mutex mHistoryLock;
    std::atomic<int32_t> mHistoryCapacity{9000};
    std::atomic<bool> mForCalibration{false};
    std::deque<OrientationSample> mHistory;  // guarded by mHistoryLock, in time order
};

}  // namespace algo
