#include "SynthLens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace synthcam {

namespace {
constexpr double kPi = std::numbers::pi;
}

bool SynthLens::init(const std::string& full, int lensIndex, int lensProtected) {
    std::string text = full;
    if (text.size() >= 16 && text[0] == 'P' && text[1] == 'E') text = text.substr(16);
    float* o[kLensParamCount];
    mParams.outputs(o);
    if (!DecryptParams(lensIndex, text.c_str(), o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9],
                       o[10], o[11], o[12], o[13], o[14], o[15], o[16], o[17], o[18], o[19], o[20], o[21])) {
        std::fprintf(stderr, "synthcam: the parameter text has no record for lens %d\n", lensIndex);
        return false;
    }
    const LensParams& p = mParams;
    mVariant = algo::MapPanoDouble::variantOf(p.H);
    mLaw = algo::RadiusLawParams{
        p.V, p.A, p.B, p.C, p.I, p.J, p.K, std::fabs(p.X) < 0.01f ? 2.5f : p.X, lensProtected};
    // The same 1/1024 scaling (in single precision) as the mesh.
    const float s = 1.0f / 1024.0f;
    const float d = p.D * s, e = p.E * s, m = p.M * s, n = p.N * s;
    mCentreX = d + m * e;
    mCentreY = e + n * d;
    mM = m;
    mN = n;
    mRot = algo::lensRotation(-p.P * kPi / 180.0, 0.0, -p.R * kPi / 180.0, false);

    // Tabulate the radius law up to where it stops rising (at most 180 degrees).
    mStep = 0.0005;
    mGTable.clear();
    double previous = -1e300;
    for (double angle = 0.0; angle <= 180.0; angle += mStep) {
        const double g = algo::MapPanoDouble::radiusLaw(mVariant, angle, mLaw);
        if (g <= previous) break;
        mGTable.push_back(g);
        previous = g;
    }
    mMaxAngle = (mGTable.size() - 1) * mStep;
    if (mGTable.size() < 2) {
        std::fprintf(stderr, "synthcam: lens %d has no rising radius law (variant %d)\n", lensIndex,
                     mVariant);
        return false;
    }
    return true;
}

bool SynthLens::direction(double u, double v, Vec3& out) const {
    // Undo the lens centre and the image flip: (gx, gy) = q (x, y) with y up.
    const double px = u - 0.5 - mCentreX, py = 0.5 - v - mCentreY;
    // Undo the shears: x = G + M H, y = H + N G.
    const double det = 1.0 - mM * mN;
    const double gx = (px - mM * py) / det, gy = (py - mN * px) / det;
    // |(gx, gy)| = g w with w = 0.5 for a square image.
    const double g = std::hypot(gx, gy) / 0.5;
    if (g > mGTable.back()) return false;
    double angle = 0.0;
    if (g > mGTable.front()) {
        const auto it = std::upper_bound(mGTable.begin(), mGTable.end(), g);
        const size_t i = static_cast<size_t>(it - mGTable.begin()) - 1;
        const double t = (g - mGTable[i]) / (mGTable[i + 1] - mGTable[i]);
        angle = (i + t) * mStep;
    }
    const double a = angle * kPi / 180.0, len = std::hypot(gx, gy);
    const double dl[3] = {len > 0 ? std::sin(a) * gx / len : 0.0, len > 0 ? std::sin(a) * gy / len : 0.0,
                          std::cos(a)};
    // The mesh turns a direction into the lens frame as d' = d Rot (a row vector); Rot is a
    // rotation, so d = d' Rot^T: d_j = sum_i Rot[j][i] d'_i.
    Vec3 d;
    for (int j = 0; j < 3; ++j)
        d[j] = mRot.m[3 * j] * dl[0] + mRot.m[3 * j + 1] * dl[1] + mRot.m[3 * j + 2] * dl[2];
    // Yaw: the lens axis points at longitude 180 + Y.
    double longitude, latitude;
    directionAngles(d, longitude, latitude);
    longitude = std::fmod(longitude + mParams.Y + 360.0, 360.0);
    out = worldDirection(longitude, latitude);
    return true;
}

cv::Mat SynthLens::render(SceneKind kind, int size, int ss) const {
    return renderSamples(kind, size, size, ss,
                         [&](double x, double y, Vec3& d) { return direction(x / size, y / size, d); });
}

}  // namespace synthcam
