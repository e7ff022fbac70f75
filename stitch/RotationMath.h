#pragma once
// Small fixed-size rotation library shared by the orientation filter, the calibration loader and
// the stabilisation rotations: 3-vectors, row-major 3 x 3 matrices and quaternions, all doubles.
// Quaternions are (x, y, z, w) with w the scalar part. Everything here is pure and thread-safe.
#include <cstdint>
#include <string>

namespace algo {

struct Vector3 {
    double x = 0, y = 0, z = 0;
};

// Row-major: element (r, c) is m[3 r + c].
struct Matrix3 {
    double m[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    double& operator()(int r, int c) { return m[3 * r + c]; }
    double operator()(int r, int c) const { return m[3 * r + c]; }
    static Matrix3 identity() {
        Matrix3 out;
        out.m[0] = out.m[4] = out.m[8] = 1;
        return out;
    }
};

struct Quaternion {
    double x = 0, y = 0, z = 0, w = 1;
};

struct AxisAngle {
    Vector3 axis;
    double angle = 0;  // radians
};

// Vector arithmetic.
Vector3 operator+(const Vector3& a, const Vector3& b);
Vector3 operator-(const Vector3& a, const Vector3& b);
Vector3 operator*(const Vector3& a, double s);
double dot(const Vector3& a, const Vector3& b);
Vector3 cross(const Vector3& a, const Vector3& b);
double length(const Vector3& a);
// A zero vector stays unchanged.
Vector3 normalised(const Vector3& a);
// (1 - t') a + t' b with t' = t clamped to [0, 1].
Vector3 vectorLerp(const Vector3& a, const Vector3& b, double t);

// Matrix arithmetic.
Matrix3 operator*(const Matrix3& a, const Matrix3& b);
Vector3 operator*(const Matrix3& a, const Vector3& v);
Matrix3 operator*(const Matrix3& a, double s);
Matrix3 operator+(const Matrix3& a, const Matrix3& b);
Matrix3 operator-(const Matrix3& a, const Matrix3& b);
Matrix3 transpose(const Matrix3& a);
// Adjugate over determinant; false with out untouched when the determinant is exactly 0.
bool matrixInverse(const Matrix3& a, Matrix3& out);

// Rotations.
Matrix3 rotationBetween(const Vector3& u, const Vector3& v);
Quaternion quaternionBetween(const Vector3& u, const Vector3& v);
Matrix3 rotationExp(const Vector3& w);
Vector3 rotationLog(const Matrix3& m);
Quaternion matrixToQuaternion(const Matrix3& m);
Matrix3 quaternionToMatrix(const Quaternion& q);
// Hamilton product: apply q first, then p.
Quaternion quaternionMultiply(const Quaternion& p, const Quaternion& q);
Quaternion quaternionConjugate(const Quaternion& q);
Vector3 rotateVector(const Quaternion& q, const Vector3& v);
// Shortest-path spherical interpolation; the result is not renormalised.
Quaternion quaternionSlerp(const Quaternion& a, const Quaternion& b, double t);
AxisAngle quaternionToAxisAngle(const Quaternion& q);
Quaternion quaternionNormalise(const Quaternion& q);
// "[x,y,z,w]" with four decimals each.
std::string quaternionToText(const Quaternion& q);

// The unit perpendicular of u that the half turns between opposite directions use.
Vector3 halfTurnAxis(const Vector3& u);

}  // namespace algo
