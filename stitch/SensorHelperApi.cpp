/*
 * A C-callable layer over the sensor helper: it creates and deletes helpers through a slot owned
 * by the caller and passes queries and settings on to the stabilisation, GPS and calibration data.
 * A slot must hold null or a live helper before a create call, because creating releases the old
 * helper first. Each call that takes a helper does nothing, or gives a false, empty or zero
 * result, when it is null.
 */
#include "stitch/SensorHelperApi.h"

#include <exception>
#include <sstream>

#include "base/Log.h"
#include "stitch/SensorHelperBmi270.h"
#include "stitch/SensorTime.h"
#include "stitch/StabRotations.h"

namespace {
// Builds a helper into the slot. Nothing may be thrown out of the C functions: a failure (a
// reader thread that cannot start, no memory) is logged and leaves the slot empty.
void buildInto(SensorHelperHandle* slot, const char* mediaPath, int mediaHeight, float fps, int eventRate,
               bool useGravity) {
    try {
        *slot = new algo::SensorHelperBmi270(mediaPath, mediaHeight, fps, eventRate, useGravity);
    } catch (const std::exception& e) {
        logError("createSensorHelper failed: %s", e.what());
        *slot = nullptr;
    } catch (...) {
        logError("createSensorHelper failed");
        *slot = nullptr;
    }
}

int64_t adjusted(int64_t value, float delta, bool fine) {
    // One unit of delta is 0.1 ms when fine and 0.5 ms otherwise: 2000000 ns with delta 1 and fine
    // becomes 2100000. The sum is in single precision, so results above 16777216 ns, about 16.8
    // ms, are rounded in their last digits.
    const float step = fine ? 100000.0f : 500000.0f;
    return algo::saturatingInt64(double(step * delta + float(value)));
}
}  // namespace

