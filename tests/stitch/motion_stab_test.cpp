// Stabilisation rotations: every mode against the writer's known trajectory (rolling-shutter rows
// included), and the edge cases of the mode switch, smoothing and row spread on hand-fed helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "motion_support.h"
#include "stitch/StabRotations.h"

using namespace motiontest;
namespace fs = std::filesystem;

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180;
constexpr int kRows = 9;

struct Vec {
    double x, y, z;
};

double angleOf(const Vec& a, const Vec& b) {
    const double d = (a.x * b.x + a.y * b.y + a.z * b.z) /
                     std::sqrt((a.x * a.x + a.y * a.y + a.z * a.z) * (b.x * b.x + b.y * b.y + b.z * b.z));
    return std::acos(std::clamp(d, -1.0, 1.0));
}

// World direction shown at view direction d of a row: the true camera orientation C (world into
// camera) undone on what the matrix M samples: C^T M d.
Vec shownWorldDirection(const Quat& c, const float* m, const Vec& d) {
    const double md[3] = {m[0] * d.x + m[1] * d.y + m[2] * d.z, m[3] * d.x + m[4] * d.y + m[5] * d.z,
                          m[6] * d.x + m[7] * d.y + m[8] * d.z};
    double out[3];
    rotate(conjugate(c), md, out);
    return {out[0], out[1], out[2]};
}

// Camera direction d expressed in the world, for the true camera orientation c.
Vec cameraAxisInWorld(const Quat& c, const Vec& d) {
    const double v[3] = {d.x, d.y, d.z};
    double out[3];
    rotate(conjugate(c), v, out);
    return {out[0], out[1], out[2]};
}

class StabOnKnownTrajectory : public RecordingSuite<StabOnKnownTrajectory> {
protected:
    static void SetUpTestSuite() { load("stab", "--preview --duration 16 --gps-rate 0"); }

    // True camera orientation at a sensor time.
    static Quat camera(int64_t t) {
        return multiply(fromJson((*truth)["imu_to_camera"]), trueOrientation(*truth, t));
    }

    // For every frame of the clip: the matrices in `mode` and the true row times (frame time stamp,
    // plus half the exposure, spread over the rolling-shutter readout).
    template <typename Check>
    static void forEveryFrame(int mode, Check check, int subMode = 0) {
        sensorHelperSetStabMode(helper, mode, 0.05f, subMode);
        const int64_t rolling = 31467014, exposure = (*truth)["exposure_ns"];
        for (const auto& frame : (*truth)["frames"]) {
            float mats[9 * kRows];
            sensorHelperGetSmoothedStabMatrices(helper, int64_t(frame["media_ns"]), mats, kRows, nullptr);
            const int64_t middle = int64_t(frame["time_ns"]) + exposure / 2;
            int64_t rows[kRows];
            for (int i = 0; i < kRows; ++i)
                rows[i] = middle - rolling / 2 + i * ((rolling / 2) / (kRows / 2));
            check(middle, rows, mats);
        }
    }
};

}  // namespace

TEST_F(StabOnKnownTrajectory, LockedModeKeepsAWorldDirectionFixedInView) {
    // Stated bound: 0.1 degree on every rolling-shutter row of every frame.
    const Vec world[] = {{0.3, 0.2, -0.9}, {1, 0, 0}, {0, 1, 0}, {-0.5, -0.5, 0.7}};
    double worst = 0;
    forEveryFrame(3, [&](int64_t, const int64_t* rows, const float* mats) {
        for (int i = 0; i < kRows; ++i) {
            for (const Vec& v : world) {
                // v appears in the camera at C v; the view shows that camera direction at M^T C v.
                const Quat c = camera(rows[i]);
                const double vv[3] = {v.x, v.y, v.z};
                double seen[3];
                rotate(c, vv, seen);
                const float* m = mats + 9 * i;
                const Vec view{m[0] * seen[0] + m[3] * seen[1] + m[6] * seen[2],
                               m[1] * seen[0] + m[4] * seen[1] + m[7] * seen[2],
                               m[2] * seen[0] + m[5] * seen[1] + m[8] * seen[2]};
                worst = std::max(worst, angleOf(view, v));
            }
        }
    });
    EXPECT_LT(worst, 0.1 * kDegree);
    std::printf("locked mode: worst drift %.3g degrees\n", worst / kDegree);
}

