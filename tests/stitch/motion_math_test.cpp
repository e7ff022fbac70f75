// Rotation maths and the orientation filter against hand-derived values and analytic motion.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "stitch/OrientationFilter.h"
#include "stitch/RotationMath.h"

using namespace algo;

namespace {
constexpr double kPi = 3.14159265358979323846;

void expectMatrixNear(const Matrix3& a, const Matrix3& b, double tol) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

// Angle between two rotations given as quaternions (either sign).
double quaternionAngle(const Quaternion& a, const Quaternion& b) {
    const double d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) /
                     std::sqrt((a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w) *
                               (b.x * b.x + b.y * b.y + b.z * b.z + b.w * b.w));
    return 2 * std::acos(std::min(1.0, d));
}

bool allFinite(const Quaternion& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

Matrix3 axisAngleMatrix(Vector3 axis, double angle) {
    axis = normalised(axis);
    return quaternionToMatrix({axis.x * std::sin(angle / 2), axis.y * std::sin(angle / 2),
                               axis.z * std::sin(angle / 2), std::cos(angle / 2)});
}
}  // namespace

TEST(RotationMath, RotationBetweenTurnsUOntoV) {
    const Vector3 cases[][2] = {
        {{1, 0, 0}, {0, 1, 0}}, {{0.3, -2, 0.5}, {1, 1, 1}}, {{0, 0, 1}, {0, 0.1, 1}}};
    for (const auto& c : cases) {
        const Matrix3 r = rotationBetween(c[0], c[1]);
        const Vector3 turned = r * normalised(c[0]);
        const Vector3 target = normalised(c[1]);
        EXPECT_NEAR(turned.x, target.x, 1e-12);
        EXPECT_NEAR(turned.y, target.y, 1e-12);
        EXPECT_NEAR(turned.z, target.z, 1e-12);
        // It is the minimal rotation: its axis is perpendicular to both.
        const Vector3 axis = rotationLog(r);
        EXPECT_NEAR(dot(axis, c[0]), 0, 1e-12);
        EXPECT_NEAR(dot(axis, c[1]), 0, 1e-12);
    }
    expectMatrixNear(rotationBetween({0, 2, 0}, {0, 5, 0}), Matrix3::identity(), 0);
}

TEST(RotationMath, OppositeVectorsGiveTheHalfTurnAboutTheChosenPerpendicular) {
    struct Case {
        Vector3 u;
        Vector3 axis;  // expected perpendicular, up to sign
    } cases[] = {
        {{2, 0.5, 0.1}, normalised(cross({2, 0.5, 0.1}, {0, 0, 1}))},  // x largest
        {{2, 0.5, 3}, normalised(cross({2, 0.5, 3}, {0, 1, 0}))},      // x > y, not > z
        {{0.1, 2, 0.5}, normalised(cross({0.1, 2, 0.5}, {1, 0, 0}))},  // y largest
        {{0, 0, 1}, normalised(cross({0, 0, 1}, {0, 1, 0}))},          // otherwise
    };
    for (const Case& c : cases) {
        const Vector3 v = c.u * -3.0;
        expectMatrixNear(rotationBetween(c.u, v), axisAngleMatrix(c.axis, kPi), 1e-12);
        // The quaternion form gives the same half turn instead of a NaN.
        const Quaternion q = quaternionBetween(c.u, v);
        ASSERT_TRUE(allFinite(q));
        EXPECT_NEAR(q.w, 0, 1e-12);
        EXPECT_NEAR(std::fabs(q.x * c.axis.x + q.y * c.axis.y + q.z * c.axis.z), 1, 1e-12);
        const Vector3 turned = rotateVector(q, normalised(c.u));
        EXPECT_NEAR(length(turned - normalised(v)), 0, 1e-12);
    }
    // Zero vectors: identity, not NaN.
    const Quaternion z = quaternionBetween({0, 0, 0}, {1, 0, 0});
    EXPECT_TRUE(allFinite(z));
    EXPECT_EQ(z.w, 1);
}

TEST(RotationMath, LogOfHalfTurnAndIdentity) {
    Matrix3 halfX = Matrix3::identity();
    halfX(1, 1) = -1, halfX(2, 2) = -1;
    const Vector3 v = rotationLog(halfX);
    EXPECT_NEAR(v.x, kPi, 1e-12);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(v.z, 0);
    const Vector3 zero = rotationLog(Matrix3::identity());
    EXPECT_EQ(length(zero), 0);
}

