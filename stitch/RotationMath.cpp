/*
 * Implements vector, matrix and quaternion arithmetic and the conversions between forms of a
 * rotation. rotationExp and rotationLog go between a rotation vector, the axis times the angle in
 * radians, and a matrix; matrixToQuaternion builds on rotationLog. rotationBetween and
 * quaternionBetween both turn one direction onto another and share halfTurnAxis, so opposite
 * directions give the same half turn in either form. Matrices act on column vectors, so the right
 * factor of a product applies first.
 */
#include "stitch/RotationMath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace algo {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kEpsilon = 2.220446049250313e-16;
// Single-precision roundings of 1/6 and 1/24 for the small-angle series.
constexpr double kSixth = 0.1666666716337204;
constexpr double kTwentyFourth = 0.0416666679084301;

// I + a [w]x + b [w]x^2.
Matrix3 rodrigues(const Vector3& w, double a, double b) {
    // w need not have unit length, as the callers fold its length into a and b. For w = (0, 0,
    // pi/2), a = 2/pi and b = 4/pi^2 give m[0] = 0 and m[3] = 1, which turns x onto y.
    Matrix3 out;
    const double x = w.x, y = w.y, z = w.z;
    out.m[0] = 1 - b * (y * y + z * z);
    out.m[4] = 1 - b * (x * x + z * z);
    out.m[8] = 1 - b * (x * x + y * y);
    out.m[1] = b * x * y - a * z;
    out.m[3] = b * x * y + a * z;
    out.m[2] = b * x * z + a * y;
    out.m[6] = b * x * z - a * y;
    out.m[5] = b * y * z - a * x;
    out.m[7] = b * y * z + a * x;
    return out;
}
}  // namespace

Vector3 operator+(const Vector3& a, const Vector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vector3 operator-(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector3 operator*(const Vector3& a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
double dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(const Vector3& a) {
    return std::sqrt(dot(a, a));
}
Vector3 normalised(const Vector3& a) {
    const double n = length(a);
    return n == 0 ? a : a * (1.0 / n);
}
Vector3 vectorLerp(const Vector3& a, const Vector3& b, double t) {
    const double c = std::clamp(t, 0.0, 1.0);
    return a * (1 - c) + b * c;
}

Matrix3 operator*(const Matrix3& a, const Matrix3& b) {
    Matrix3 out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out(r, c) = a(r, 0) * b(0, c) + a(r, 1) * b(1, c) + a(r, 2) * b(2, c);
    return out;
}
Vector3 operator*(const Matrix3& a, const Vector3& v) {
    return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z, a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
            a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}
Matrix3 operator*(const Matrix3& a, double s) {
    Matrix3 out;
    for (int i = 0; i < 9; ++i) out.m[i] = a.m[i] * s;
    return out;
}
Matrix3 operator+(const Matrix3& a, const Matrix3& b) {
    Matrix3 out;
    for (int i = 0; i < 9; ++i) out.m[i] = a.m[i] + b.m[i];
    return out;
}
Matrix3 operator-(const Matrix3& a, const Matrix3& b) {
    Matrix3 out;
    for (int i = 0; i < 9; ++i) out.m[i] = a.m[i] - b.m[i];
    return out;
}
Matrix3 transpose(const Matrix3& a) {
    Matrix3 out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out(r, c) = a(c, r);
    return out;
}

bool matrixInverse(const Matrix3& a, Matrix3& out) {
    Matrix3 adj;
    // The cofactors are written already transposed, so adj needs no further transpose before the
    // division.
    adj(0, 0) = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
    adj(0, 1) = a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2);
    adj(0, 2) = a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1);
    adj(1, 0) = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
    adj(1, 1) = a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0);
    adj(1, 2) = a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2);
    adj(2, 0) = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
    adj(2, 1) = a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1);
    adj(2, 2) = a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0);
    // Expands along the first row of a, reusing the first column of adj.
    const double det = a(0, 0) * adj(0, 0) + a(0, 1) * adj(1, 0) + a(0, 2) * adj(2, 0);
    if (det == 0) return false;
    // out is written only after the last read of a, so both may be the same matrix.
    out = adj * (1.0 / det);
    return true;
}

Vector3 halfTurnAxis(const Vector3& u) {
    const double ax = std::fabs(u.x), ay = std::fabs(u.y), az = std::fabs(u.z);
    Vector3 k;
    // Picks a coordinate axis that cannot be parallel to a non-zero u, so the cross product does
    // not vanish. For u = (0, 1, 0) it takes the x axis and returns (0, 0, -1); a zero u returns
    // zero.
    if (ax > ay) {
        k = ax > az ? Vector3{0, 0, 1} : Vector3{0, 1, 0};
    } else {
        k = ay > az ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
    }
    return normalised(cross(u, k));
}

