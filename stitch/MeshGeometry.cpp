/*
 * Matrix and equation helpers for the mesh builders. Vectors are rows multiplied from the left, so
 * in a product the leftmost rotation acts first. The composed rotations are built from the
 * single-axis ones through Mat3d::multiply, and smallestPositiveRoot filters what solveCubic
 * returns.
 */
#include "stitch/MeshGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace algo {

void Mat3d::setZero() {
    for (double& v : m) v = 0.0;
}

void Mat3d::copyFrom(const Mat3d& other) {
    for (int i = 0; i < 9; ++i) m[i] = other.m[i];
}

void Mat3d::multiply(const Mat3d& a, const Mat3d& b, Mat3d& out) {
    // Built in a local matrix, so out may be the same object as a or b.
    Mat3d r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[3 * i + j] = a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
    out = r;
}

void Mat3d::applyRow(const double v[3], double out[3]) const {
    // The local copy lets out and v be the same array.
    double r[3];
    for (int j = 0; j < 3; ++j) r[j] = v[0] * m[j] + v[1] * m[3 + j] + v[2] * m[6 + j];
    for (int j = 0; j < 3; ++j) out[j] = r[j];
}

// For a row vector a quarter turn takes x to y: (1, 0, 0) becomes (0, 1, 0).
Mat3d rotZ(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return Mat3d{{c, s, 0, -s, c, 0, 0, 0, 1}};
}

Mat3d rotY(double b) {
    const double c = std::cos(b), s = std::sin(b);
    return Mat3d{{c, 0, -s, 0, 1, 0, s, 0, c}};
}

// Turns y towards -z, the opposite sense to rotZ, rotY and qX.
Mat3d rotX(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return Mat3d{{1, 0, 0, 0, c, -s, 0, s, c}};
}

Mat3d qX(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return Mat3d{{1, 0, 0, 0, c, s, 0, -s, c}};
}

Mat3d eulerToMatrix(double a, double b, double c) {
    Mat3d zy, out;
    Mat3d::multiply(rotZ(a), rotY(b), zy);
    Mat3d::multiply(zy, rotX(c), out);
    return out;
}

void matrixToEuler(const Mat3d& m, double& a, double& b, double& c) {
    // The product has m0 = cos a cos b and m3 = -sin a cos b, so the common factor cos b cancels
    // in atan2 while it is positive; m7 and m8 share it in the same way. m6 is sin b and must lie
    // within -1 to 1.
    a = std::atan2(-m.m[3], m.m[0]);
    b = std::asin(m.m[6]);
    c = std::atan2(m.m[7], m.m[8]);
}

Mat3d lensRotation(double a, double b, double c, bool order) {
    Mat3d first, out;
    if (!order)
        Mat3d::multiply(qX(a), rotZ(c), first);
    else
        Mat3d::multiply(rotZ(c), qX(a), first);
    Mat3d::multiply(first, rotY(b), out);
    return out;
}

namespace {

// pow gives NaN for a negative base with a fractional exponent, so the sign is taken out first.
double signedCbrt(double t) {
    if (t == 0.0) return 0.0;
    return t > 0.0 ? std::pow(t, 1.0 / 3.0) : -std::pow(-t, 1.0 / 3.0);
}

}  // namespace

int solveCubic(double c0, double c1, double c2, double c3, double roots[3]) {
    if (c3 != 0.0) {
        // Substituting x = t - shift removes the square term and leaves t^3 + 3pt + 2q = 0, where
        // the sign of d selects the case.
        const double b2 = c2 / c3, b1 = c1 / c3, b0 = c0 / c3;
        const double p = (b1 - b2 * b2 / 3.0) / 3.0;
        const double q = (2.0 * b2 * b2 * b2 / 27.0 - b1 * b2 / 3.0 + b0) / 2.0;
        const double d = p * p * p + q * q;
        const double shift = c2 / (3.0 * c3);
        if (d >= 0.0) {
            const double h = std::sqrt(d);
            roots[0] = signedCbrt(h - q) + signedCbrt(-q - h) - shift;
            return 1;
        }
        // Here d < 0, which forces p < 0, so the square roots are real. For x^3 - 6x^2 + 11x - 6,
        // p = -1/3, q = 0, shift = -2 and phi is 30 degrees, giving the roots 3, 2 and 1 in that
        // order.
        const double g = std::sqrt(-p);
        // Rounding must not push the cosine out of range.
        const double phi = std::acos(std::clamp(-q / std::sqrt(-p * p * p), -1.0, 1.0)) / 3.0;
        const double third = std::numbers::pi / 3.0;
        roots[0] = 2.0 * g * std::cos(phi) - shift;
        roots[1] = -2.0 * g * std::cos(phi + third) - shift;
        roots[2] = -2.0 * g * std::cos(phi - third) - shift;
        return 3;
    }
    if (c2 != 0.0) {
        if (4.0 * c2 * c0 > c1 * c1) return 0;
        const double s = std::sqrt(c1 * c1 - 4.0 * c2 * c0);
        roots[0] = (s - c1) / (2.0 * c2);
        roots[1] = (-c1 - s) / (2.0 * c2);
        return 2;
    }
    if (c1 != 0.0) {
        roots[0] = -c0 / c1;
        return 1;
    }
    // With 0 = 0 each x is a solution and 0 stands for them; a nonzero constant has no solution.
    if (c0 == 0.0) {
        roots[0] = 0.0;
        return 1;
    }
    return 0;
}

double smallestPositiveRoot(double c0, double c1, double c2, double c3) {
    double roots[3];
    const int count = solveCubic(c0, c1, c2, c3, roots);
    // Also acts as a ceiling: a root of 1000 or more is not reported.
    double best = 1000.0;
    for (int i = 0; i < count; ++i)
        if (roots[i] > 0.0 && roots[i] < best) best = roots[i];
    return best;
}

}  // namespace algo