TEST(RotationMath, ExpAndLogAreInverseAcrossTheirBranches) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(-1, 1);
    // Angles near 0, at both branch boundaries of the log (45 and 135 degrees) and near pi.
    const double angles[] = {0,
                             1e-9,
                             5e-5,
                             9e-4,
                             0.3,
                             kPi / 4 - 1e-9,
                             kPi / 4 + 1e-9,
                             1.5,
                             2.0,
                             3 * kPi / 4 - 1e-9,
                             3 * kPi / 4 + 1e-9,
                             3.0,
                             kPi - 1e-6};
    for (double angle : angles) {
        for (int k = 0; k < 20; ++k) {
            const Vector3 axis = normalised({unit(rng), unit(rng), unit(rng)});
            const Vector3 w = axis * angle;
            const Matrix3 m = rotationExp(w);
            expectMatrixNear(m, axisAngleMatrix(axis, angle), 1e-9);
            const Vector3 back = rotationLog(m);
            EXPECT_NEAR(length(back - w), 0, angle > 3 ? 1e-6 : 1e-9) << "angle " << angle;
        }
    }
}

TEST(RotationMath, QuaternionMatrixAndProductsAgree) {
    const Quaternion p = quaternionNormalise({0.1, -0.4, 0.3, 0.8});
    const Quaternion q = quaternionNormalise({-0.5, 0.2, 0.1, 0.6});
    // p q applies q first, then p.
    expectMatrixNear(quaternionToMatrix(quaternionMultiply(p, q)),
                     quaternionToMatrix(p) * quaternionToMatrix(q), 1e-12);
    const Vector3 v{0.3, -1, 2};
    const Vector3 a = rotateVector(p, v), b = quaternionToMatrix(p) * v;
    EXPECT_NEAR(length(a - b), 0, 1e-12);
    EXPECT_LT(quaternionAngle(matrixToQuaternion(quaternionToMatrix(p)), p), 1e-7);
    const Quaternion c = quaternionConjugate(p);
    EXPECT_EQ(c.x, -p.x);
    EXPECT_EQ(c.w, p.w);
    EXPECT_EQ(quaternionToText({0, 0.447214, 0, 0.894427}), "[0.0000,0.4472,0.0000,0.8944]");
}

TEST(RotationMath, SlerpAndAxisAngle) {
    const Quaternion a{};
    const Quaternion b{0, std::sin(0.5), 0, std::cos(0.5)};  // 1 rad about y
    const Quaternion mid = quaternionSlerp(a, b, 0.5);
    EXPECT_NEAR(quaternionAngle(mid, {0, std::sin(0.25), 0, std::cos(0.25)}), 0, 1e-7);
    // Shortest path: the negated end gives the same rotation.
    const Quaternion negated = quaternionSlerp(a, {-b.x, -b.y, -b.z, -b.w}, 0.5);
    EXPECT_NEAR(quaternionAngle(negated, mid), 0, 1e-7);
    const AxisAngle aa = quaternionToAxisAngle(b);
    EXPECT_NEAR(aa.angle, 1, 1e-12);
    EXPECT_NEAR(aa.axis.y, 1, 1e-12);
    EXPECT_EQ(length(quaternionToAxisAngle({}).axis), 0);
    // A w a rounding above 1 still gives a finite angle.
    EXPECT_EQ(quaternionToAxisAngle({0, 0, 0, 1 + 1e-15}).angle, 0);
    const Vector3 l = vectorLerp({0, 0, 0}, {2, 2, 2}, 1.5);
    EXPECT_EQ(l.x, 2);
    Matrix3 singular;
    Matrix3 untouched = Matrix3::identity();
    EXPECT_FALSE(matrixInverse(singular, untouched));
    expectMatrixNear(untouched, Matrix3::identity(), 0);
}

TEST(OrientationFilter, LookupsOnTheHistory) {
    OrientationFilter f;
    EXPECT_EQ(f.orientationAt(123).w, 1);
    EXPECT_FALSE(f.hasDataAfter(0));
    const Quaternion q1{0, 0, 0, 1}, q2{0, std::sin(0.5), 0, std::cos(0.5)};
    f.addOrientation(1000, q1);
    f.addOrientation(0, q2);  // time 0 is ignored
    f.addOrientation(3000, q2);
    EXPECT_EQ(f.historySize(), 2u);
    EXPECT_EQ(f.orientationAt(10).w, 1);       // before the first
    EXPECT_EQ(f.orientationAt(5000).y, q2.y);  // after the last
    EXPECT_EQ(f.orientationAt(3000).y, q2.y);  // exactly on a sample
    EXPECT_EQ(f.orientationAt(1000).w, 1);
    EXPECT_NEAR(quaternionAngle(f.orientationAt(2000), {0, std::sin(0.25), 0, std::cos(0.25)}), 0, 1e-7);
    EXPECT_TRUE(f.hasDataAfter(2999));
    EXPECT_FALSE(f.hasDataAfter(3000));
}

