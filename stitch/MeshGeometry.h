#pragma once
// The small geometry toolkit of the lens mesh builders: a 3 x 3 matrix of doubles, two families
// of rotation matrices (angles in radians), the angle extraction and a cubic equation solver.
namespace algo {

// Row-major 3 x 3 matrix: row i, column j is m[3i + j].
struct Mat3d {
    double m[9] = {};

    void setZero();
    void copyFrom(const Mat3d& other);
    // out = a x b (the usual row-by-column product).
    static void multiply(const Mat3d& a, const Mat3d& b, Mat3d& out);
    // The vector taken as a row, times the matrix: out[j] = v0 m[j] + v1 m[3 + j] + v2 m[6 + j].
    void applyRow(const double v[3], double out[3]) const;
};

Mat3d rotZ(double a);
Mat3d rotY(double b);
Mat3d rotX(double c);
// The x rotation of the lens family, with the opposite sign of rotX: qX(a) == rotX(-a).
Mat3d qX(double a);

// Rz(a) x Ry(b) x Rx(c).
Mat3d eulerToMatrix(double a, double b, double c);
// Inverts eulerToMatrix for |b| below 90 degrees: a = atan2(-m3, m0), b = asin(m6), c = atan2(m7, m8).
void matrixToEuler(const Mat3d& m, double& a, double& b, double& c);
// Qx(a) x Rz(c) x Ry(b) when order is false, Rz(c) x Qx(a) x Ry(b) when it is true.
Mat3d lensRotation(double a, double b, double c, bool order);

// Real roots of c3 x^3 + c2 x^2 + c1 x + c0 = 0; returns their count (0 to 3).
int solveCubic(double c0, double c1, double c2, double c3, double roots[3]);
// The smallest root greater than 0, or 1000 when there is none.
double smallestPositiveRoot(double c0, double c1, double c2, double c3);

}  // namespace algo
