#include "stitch/StabRotations.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "base/Log.h"
#include "stitch/SensorHelperBase.h"
#include "stitch/SensorTime.h"

namespace algo {

namespace {
constexpr double kPi = 3.14159265358979323846;

void storeQuaternion(const Quaternion& q, float* out) {
    out[0] = float(q.x), out[1] = float(q.y), out[2] = float(q.z), out[3] = float(q.w);
}

void storeMatrix(const Matrix3& m, float* out) {
    for (int i = 0; i < 9; ++i) out[i] = float(m.m[i]);
}
}  // namespace

Quaternion stabCorrection(const Quaternion& q, int mode, int sub) {
    if (mode == 3) return {};
    const Quaternion c = quaternionConjugate(q);
    if (mode <= 0) return c;
    const Vector3 h = rotateVector(c, sub != 0 ? Vector3{0, -1, 0} : Vector3{0, 0, -1});
    Vector3 w = h;
    if (sub == 0) {
        // Near the vertical the heading blends towards the camera's -y (or +y) axis.
        const double m = h.y;
        if (m > 0) {
            w = vectorLerp(rotateVector(c, {0, -1, 0}), h, 1 - m);
        } else if (m < 0) {
            w = vectorLerp(rotateVector(c, {0, 1, 0}), h, 1 + m);
        }
    }
    const Vector3 s{w.x, 0, w.z};
    if (s.x == 0 && s.y == 0 && s.z == 0) return {};
    // A heading along +z is opposite (0, 0, -1): the cross product of the two (0, -s.x, 0) has no
    // length (also when s.x is too small to square), and quaternionBetween would fall back on its
    // general half turn, about x, which turns the view upside down. q1 must turn about the
    // vertical, and the half turn about y is also the limit of q1 from either side.
    const Vector3 reference{0, 0, -1};
    const bool opposite = s.z > 0 && length(cross(reference, s)) == 0;
    const Quaternion q1 = opposite ? Quaternion{0, 1, 0, 0} : quaternionBetween(reference, s);
    if (mode == 1) return quaternionMultiply(quaternionBetween(s, h), q1);
    return q1;
}

int64_t stabRequestTime(SensorHelperBase& helper, int64_t mediaTimeNs) {
    int64_t t = helper.rotationTimeOf(mediaTimeNs);
    std::lock_guard<std::mutex> lock(helper.mFrameTimeLock);
    const auto& frames = helper.mFrameTimeEvents;
    if (!frames.empty()) {
        auto it = std::upper_bound(frames.begin(), frames.end(), t,
                                   [](int64_t v, const ImuEvent& e) { return v < e.timeNs; });
        if (it != frames.begin()) --it;
        t = saturatingAdd(t, it->int64At(0) / 2);  // middle of the exposure
    }
    return t;
}

bool stabWaitLoadedPast(SensorHelperBase& helper, int64_t t, int maxWaitMs) {
    if (!helper.hasReaderThread()) return helper.filter.hasDataAfter(t);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(maxWaitMs, 0));
    while (helper.mLoading.load() && !helper.filter.hasDataAfter(t)) {
        if (maxWaitMs >= 0 && std::chrono::steady_clock::now() >= deadline) {
            if (!helper.mStabWaitGaveUp.exchange(true))
                logWarning(
                    "SensorHelperBase stab request at sensor time %lld gave up after %d ms waiting for the "
                    "motion log (%lld records loaded); answering from the loaded history while loading "
                    "goes on",
                    static_cast<long long>(t), maxWaitMs, static_cast<long long>(helper.dispatchedCount()));
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return helper.filter.hasDataAfter(t);
}

void stabMatricesAt(SensorHelperBase& helper, int64_t mediaTimeNs, float* mats, int count, float* rawOut,
                    float* smooth) {
    int64_t t = stabRequestTime(helper, mediaTimeNs);
    // Bounded: a time past the end of a long log would otherwise block the player until the whole
    // file is read.
    if (helper.hasReaderThread()) stabWaitLoadedPast(helper, t, kStabMaxWaitMs);
    const Quaternion imuToCamera = helper.mImuToCameraRotation.load();
    const Quaternion qc = quaternionMultiply(imuToCamera, helper.filter.orientationAt(t));
    if (rawOut) storeQuaternion(qc, rawOut);

    const int mode = helper.mStabMode.load();
    Quaternion r = stabCorrection(qc, mode, helper.mStabSubMode);
    if (mode == 3) {
        r = helper.mFixedStabReference;
    } else if (smooth) {
        if (smooth[0] == 0 && smooth[1] == 0 && smooth[2] == 0 && smooth[3] == 0) {
            storeQuaternion(r, smooth);
        } else {
            const Quaternion s{smooth[0], smooth[1], smooth[2], smooth[3]};
            const double h = helper.mStabSmoothing;
            const float d = float(std::fabs(s.x * r.x + s.y * r.y + s.z * r.z + s.w * r.w));
            const double a = d > 1 ? 0 : std::acos(double(d)) * 180 / kPi;
            double f;
            if (h < -0.99) {
                f = std::min(1.0, std::pow(a / 10, 4));
            } else if (h < 0.0001) {
                f = std::min(1.0, a / 60) * 0.3;
            } else if (h > 0.9999) {
                f = 1;
            } else {
                f = std::min(1.0, a / 60) * h;
            }
            r = quaternionSlerp(s, r, f);
            storeQuaternion(r, smooth);
        }
    }

    if (!mats || count <= 0) return;
    const int64_t rolling = helper.mRollingShutterDuration.load();
    int64_t step = 0;
    if (count > 1) t = saturatingSub(t, rolling / 2);
    if (count / 2 > 0) step = (rolling / 2) / (count / 2);
    for (int i = 0; i < count; ++i) {
        const Quaternion row =
            quaternionMultiply(quaternionMultiply(imuToCamera, helper.filter.orientationAt(t)), r);
        storeMatrix(quaternionToMatrix(row), mats + 9 * i);
        t = saturatingAdd(t, step);
    }
}

void stabSetMode(SensorHelperBase& helper, int mode, float smoothing, int sub) {
    std::lock_guard<std::mutex> lock(helper.mStabModeMutex);
    helper.mStabModeChosen = true;
    const int current = helper.mStabMode.load();
    if (mode != current || sub != helper.mStabSubMode)
        std::fill(helper.mSmoothQuaternion, helper.mSmoothQuaternion + 4, 0.0f);
    if (mode != current && mode == 3 && helper.mMp4Time == 0) {
        // Photos and helpers without media: freeze the levelling turn of the latest orientation.
        const Quaternion latest =
            quaternionMultiply(helper.mImuToCameraRotation.load(),
                               helper.filter.orientationAt(std::numeric_limits<int64_t>::max()));
        helper.mFixedStabReference = stabCorrection(latest, 2, 0);
    }
    helper.mStabSmoothing = smoothing;
    helper.mStabMode.store(mode);
    helper.mStabSubMode = sub;
}

}  // namespace algo