TEST(OrientationFilter, CapacityKeepsOneSampleFewer) {
    OrientationFilter f;
    f.setHistoryCapacity(3);
    for (int i = 1; i <= 5; ++i) f.predict({0, 0, 0}, i * 1000);
    EXPECT_EQ(f.historySize(), 2u);
    EXPECT_FALSE(f.hasDataAfter(5000));
    EXPECT_TRUE(f.hasDataAfter(4000));
}

TEST(OrientationFilter, FirstPredictionOnlyRecordsThenIntegrates) {
    OrientationFilter f;
    f.predict({0, 10, 0}, 1000000000);
    expectMatrixNear(f.rotation(), Matrix3::identity(), 0);
    EXPECT_EQ(f.orientationAt(1000000000).w, 1);
    // 0.5 rad/s about y for 1 s: the world turns by -0.5 rad in the sensor frame.
    f.predict({0, 0.5, 0}, 2000000000);
    expectMatrixNear(f.rotation(), axisAngleMatrix({0, 1, 0}, -0.5), 1e-12);
}

TEST(OrientationFilter, ConstantTurnMatchesTheAnalyticQuarterTurn) {
    // 800 Hz samples of 90 degrees per second about y for one second.
    OrientationFilter f;
    const int64_t period = 1250000;
    for (int i = 0; i <= 800; ++i) f.predict({0, kPi / 2, 0}, 1000000000 + i * period);
    const Quaternion expected = matrixToQuaternion(axisAngleMatrix({0, 1, 0}, -kPi / 2));
    EXPECT_LT(quaternionAngle(f.orientationAt(2000000000), expected), 1e-9);
    // Half-way between two samples the slerp lies on the analytic path.
    const Quaternion half = matrixToQuaternion(axisAngleMatrix({0, 1, 0}, -kPi / 2 * 0.5 - kPi / 2 / 1600));
    EXPECT_LT(quaternionAngle(f.orientationAt(1500000000 + period / 2), half), 1e-9);
}

TEST(OrientationFilter, StillTiltedGravityConvergesAndStaysPut) {
    const Vector3 g = normalised({0.3, 0.9, -0.2});
    OrientationFilter f;
    for (int i = 0; i < 2000; ++i) {
        f.correct(g * 9.81, 0);
        f.predict({0, 0, 0}, 1000000 + int64_t(i) * 5000000);
    }
    EXPECT_TRUE(f.initialised());
    expectMatrixNear(f.rotation(), rotationBetween({0, 1, 0}, g), 1e-9);
    // A steady magnitude keeps the noise at 0.5625 I.
    EXPECT_NEAR(f.measurementNoise()(0, 0), 0.5625, 1e-12);
}

TEST(OrientationFilter, StillPullOnlyForSmallRates) {
    struct Case {
        Vector3 gyro;
        bool pulled;
    } cases[] = {{{0.1, 0.1, 0.1}, true}, {{0.3, 0, 0}, false}, {{0, -0.25, 0}, false}};
    for (const Case& c : cases) {
        OrientationFilter f;
        f.correct({0, 9.81, 0}, 0);  // snaps to the identity
        f.predict(c.gyro, 1);        // records the rates, no integration yet
        f.setForCalibration(true);   // pull all the way when it applies
        // A large shake raises the noise so the Kalman step barely moves; the pull alone remains.
        for (int i = 0; i < 3; ++i) f.correct({0, 9.81 + 20 * (i % 2), 0}, 0);
        const Vector3 tilted = normalised({0.2, 1, 0});
        f.correct(tilted * 9.81, 0);
        const Vector3 seen = f.rotation() * Vector3{0, 1, 0};
        const double error = std::acos(std::min(1.0, dot(seen, tilted)));
        if (c.pulled) {
            EXPECT_LT(error, 1e-6);
        } else {
            EXPECT_GT(error, 1e-3);
        }
    }
}