Matrix3 rotationBetween(const Vector3& u, const Vector3& v) {
    const Vector3 c = cross(u, v);
    if (length(c) != 0) {
        // Builds an orthonormal frame around each direction, with the common perpendicular cn as a
        // shared column. Only the directions matter, not the lengths: (1, 0, 0) and (0, 2, 0) give
        // a quarter turn about z.
        const Vector3 un = normalised(u), cn = normalised(c), vn = normalised(v);
        const Vector3 a2 = cross(cn, un), b2 = cross(cn, vn);
        Matrix3 a, b;
        const Vector3 colsA[3] = {un, cn, a2}, colsB[3] = {vn, cn, b2};
        for (int col = 0; col < 3; ++col) {
            a(0, col) = colsA[col].x, a(1, col) = colsA[col].y, a(2, col) = colsA[col].z;
            b(0, col) = colsB[col].x, b(1, col) = colsB[col].y, b(2, col) = colsB[col].z;
        }
        // The transpose of an orthonormal matrix is its inverse, so this takes u's frame onto v's
        // and leaves cn fixed.
        return b * transpose(a);
    }
    // A zero cross product means equal directions, opposite ones or a zero vector; a zero vector
    // has dot product 0 and so gets the identity.
    if (dot(u, v) >= 0) return Matrix3::identity();
    // Half turn about a perpendicular: Rodrigues with w = pi p, A = 0, B = 2 / pi^2.
    return rodrigues(halfTurnAxis(u) * kPi, 0, 0.20264236728467558);
}

Quaternion quaternionBetween(const Vector3& u, const Vector3& v) {
    const double lu = length(u), lv = length(v);
    if (lu == 0 || lv == 0) return {};
    const Vector3 c = cross(u, v);
    const double d = dot(u, v);
    // Exactly opposite directions leave a zero quaternion to normalise (or, by rounding, an
    // identity); take the same half turn about the perpendicular that rotationBetween uses.
    if (d < 0 && length(c) == 0) {
        const Vector3 p = halfTurnAxis(u);
        return {p.x, p.y, p.z, 0};
    }
    // The cross product with |u||v| + u.v is proportional to the half-angle form, so no
    // trigonometry is needed. Unit x to unit y gives (0, 0, 1, 1), normalised to (0, 0, 0.7071,
    // 0.7071), a quarter turn about z.
    return quaternionNormalise({c.x, c.y, c.z, d + std::sqrt(lu * lu * lv * lv)});
}

Matrix3 rotationExp(const Vector3& w) {
    const double a = dot(w, w);
    double ca, cb;
    // a is the squared angle, so the series serve angles below 0.0001 and 0.001 rad. There 1 - cos
    // would lose its digits, and a zero angle would divide 0 by 0.
    if (a < 1e-8) {
        ca = 1 - a * kSixth;
        cb = 0.5;
    } else if (a < 1e-6) {
        ca = 1 - (a * kSixth) * (1 - a * kSixth);
        cb = 0.5 - a * kTwentyFourth;
    } else {
        const double theta = std::sqrt(a);
        ca = std::sin(theta) / theta;
        cb = (1 - std::cos(theta)) / (theta * theta);
    }
    return rodrigues(w, ca, cb);
}

Vector3 rotationLog(const Matrix3& m) {
    // The trace of a rotation is 1 + 2 cos(angle), so c is the cosine; v, from the antisymmetric
    // part, is the axis times the sine.
    const double c = (m(0, 0) + m(1, 1) + m(2, 2) - 1) / 2;
    const Vector3 v{(m(2, 1) - m(1, 2)) / 2, (m(0, 2) - m(2, 0)) / 2, (m(1, 0) - m(0, 1)) / 2};
    const double s = length(v);
    // Below 45 degrees the angle comes from the sine, because acos is inaccurate near 1. The min
    // keeps a sine rounded above 1 inside the domain of asin.
    if (c > 0.7071067811865476) return s > 0 ? v * (std::asin(std::min(s, 1.0)) / s) : v;
    if (c > -0.7071067811865476) return s > 0 ? v * (std::acos(c) / s) : v;
    const double theta = kPi - std::asin(std::min(s, 1.0));
    // Past 135 degrees v fades towards zero, so the axis comes from the symmetric part, whose rows
    // are the axis scaled by one of its components. Taking the row with the largest diagonal
    // avoids a tiny scale. A half turn about z has c = -1 and cc = 2, giving the axis (0, 0, 2).
    const double a = m(0, 0) - c, b = m(1, 1) - c, cc = m(2, 2) - c;
    Vector3 axis;
    if (a * a > b * b && a * a > cc * cc) {
        axis = {a, (m(0, 1) + m(1, 0)) / 2, (m(0, 2) + m(2, 0)) / 2};
    } else if (b * b > cc * cc) {
        axis = {(m(0, 1) + m(1, 0)) / 2, b, (m(1, 2) + m(2, 1)) / 2};
    } else {
        axis = {(m(0, 2) + m(2, 0)) / 2, (m(1, 2) + m(2, 1)) / 2, cc};
    }
    // The symmetric part is the same for an axis and its negative, so v decides the sign; at
    // exactly half a turn both signs mean the same rotation.
    if (dot(axis, v) < 0) axis = axis * -1.0;
    return normalised(axis) * theta;
}

