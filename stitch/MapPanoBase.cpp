/*
 * Turns one lens record into a ray per grid vertex and supplies the projection, weighting,
 * triangle and copy steps the builders share. init comes first: it derives the lens centre,
 * rotation and cut-off radius, then calls buildRay for each vertex. Later generations read mRays,
 * write mTexture and finish in buildIndices, which recognises hidden vertices by a -1 in u or in
 * the third grid component.
 */
#include "stitch/MapPanoBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/Log.h"
#include "stitch/AES.h"
#include "stitch/LensParams.h"

namespace algo {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegToRad = 2.0 * kPi / 360.0;
constexpr double kRadToDeg = 360.0 / (2.0 * kPi);
constexpr size_t kHeaderLength = 16;

}  // namespace

MapPanoBase::MapPanoBase(float aspect) : mImageAspect(aspect) {}

MapPanoBase::~MapPanoBase() = default;

int32_t MapPanoBase::init(int32_t type, int32_t lensIndex, const char* text, bool mount) {
    mType = type;
    mLensIndex = lensIndex;
    mMount = mount;
    if (!text) {
        logError("encryptStr is null");
        return 1;
    }
    if (text[0] == 'P' && text[1] == 'E') {
        // A header cut short leaves no cipher text behind it: refuse the text rather than read
        // past its end.
        if (std::strlen(text) < kHeaderLength) {
            logError("lens-parameter text header is shorter than %zu characters", kHeaderLength);
            logError("DecryptParams failed");
            return 2;
        }
        text += kHeaderLength;
    }

    float p = 0, r = 0, m = 0, n = 0, g = 0, u = 0, z = 0;
    float* const out[kLensParamCount] = {&mV, &mA, &mB, &mC, &mD, &mE, &mY, &p,  &r,  &mS, &m,
                                         &n,  &mT, &mF, &g,  &mH, &mI, &mJ, &mK, &mX, &u,  &z};
    const auto aes = createAes(nullptr);
    if (!parseLensParams(*aes, lensIndex, text, out)) {
        logError("DecryptParams failed");
        return 2;
    }

    // The mounting turn is combined with the lens angles as matrices, because Euler angles cannot
    // simply be added, and then split back into degrees. This has to precede lensRotation and
    // buildRay, which use the new Y, p and r.
    if (mount) {
        Mat3d mm;
        Mat3d::multiply(eulerToMatrix(kPi, kPi / 2.0, 0.0),
                        eulerToMatrix(mY * kDegToRad, p * kDegToRad, r * kDegToRad), mm);
        double a, b, c;
        matrixToEuler(mm, a, b, c);
        mY = static_cast<float>(a * kRadToDeg);
        p = static_cast<float>(b * kRadToDeg);
        r = static_cast<float>(c * kRadToDeg);
    }

    const float scale = 1.0f / 1024.0f;
    mD *= scale;
    mE *= scale;
    m *= scale;
    n *= scale;
    mCentreX = static_cast<double>(mD + m * mE);
    mCentreY = static_cast<double>(mE + n * mD);

    // Coefficients of the derivative of r(Ar^3 + Br^2 + Cr + 1 - A - B - C). Its smallest positive
    // root is the radius where the lens curve stops growing; dividing by the scale that
    // projectToLens applies turns it into the unit of the stored ray radius.
    const float c3 = 4.0f * mA, c2 = 3.0f * mB, c1 = 2.0f * mC, c0 = 1.0f - (mA + mB + mC);
    const double rmax = smallestPositiveRoot(c0, c1, c2, c3);
    const double vr = mV * kDegToRad;
    const double rhoMax = rmax / ((static_cast<double>(mImageAspect) / vr) * kPi);
    const double w = 0.5 * static_cast<double>(std::min(mImageAspect, 1.0f));
    const Mat3d rot = lensRotation(-p * kDegToRad, 0.0, -r * kDegToRad, false);

    for (int v = 0; v < kGridVertices; ++v) {
        mGrid[v][0] = static_cast<float>(2 * (v % kGridColumns));
        mGrid[v][1] = static_cast<float>(2 * (v / kGridColumns));
        buildRay(v, mGrid[v][0] / 180.0, mGrid[v][1] / 180.0, m, n, w, rhoMax, rot);
    }
    return 0;
}

