#include "SynthLens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace synthcam {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// c = a b for 3 x 3 matrices, rows in order.
void multiply(const double a[3][3], const double b[3][3], double c[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) c[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

}  // namespace

double SynthLens::imageRadius(int variant, double e, const LensRecord& r, int lensProtected) {
    // Each law as a polynomial in e, lowest power first, and its divisor.
    switch (variant) {
        case 0:
            return (0.0002 +
                    e * (0.0219 + e * (0.00001 + e * (-0.0000004 + e * (0.000000008 - e * 0.00000000006))))) /
                   2.336;
        case 2: {
            const double divisor = lensProtected == 1 ? r.V * 0.00792 + 0.6681 : r.V * 0.0081 + 0.6681;
            return (-0.00005 +
                    e * (0.0217 + e * (0.000004 + e * (0.0000003 + e * (0.000000007 - e * 0.00000000009))))) /
                   divisor;
        }
        case 3:
            return (-0.0027 + e * (0.024 + e * (-0.00007 + e * (0.000003 - e * 0.00000002)))) / 2.55;
        case 4:
            return (0.005 + e * (0.0255 + e * (0.00004 - e * 0.0000006))) / 2.36;
        case 5:
            return (-0.0034 + e * (0.0181 + e * (-0.00001 + e * (0.0000002 - e * 0.0000000005)))) / 1.86;
        case 6:
            return (-0.0011 + e * (0.0234 + e * (-0.00002 + e * (0.0000002 - e * 0.000000004)))) * 0.5;
        case 99: {
            // Each term is a letter / 100 times e, raised to the term's power (the first two
            // not raised): A + B e + (C e)^2 + (I e)^3 + (J e)^4 + (K e)^5, over X (2.5 when X is
            // too close to 0 to divide by).
            const double x = std::fabs(r.X) < 0.01 ? 2.5 : r.X;
            const double c = r.C / 100 * e, i = r.I / 100 * e, j = r.J / 100 * e, k = r.K / 100 * e;
            return (r.A / 100 + r.B / 100 * e + std::pow(c, 2) + std::pow(i, 3) + std::pow(j, 4) +
                    std::pow(k, 5)) /
                   x;
        }
        default:
            return 0.0;
    }
}

bool SynthLens::init(const LensRecord& r, int lensIndex, int lensProtected) {
    // The variant is H to the nearest whole number, halves away from zero.
    const int variant = static_cast<int>(std::lround(r.H));
    mYaw = r.Y;
    mM = r.M / 1024;
    mN = r.N / 1024;
    const double d = r.D / 1024, e = r.E / 1024;
    mCentreX = d + mM * e;
    mCentreY = e + mN * d;

    // A panorama direction d (a row vector, yaw removed) is d Rot in the lens frame, with
    // Rot = Qx(-P) Rz(-R): Rz turns about the lens axis, and Qx(a) is Rx(-a), turning the other
    // way about the horizontal axis.
    const double a = -r.P * kDeg, c = -r.R * kDeg;
    const double qx[3][3] = {{1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)}};
    const double rz[3][3] = {{std::cos(c), std::sin(c), 0}, {-std::sin(c), std::cos(c), 0}, {0, 0, 1}};
    multiply(qx, rz, mRot);

    // Tabulate the radius law up to where it stops rising (at most 180 degrees).
    mStep = 0.0005;
    mGTable.clear();
    double previous = -1e300;
    for (int i = 0; i * mStep <= 180.0; ++i) {
        const double g = imageRadius(variant, i * mStep, r, lensProtected);
        if (g <= previous) break;
        mGTable.push_back(g);
        previous = g;
    }
    if (mGTable.size() < 2) {
        std::fprintf(stderr, "synthcam: lens %d has no rising radius law (variant %d)\n", lensIndex, variant);
        return false;
    }
    mMaxAngle = (mGTable.size() - 1) * mStep;
    return true;
}

bool SynthLens::direction(double u, double v, Vec3& out) const {
    // Offset from the lens centre with y up, then without the shears (p = s + (M s_y, N s_x)).
    const double px = u - 0.5 - mCentreX, py = 0.5 - v - mCentreY;
    const double det = 1.0 - mM * mN;
    const double sx = (px - mM * py) / det, sy = (py - mN * px) / det;
    // g is in half image heights.
    const double len = std::hypot(sx, sy), g = len / 0.5;
    if (g > mGTable.back()) return false;
    double angle = 0.0;
    if (g > mGTable.front()) {
        const auto it = std::upper_bound(mGTable.begin(), mGTable.end(), g);
        const size_t i = static_cast<size_t>(it - mGTable.begin()) - 1;
        const double t = (g - mGTable[i]) / (mGTable[i + 1] - mGTable[i]);
        angle = (i + t) * mStep;
    }
    const double ae = angle * kDeg;
    const double lens[3] = {len > 0 ? std::sin(ae) * sx / len : 0.0, len > 0 ? std::sin(ae) * sy / len : 0.0,
                            std::cos(ae)};
    // Back from the lens frame: Rot is a rotation, so d = lens Rot^T, d_i = sum_j Rot[i][j] lens_j.
    Vec3 d;
    for (int i = 0; i < 3; ++i) d[i] = mRot[i][0] * lens[0] + mRot[i][1] * lens[1] + mRot[i][2] * lens[2];
    double longitude, latitude;
    directionAngles(d, longitude, latitude);
    longitude = std::fmod(longitude + mYaw, 360.0);
    if (longitude < 0) longitude += 360.0;
    out = worldDirection(longitude, latitude);
    return true;
}

cv::Mat SynthLens::render(SceneKind kind, int size, int ss, const NearObject* near) const {
    return renderSamples(
        kind, size, size, ss, [&](double x, double y, Vec3& d) { return direction(x / size, y / size, d); },
        near, mPosition);
}

Vec3 SynthLens::axis() const {
    // The ray at angle 0 leaves the image at the lens centre (the shears move no point there).
    Vec3 d{};
    direction(0.5 + mCentreX, 0.5 - mCentreY, d);
    return d;
}

}  // namespace synthcam