Quaternion matrixToQuaternion(const Matrix3& m) {
    const Vector3 v = rotationLog(m);
    // The added epsilon keeps the division below defined for a zero rotation, which then gives (0,
    // 0, 0, 1).
    const double a = length(v) + kEpsilon;
    const Vector3 u = v * (std::sin(a / 2) / a);
    return {u.x, u.y, u.z, std::cos(a / 2)};
}

// Expects a unit quaternion and does not normalise; another length gives a matrix that is not a
// rotation.
Matrix3 quaternionToMatrix(const Quaternion& q) {
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix3 out;
    out.m[0] = 1 - 2 * y * y - 2 * z * z;
    out.m[1] = 2 * x * y - 2 * z * w;
    out.m[2] = 2 * x * z + 2 * y * w;
    out.m[3] = 2 * x * y + 2 * z * w;
    out.m[4] = 1 - 2 * x * x - 2 * z * z;
    out.m[5] = 2 * y * z - 2 * x * w;
    out.m[6] = 2 * x * z - 2 * y * w;
    out.m[7] = 2 * y * z + 2 * x * w;
    out.m[8] = 1 - 2 * x * x - 2 * y * y;
    return out;
}

Quaternion quaternionMultiply(const Quaternion& p, const Quaternion& q) {
    return {p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
            p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
}

Quaternion quaternionConjugate(const Quaternion& q) {
    return {-q.x, -q.y, -q.z, q.w};
}

Vector3 rotateVector(const Quaternion& q, const Vector3& v) {
    const Vector3 u{q.x, q.y, q.z};
    // The product q v q* written out. A unit q keeps the length of v; any other scales it by the
    // squared length of q.
    return u * (2 * dot(u, v)) + v * (q.w * q.w - dot(u, u)) + cross(u, v) * (2 * q.w);
}

Quaternion quaternionSlerp(const Quaternion& a, const Quaternion& b, double t) {
    const double d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    double wa, wb;
    // d is the cosine between the quaternions. Close to 1 in size, sin(theta) approaches zero, so
    // plain linear weights replace the division.
    if (std::fabs(d) < 0.9999999999999998) {
        const double theta = std::acos(std::fabs(d));
        wa = std::sin((1 - t) * theta) / std::sin(theta);
        wb = std::sin(t * theta) / std::sin(theta);
    } else {
        wa = 1 - t;
        wb = t;
    }
    // q and -q are the same rotation, so flipping b when d is negative takes the shorter way
    // round.
    if (d < 0) wb = -wb;
    return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

AxisAngle quaternionToAxisAngle(const Quaternion& q) {
    AxisAngle out;
    // A quaternion that is unit only up to rounding may carry |w| a little above 1.
    out.angle = 2 * std::acos(std::clamp(q.w, -1.0, 1.0));
    const double s = std::sin(out.angle / 2);
    // Without a usable sine the axis stays zero, so axis times angle is a zero rotation vector,
    // which rotationExp turns into the identity.
    if (s >= kEpsilon) out.axis = Vector3{q.x, q.y, q.z} * (1.0 / s);
    return out;
}

// q must not be all zeros, as the division would give NaN; quaternionBetween handles opposite
// directions before calling this for that reason.
Quaternion quaternionNormalise(const Quaternion& q) {
    const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

std::string quaternionToText(const Quaternion& q) {
    char text[160];
    std::snprintf(text, sizeof text, "[%.4f,%.4f,%.4f,%.4f]", q.x, q.y, q.z, q.w);
    return text;
}

}  // namespace algo