TEST_F(StabOnKnownTrajectory, HorizonModeKeepsTheHorizonLevelWhileYawFollows) {
    double worstUp = 0, worstYaw = 0;
    bool first = true;
    double heading0 = 0, turned0 = 0;
    forEveryFrame(2, [&](int64_t middle, const int64_t* rows, const float* mats) {
        for (int i = 0; i < kRows; ++i) {
            const Quat c = camera(rows[i]);
            worstUp = std::max(worstUp, angleOf(shownWorldDirection(c, mats + 9 * i, {0, 1, 0}), {0, 1, 0}));
            const Vec forward = shownWorldDirection(c, mats + 9 * i, {0, 0, -1});
            EXPECT_NEAR(forward.y, 0, 2e-3);
            // The camera turns about the world's up axis by the turned angle; the view's heading
            // follows it one for one.
            const double heading = std::atan2(forward.x, -forward.z);
            const double turned = turnedAngle(*truth, middle);
            if (first) {
                heading0 = heading, turned0 = turned, first = false;
            }
            const double change = std::remainder((heading - heading0) + (turned - turned0), 2 * kPi);
            worstYaw = std::max(worstYaw, std::fabs(change));
        }
    });
    EXPECT_LT(worstUp, 0.1 * kDegree);
    EXPECT_LT(worstYaw, 0.1 * kDegree);
}

TEST_F(StabOnKnownTrajectory, RollModeFollowsHeadingAndPitchWithoutRoll) {
    // The view looks where the heading axis points (the camera's -z in sub-mode 0, its -y in
    // sub-mode 1). With the -y axis the horizontal reference is the heading's own horizontal part,
    // so the view's right axis stays exactly horizontal; in sub-mode 0 the blend towards -y near
    // the vertical leaves a small roll, bounded here by 0.5 degree.
    struct Case {
        int subMode;
        Vec axis;
        double rollBound;
    } cases[] = {{0, {0, 0, -1}, 0.5 * kDegree}, {1, {0, -1, 0}, 0.1 * kDegree}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subMode);
        double worstForward = 0, worstRoll = 0;
        forEveryFrame(
            1,
            [&](int64_t middle, const int64_t* rows, const float* mats) {
                const Vec heading = cameraAxisInWorld(camera(middle), c.axis);
                for (int i = 0; i < kRows; ++i) {
                    const Quat cam = camera(rows[i]);
                    worstForward = std::max(
                        worstForward, angleOf(shownWorldDirection(cam, mats + 9 * i, {0, 0, -1}), heading));
                    const Vec right = shownWorldDirection(cam, mats + 9 * i, {1, 0, 0});
                    worstRoll = std::max(worstRoll, std::fabs(std::asin(std::clamp(right.y, -1.0, 1.0))));
                }
            },
            c.subMode);
        EXPECT_LT(worstForward, 0.1 * kDegree);
        EXPECT_LT(worstRoll, c.rollBound);
    }
}

TEST_F(StabOnKnownTrajectory, FreeModeOnlyUndoesTheReadoutSpread) {
    double worst = 0;
    forEveryFrame(0, [&](int64_t middle, const int64_t* rows, const float* mats) {
        const Quat mid = camera(middle);
        for (int i = 0; i < kRows; ++i) {
            const Quat c = camera(rows[i]);
            // Every row shows what the camera saw at the exposure middle.
            for (const Vec& d : {Vec{0, 0, -1}, Vec{1, 0, 0}, Vec{0, 1, 0}})
                worst = std::max(worst,
                                 angleOf(shownWorldDirection(c, mats + 9 * i, d), cameraAxisInWorld(mid, d)));
        }
    });
    EXPECT_LT(worst, 0.1 * kDegree);
}