extern "C" {

void createSensorHelper(SensorHelperHandle* slot, const char* mediaPath, int mediaHeight, float fps,
                        bool useGravity) {
    if (!slot) return;
    // The old helper goes before the new one is built, so a failed build leaves the slot null and
    // does not bring the old one back.
    releaseSensorHelper(slot);
    buildInto(slot, mediaPath ? mediaPath : "", mediaHeight, fps, 0, useGravity);
}

void createSensorHelperWithRate(SensorHelperHandle* slot, int eventRate) {
    if (!slot) return;
    releaseSensorHelper(slot);
    buildInto(slot, nullptr, 0, 30, eventRate, true);
}

// Clearing the slot makes a second release do nothing. Copies of the handle are left dangling, so
// other users of the helper must have finished first.
void releaseSensorHelper(SensorHelperHandle* slot) {
    if (!slot || !*slot) return;
    delete *slot;
    *slot = nullptr;
}

void sensorHelperGetStabMatrices(SensorHelperHandle helper, int64_t mediaTimeNs, float* mat3Out, int count,
                                 float* rawQuatOut) {
    if (!helper) return;
    // The helper's own smoothing quaternion is passed here, so callers of this function share it;
    // sensorHelperGetSmoothedStabMatrices takes the caller's instead and asks for no raw
    // quaternion.
    algo::stabMatricesAt(*helper, mediaTimeNs, mat3Out, count, rawQuatOut, helper->mSmoothQuaternion);
}

void sensorHelperGetSmoothedStabMatrices(SensorHelperHandle helper, int64_t mediaTimeNs, float* mat3Out,
                                         int count, float* smoothQuat) {
    if (!helper) return;
    algo::stabMatricesAt(*helper, mediaTimeNs, mat3Out, count, nullptr, smoothQuat);
}

bool sensorHelperWaitLoadedPast(SensorHelperHandle helper, int64_t mediaTimeNs) {
    if (!helper) return false;
    return algo::stabWaitLoadedPast(*helper, algo::stabRequestTime(*helper, mediaTimeNs), -1);
}

void stabQuaternionToMatrix(const float quat[4], int stabMode, float mat3[9]) {
    if (!quat || !mat3) return;
    // The input order is x, y, z, w with the scalar last. It should have unit length, because
    // quaternionToMatrix does not normalise.
    const algo::Quaternion p{quat[0], quat[1], quat[2], quat[3]};
    const algo::Matrix3 m =
        algo::quaternionToMatrix(algo::quaternionMultiply(p, algo::stabCorrection(p, stabMode, 0)));
    for (int i = 0; i < 9; ++i) mat3[i] = float(m.m[i]);
}

void sensorHelperSetStabMode(SensorHelperHandle helper, int mode, float smoothing, int subMode) {
    if (helper) algo::stabSetMode(*helper, mode, smoothing, subMode);
}

void sensorHelperGetGpsInfo(SensorHelperHandle helper, int64_t mediaTimeNs, float* speed, float* distanceKm) {
    // The outputs are cleared before the helper is tested, so a caller without a helper reads 0
    // and not stale values.
    if (speed) *speed = 0;
    if (distanceKm) *distanceKm = 0;
    if (!helper) return;
    helper->mGpsTrack->speedAndDistanceAt(helper->gpsTimeOf(mediaTimeNs), speed, distanceKm);
}

void sensorHelperCalculateGpsTexture(SensorHelperHandle helper, int style, int64_t mediaTimeNs,
                                     GLuint* texture) {
    if (!helper) return;
    try {
        algo::calculateGpsTexture(*helper->mGpsTrack, style, helper->gpsTimeOf(mediaTimeNs), texture);
    } catch (const std::exception& e) {
        logError("sensorHelperCalculateGpsTexture failed: %s", e.what());
    }
}

bool sensorHelperGetMarkers(SensorHelperHandle helper, std::vector<algo::SensorMarker>* out) {
    if (!helper || !out) return false;
    try {
        std::lock_guard<std::mutex> lock(helper->mMarkerLock);
        // The count alone tells whether there is news: a caller passes back the vector from last
        // time and gets false while the sizes match. Three markers held and three in the helper
        // leave out untouched, even if their contents differ.
        if (helper->mMarkers.size() == out->size()) return false;
        // Filled aside and moved into out at the end, so an exception on the way leaves the
        // caller's vector as it was.
        std::vector<algo::SensorMarker> markers;
        markers.reserve(helper->mMarkers.size());
        for (const algo::SensorMarker& m : helper->mMarkers)
            markers.push_back({helper->markerMediaTimeUs(m.time), m.duration});
        *out = std::move(markers);
        return true;
    } catch (const std::exception& e) {
        logError("sensorHelperGetMarkers failed: %s", e.what());
        return false;
    }
}

bool sensorHelperHasGps(SensorHelperHandle helper) {
    return helper && helper->mHasGps.load();
}

std::string sensorHelperGetCalibrationInfo(SensorHelperHandle helper) {
    if (!helper) return "";
    try {
        std::ostringstream text;
        // Both times are held in nanoseconds, so 2500000 prints as 2.5ms.
        text << "offset[A]: " << float(double(helper->mImuTimestampOffset.load()) / 1e6) << "ms\n"
             << "rolling[B]: " << float(double(helper->mRollingShutterDuration.load()) / 1e6) << "ms\n"
             << "imuToCamera[CXYZ]: " << algo::quaternionToText(helper->mImuToCameraRotation.load());
        return text.str();
    } catch (const std::exception& e) {
        logError("sensorHelperGetCalibrationInfo failed: %s", e.what());
        return "";
    }
}

bool sensorHelperAdjustCalibration(SensorHelperHandle helper, const uint8_t* keys, bool fine, float delta) {
    if (!helper || !keys) return false;
    // These are indices into keys, which must have at least 30 entries. The tests run in the order
    // A, B, C, X, Y, Z and the first pressed key wins, so one call changes one value.
    enum { kA = 4, kB = 5, kC = 6, kX = 27, kY = 28, kZ = 29 };
    if (keys[kA]) {
        const int64_t v = adjusted(helper->mImuTimestampOffset.load(), delta, fine);
        helper->mImuTimestampOffset.store(v);
        logInfo("mImuTimestampOffset %ld us", static_cast<long>(v / 1000));
        return true;
    }
    if (keys[kB]) {
        const int64_t v = adjusted(helper->mRollingShutterDuration.load(), delta, fine);
        helper->mRollingShutterDuration.store(v);
        logInfo("mRollingShutterDuration %ld us", static_cast<long>(v / 1000));
        return true;
    }
    algo::Quaternion q = helper->mImuToCameraRotation.load();
    // The toggle relies on the default quaternion having w exactly 1; any other w is taken as a
    // rotation in use and replaced by the identity.
    if (keys[kC]) {
        // Toggles between the loaded calibration and none.
        q = q.w == 1 ? helper->mCalibratedImuToCameraRotation.load() : algo::Quaternion{};
    } else if (keys[kX] || keys[kY] || keys[kZ]) {
        // The fine flag has no effect on rotation keys. From the identity, delta 10 on X sets x to
        // 0.01, which after normalising is a turn of about 0.02 rad.
        const float change = delta * 0.001f;
        double& component = keys[kX] ? q.x : keys[kY] ? q.y : q.z;
        component = float(float(component) + change);
        // Changing one component alters the length, so the quaternion is brought back to unit
        // length before it is stored; the other components shrink or grow slightly with it.
        q = algo::quaternionNormalise(q);
    } else {
        return false;
    }
    helper->mImuToCameraRotation.store(q);
    logInfo("mImuToCameraRotation %s", algo::quaternionToText(q).c_str());
    return true;
}

void sensorHelperResetImuToCameraRotation(SensorHelperHandle helper) {
    if (helper) helper->mImuToCameraRotation.store({});
}

void sensorHelperGetImuToCameraRotation(SensorHelperHandle helper, float quat[4]) {
    if (!helper || !quat) return;
    const algo::Quaternion q = helper->mImuToCameraRotation.load();
    quat[0] = float(q.x), quat[1] = float(q.y), quat[2] = float(q.z), quat[3] = float(q.w);
}

void sensorHelperSetImuToCameraY(SensorHelperHandle helper, double y) {
    if (!helper) return;
    algo::Quaternion q = helper->mImuToCameraRotation.load();
    // y is the value before normalising, so the stored one usually differs: y = 1 on the identity
    // ends as (0, 0.7071, 0, 0.7071), a quarter turn about y.
    q.y = y;
    helper->mImuToCameraRotation.store(algo::quaternionNormalise(q));
}

// From here on, the filter's correction of a still camera goes all the way to the measured
// gravity; this call can only switch that on.
void sensorHelperSetForCalibration(SensorHelperHandle helper) {
    if (helper) helper->filter.setForCalibration(true);
}
}