void MapPanoBase::buildRay(int v, double a, double b, double m, double nShear, double w, double rhoMax,
                           const Mat3d& rot) {
    // Counted in half turns: longitude 180 with yaw 0 gives 0, straight ahead.
    double lambda = a - 1.0 - mY / 180.0;
    // A huge yaw would keep the wrapping loops below turning for ages; bring it near the range
    // first (a no-op for every ordinary yaw).
    if (std::fabs(lambda) > 1e3) lambda = std::fmod(lambda, 2.0);
    while (lambda < -1.0) lambda += 2.0;
    while (lambda > 1.0) lambda -= 2.0;
    double phi = lambda * kPi;

    double theta = kPi / 2.0 - (0.5 - b) * kPi;
    if (theta < 0.0) {
        theta = -theta;
        phi += kPi;
    }
    if (theta > kPi) {
        phi += kPi;
        theta = 2.0 * kPi - theta;
    }

    const double d[3] = {std::sin(phi) * std::sin(theta), std::cos(theta), std::cos(phi) * std::sin(theta)};
    double dl[3];
    rot.applyRow(d, dl);

    const double l = std::sqrt(dl[0] * dl[0] + dl[1] * dl[1]);
    // atan2(l, z) / pi is the angle to the lens axis in half turns, so a ray 90 degrees off the
    // axis gets length 0.5. The test on l avoids dividing by zero on the axis itself.
    const double s = (l != 0.0) ? std::atan2(l, dl[2]) / (l * kPi) : 0.0;
    const double gx = dl[0] * s, hy = dl[1] * s;
    double* ray = mRays[v];
    ray[0] = gx + m * hy;
    ray[1] = hy + nShear * gx;
    // The radius is taken before the shears. At image aspect 1, w is 0.5 and a ray 90 degrees off
    // the axis gets radius 1.
    ray[2] = std::sqrt(gx * gx + hy * hy) / w;
    // Beyond the cut-off the polynomial can turn back and fold the ray onto valid pixels; the huge
    // factor throws such a vertex far outside the image instead.
    ray[3] = ray[2] > rhoMax ? 100001.0 : 1.0;
}

void MapPanoBase::projectToLens(int v, float fov, float p1, float p2, float p3) {
    // Example: with A, B and C zero, aspect 1, a field of view of 180 and a centred lens, e is 1;
    // a ray 90 degrees to the side has x 0.5 and lands at u = 1.
    const float e = 0.5f * mImageAspect / (fov / 360.0f);
    const double* ray = mRays[v];
    const double r = e * ray[2];
    const float sum = p1 + p2 + p3;
    const double big = (p1 * r * r * r + p2 * r * r + p3 * r + (1.0 - sum)) * e * ray[3];
    mTexture[v][0] = static_cast<float>((big * ray[0] + mCentreX) / mImageAspect + 0.5);
    mTexture[v][1] = static_cast<float>(0.5 - (big * ray[1] + mCentreY));
}

double MapPanoBase::projectInsideImage(int n) {
    projectToLens(n, mV, mA, mB, mC);
    float* t = mTexture[n];
    // The offsets must be read before -1 overwrites u and v, so a vertex outside the image still
    // returns its true distance. The negated range test also catches NaN.
    const double du = t[0] - 0.5, dv = t[1] - 0.5;
    if (!(t[0] >= 0.0f && t[0] <= 1.0f && t[1] >= 0.0f && t[1] <= 1.0f)) {
        t[0] = -1.0f;
        t[1] = -1.0f;
    }
    return du * du + dv * dv;
}

int32_t MapPanoBase::buildIndices() {
    int32_t count = 0;
    const auto seen = [this](int v) { return mTexture[v][0] > -0.9f && mGrid[v][2] > -0.9f; };
    for (int row = 0; row < kGridRows - 1; ++row) {
        for (int column = 0; column < kGridColumns - 1; ++column) {
            const int a = kGridColumns * row + column, b = a + 1, c = a + kGridColumns,
                      d = a + kGridColumns + 1;
            // The first quad has corners 0, 1, 181 and 182 and gives (0, 181, 182) and (0, 182,
            // 1); one hidden corner drops both triangles.
            if (!(seen(a) && seen(b) && seen(c) && seen(d))) continue;
            const int32_t tri[6] = {a, c, d, a, d, b};
            std::memcpy(&mIndices[count], tri, sizeof tri);
            count += 6;
        }
    }
    mIndexCount = count;
    return count;
}

float MapPanoBase::radialWeight(double d2, double e, double l) {
    double w = 1.0;
    // With l 0.7 and e 1.0, a d2 of 0.8 gives 0.5 and 0.9 gives 0. When e equals l the quotient is
    // infinite and clamps to 0, which makes a hard cut.
    if (!(d2 <= l)) w = (1.0 - (d2 - l) / (e - l)) * 1.5 - 0.5;
    return static_cast<float>(w < 0.0 ? 0.0 : (w > 1.0 ? 1.0 : w));
}

void MapPanoBase::copyMesh(float* positions, float* texcoords, int32_t* indices) const {
    if (positions) {
        for (int v = 0; v < kGridVertices; ++v) {
            positions[3 * v] = mGrid[v][0] / 180.0f - 1.0f;
            positions[3 * v + 1] = mGrid[v][1] / 90.0f - 1.0f;
            positions[3 * v + 2] = mGrid[v][2];
        }
    }
    if (texcoords) std::memcpy(texcoords, mTexture, sizeof mTexture);
    if (indices && mIndexCount > 0) std::memcpy(indices, mIndices, sizeof(int32_t) * mIndexCount);
}

}  // namespace algo