TEST_F(StabOnKnownTrajectory, RawOrientationIsTheCameraAtTheExposureMiddle) {
    sensorHelperSetStabMode(helper, 3, 0.05f, 0);
    const auto& frame = (*truth)["frames"][100];
    float raw[4];
    sensorHelperGetStabMatrices(helper, int64_t(frame["media_ns"]), nullptr, 0, raw);
    const int64_t middle = int64_t(frame["time_ns"]) + int64_t((*truth)["exposure_ns"]) / 2;
    EXPECT_LT(angleBetween({raw[0], raw[1], raw[2], raw[3]}, camera(middle)), 1e-5);
}

namespace {
// A helper without media, fed with orientation samples: a turn about y at `rate` rad/s.
SensorHelperHandle turningHelper(double rate, int64_t t0, int64_t t1) {
    SensorHelperHandle helper = nullptr;
    createSensorHelperWithRate(&helper, 0);
    const double a0 = -rate * t0 * 1e-9, a1 = -rate * t1 * 1e-9;
    helper->filter.addOrientation(t0, {0, std::sin(a0 / 2), 0, std::cos(a0 / 2)});
    helper->filter.addOrientation(t1, {0, std::sin(a1 / 2), 0, std::cos(a1 / 2)});
    return helper;
}

// Angle about y of a row-major matrix.
double yawOf(const float* m) {
    return std::atan2(m[2], m[0]);
}

bool isIdentity(const float* m, double tol) {
    for (int i = 0; i < 9; ++i)
        if (std::fabs(m[i] - (i % 4 == 0 ? 1 : 0)) > tol) return false;
    return true;
}

algo::Quaternion axisAngle(double x, double y, double z, double angle) {
    const double n = std::sqrt(x * x + y * y + z * z);
    return {x / n * std::sin(angle / 2), y / n * std::sin(angle / 2), z / n * std::sin(angle / 2),
            std::cos(angle / 2)};
}
}  // namespace

TEST(StabRotations, RowsSpanTheReadoutAroundTheExposureMiddle) {
    struct Case {
        int count;
        int64_t first;  // offset of the first row from the exposure middle, ns
        int64_t step;
    } cases[] = {{1, 0, 0}, {2, -15733507, 15733507}, {9, -15733507, 3933376}};
    SensorHelperHandle helper = turningHelper(1.0, 1000000000, 3000000000);
    helper->mRollingShutterDuration.store(31467014);
    sensorHelperSetStabMode(helper, 0, 0.05f, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        float mats[9 * 9];
        sensorHelperGetSmoothedStabMatrices(helper, 1000000000, mats, c.count, nullptr);
        // Mode 0: row i is the turn between its time and the middle; 1 rad/s gives the offset.
        for (int i = 0; i < c.count; ++i) {
            const double offsetNs = -yawOf(mats + 9 * i) * 1e9;
            EXPECT_NEAR(offsetNs, double(c.first + i * c.step), 1000) << "row " << i;
        }
    }
    releaseSensorHelper(&helper);
}

TEST(StabRotations, EmptyAndConstantHistories) {
    SensorHelperHandle helper = nullptr;
    createSensorHelperWithRate(&helper, 0);
    helper->mImuToCameraRotation.store(axisAngle(0, 1, 0, 0.3));
    sensorHelperSetStabMode(helper, 0, 0.05f, 0);
    float mats[9 * 3], raw[4];
    sensorHelperGetStabMatrices(helper, 123, mats, 3, raw);
    EXPECT_NEAR(raw[1], std::sin(0.15), 1e-7);  // qc is the IMU-to-camera rotation alone
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(isIdentity(mats + 9 * i, 1e-6));
    helper->filter.addOrientation(10, axisAngle(1, 2, 3, 0.7));
    helper->filter.addOrientation(20000000000, axisAngle(1, 2, 3, 0.7));
    // Without smoothing (the helper's own state now glides from the first correction).
    sensorHelperGetSmoothedStabMatrices(helper, 5000000000, mats, 3, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(isIdentity(mats + 9 * i, 1e-6));
    // mats null and count 0: only the raw output and the smoothing quaternion change.
    float smooth[4] = {0, 0, 0, 0};
    sensorHelperGetSmoothedStabMatrices(helper, 5000000000, nullptr, 0, smooth);
    EXPECT_NE(smooth[3], 0);
    releaseSensorHelper(&helper);
}

TEST(StabRotations, HorizonModeOnSteadyCameras) {
    struct Case {
        const char* name;
        algo::Quaternion camera;  // world into camera
        bool identity;
    } cases[] = {
        {"level, heading 0", {0, 0, 0, 1}, true},
        {"level, heading 70", axisAngle(0, 1, 0, 70 * kDegree), true},
        {"rolled", axisAngle(0, 0, 1, 20 * kDegree), false},
        {"pitched", axisAngle(1, 0, 0, 15 * kDegree), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SensorHelperHandle helper = nullptr;
        createSensorHelperWithRate(&helper, 0);
        helper->filter.addOrientation(1, c.camera);
        sensorHelperSetStabMode(helper, 2, 0.05f, 0);
        float m[9];
        sensorHelperGetSmoothedStabMatrices(helper, 0, m, 1, nullptr);
        EXPECT_EQ(isIdentity(m, 1e-6), c.identity);
        // What remains is roll and pitch: the matrix turns the view's up axis away from up by
        // the camera's tilt, and never turns about the vertical.
        const double tilt = std::acos(std::clamp(m[4], -1.0f, 1.0f));
        const algo::Vector3 up = algo::rotateVector(algo::quaternionConjugate(c.camera), {0, 1, 0});
        EXPECT_NEAR(tilt, std::acos(std::clamp(up.y, -1.0, 1.0)), 1e-5);
        releaseSensorHelper(&helper);
    }
}

TEST(StabRotations, HeadingNearTheVertical) {
    // Camera whose -z points straight up: in sub-mode 0 the heading comes from its -y axis.
    const algo::Quaternion lookingUp = algo::quaternionConjugate(axisAngle(1, 0, 0, kPi / 2));
    ASSERT_NEAR(algo::rotateVector(algo::quaternionConjugate(lookingUp), {0, 0, -1}).y, 1, 1e-12);
    const algo::Quaternion withYaw = algo::quaternionMultiply(lookingUp, axisAngle(0, 1, 0, 0.4));
    const algo::Quaternion r = algo::stabCorrection(withYaw, 2, 0);
    const algo::Vector3 heading = algo::rotateVector(r, {0, 0, -1});
    const algo::Vector3 minusY = algo::rotateVector(algo::quaternionConjugate(withYaw), {0, -1, 0});
    EXPECT_NEAR(std::atan2(heading.x, -heading.z), std::atan2(minusY.x, -minusY.z), 1e-9);
    // A heading exactly along +z is opposite the reference: the half turn about the vertical,
    // not NaN, and the view stays upright.
    // So is a heading whose sideways part is too small to square (here 2e-170): the turn
    // between the two has no axis left either.
    for (const algo::Quaternion& camera : {axisAngle(0, 1, 0, kPi), algo::Quaternion{0, 1, 0, 1e-170}}) {
        SCOPED_TRACE(camera.w);
        const algo::Quaternion back = algo::stabCorrection(camera, 2, 0);
        EXPECT_TRUE(std::isfinite(back.x) && std::isfinite(back.y) && std::isfinite(back.z) &&
                    std::isfinite(back.w));
        const algo::Vector3 turned = algo::rotateVector(back, {0, 0, -1});
        EXPECT_NEAR(turned.z, 1, 1e-12);
        EXPECT_NEAR(algo::rotateVector(back, {0, 1, 0}).y, 1, 1e-12);
    }
    float m[9];
    const float q[4] = {0, 1, 0, 0};  // half turn about y: heading along +z
    stabQuaternionToMatrix(q, 2, m);
    for (float v : m) EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(isIdentity(m, 1e-6));
}

TEST(StabRotations, Smoothing) {
    struct Case {
        float smoothing;
        double fraction;  // of the 30-degree distance moved by one request
    } cases[] = {{1.0f, 1.0}, {0.0f, 0.3 * 15.0 / 60.0}, {0.5f, 0.5 * 15.0 / 60.0}, {-1.0f, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smoothing);
        SensorHelperHandle helper = nullptr;
        createSensorHelperWithRate(&helper, 0);
        helper->filter.addOrientation(1, axisAngle(0, 1, 0, 30 * kDegree));
        sensorHelperSetStabMode(helper, 2, c.smoothing, 0);
        // A zero smoothing quaternion takes the correction at once.
        float smooth[4] = {0, 0, 0, 0};
        sensorHelperGetSmoothedStabMatrices(helper, 0, nullptr, 0, smooth);
        const algo::Quaternion target{smooth[0], smooth[1], smooth[2], smooth[3]};
        EXPECT_NEAR(std::fabs(target.y), std::sin(15 * kDegree), 1e-6);
        // From the identity, 30 degrees away (15 degrees of quaternion angle, which sets the
        // fraction), one request moves by the fraction.
        smooth[0] = smooth[1] = smooth[2] = 0, smooth[3] = 1;
        sensorHelperGetSmoothedStabMatrices(helper, 0, nullptr, 0, smooth);
        const double moved = 2 * std::asin(std::fabs(smooth[1]));
        EXPECT_NEAR(moved, c.fraction * 30 * kDegree, 1e-5);
        releaseSensorHelper(&helper);
    }
}

TEST(StabRotations, ModeSwitchOnPhotosFreezesTheLevellingTurn) {
    SensorHelperHandle helper = nullptr;
    createSensorHelperWithRate(&helper, 0);
    const algo::Quaternion pitched =
        algo::quaternionMultiply(axisAngle(1, 0, 0, 0.3), axisAngle(0, 1, 0, 0.5));
    helper->filter.addOrientation(1, pitched);
    sensorHelperSetStabMode(helper, 2, 0.05f, 0);
    float m[9];
    // Mode 1 on a pitched camera: identity (heading and pitch follow).
    sensorHelperSetStabMode(helper, 1, 0.05f, 0);
    sensorHelperGetSmoothedStabMatrices(helper, 0, m, 1, nullptr);
    EXPECT_TRUE(isIdentity(m, 1e-6));
    // Mode 2: the pitch alone remains.
    sensorHelperSetStabMode(helper, 2, 0.05f, 0);
    sensorHelperGetSmoothedStabMatrices(helper, 0, m, 1, nullptr);
    EXPECT_NEAR(std::acos(std::clamp(m[4], -1.0f, 1.0f)), 0.3, 1e-5);
    // Switching to 3 captures the levelling turn of the latest orientation...
    sensorHelperSetStabMode(helper, 3, 0.05f, 0);
    const algo::Quaternion frozen = helper->mFixedStabReference;
    const algo::Quaternion expected = algo::stabCorrection(pitched, 2, 0);
    EXPECT_NEAR(frozen.y, expected.y, 1e-12);
    EXPECT_NEAR(frozen.w, expected.w, 1e-12);
    // ...and setting 3 again does not recapture it after the camera moved.
    helper->filter.addOrientation(2, axisAngle(0, 1, 0, 2.0));
    sensorHelperSetStabMode(helper, 3, 0.05f, 0);
    EXPECT_EQ(helper->mFixedStabReference.y, frozen.y);
    // The latest orientation answers INT64_MAX.
    float raw[4];
    sensorHelperGetStabMatrices(helper, std::numeric_limits<int64_t>::max(), nullptr, 0, raw);
    EXPECT_NEAR(raw[1], std::sin(1.0), 1e-6);
    // In mode 3 stabQuaternionToMatrix is the matrix of the quaternion itself.
    const float q[4] = {0.1f, 0.2f, 0.3f, 0.927362f};
    stabQuaternionToMatrix(q, 3, m);
    const algo::Matrix3 direct = algo::quaternionToMatrix({q[0], q[1], q[2], q[3]});
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], direct.m[i], 1e-6);
    releaseSensorHelper(&helper);
}
