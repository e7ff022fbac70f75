/*
 * Places each vertex by its angle to the lens axis instead of the polynomial model. generateMesh
 * settles the variant, the outer angle and the fade band, then walks the grid from the top row
 * down; mapVertex converts ray radius to degrees, asks radiusLaw for the image radius and sets
 * position, visibility and weight. Hidden vertices carry -1 in the third grid component, which
 * buildIndices tests.
 */
#include "stitch/MapPanoDouble.h"

#include <algorithm>
#include <cmath>

namespace algo {

int MapPanoDouble::variantOf(float h) {
    // Filtered before rounding because lround has no defined result for a value its return type
    // cannot hold.
    if (!std::isfinite(h) || std::fabs(h) > 1e6f) return -1;
    return static_cast<int>(std::lround(h));
}

bool MapPanoDouble::variantTable(int variant, float& s, float& t) {
    switch (variant) {
        case 1:
        case 2:
            s = 103.0f;
            t = 18.0f;
            return true;
        case 3:
            s = 200.0f;
            t = 0.0f;
            return true;
        case 4:
            s = 99.0f;
            t = 12.0f;
            return true;
        default:
            return false;
    }
}

double MapPanoDouble::radiusLaw(int variant, double e, const RadiusLawParams& p) {
    const double e2 = e * e, e3 = e2 * e, e4 = e3 * e, e5 = e4 * e;
    switch (variant) {
        case 0:
            // At 90 degrees this comes to about 1.931 / 2.336 = 0.827, inside the image edge.
            return (0.0002 + 0.0219 * e + 0.00001 * e2 - 0.0000004 * e3 + 0.000000008 * e4 -
                    0.00000000006 * e5) /
                   2.336;
        case 2: {
            const double l = p.lensProtected == 1 ? p.V * 0.00792 + 0.6681 : p.V * 0.0081 + 0.6681;
            return (-0.00005 + 0.0217 * e + 0.000004 * e2 + 0.0000003 * e3 + 0.000000007 * e4 -
                    0.00000000009 * e5) /
                   l;
        }
        case 3:
            return (-0.0027 + 0.024 * e - 0.00007 * e2 + 0.000003 * e3 - 0.00000002 * e4) / 2.55;
        case 4:
            return (0.005 + 0.0255 * e + 0.00004 * e2 - 0.0000006 * e3) / 2.36;
        case 5:
            return (-0.0034 + 0.0181 * e - 0.00001 * e2 + 0.0000002 * e3 - 0.0000000005 * e4) / 1.86;
        case 6:
            return (-0.0011 + 0.0234 * e - 0.00002 * e2 + 0.0000002 * e3 - 0.000000004 * e4) * 0.5;
        case 99: {
            // The record holds these coefficients times 100. From C on, the power covers the
            // coefficient as well as e: C 200 at e 3 contributes (2 * 3)^2 = 36.
            const double a = p.A / 100.0f, b = p.B / 100.0f, c = p.C / 100.0f * e, i = p.I / 100.0f * e,
                         j = p.J / 100.0f * e, k = p.K / 100.0f * e;
            return (a + b * e + c * c + i * i * i + j * j * j * j + k * k * k * k * k) / p.X;
        }
        default:
            return 0.0;
    }
}

void MapPanoDouble::mapVertex(int n, float m, float o, int variant, const RadiusLawParams& law) {
    const double* r = mRays[n];
    const double e = r[2] * 90.0;
    const double g = radiusLaw(variant, e, law);
    // Before the shears, the ray's x and y have length r[2] / 2, so dividing by r[2] leaves g / 2:
    // a g of 1 lands 0.5 from the centre.
    const double q = g / r[2];
    mTexture[n][0] = static_cast<float>(q * r[0] + mCentreX) + 0.5f;
    mTexture[n][1] = static_cast<float>(-(q * r[1] + mCentreY)) + 0.5f;
    mGrid[n][2] = 0.0f;
    double c = 1.0;
    if (e > m) {
        mGrid[n][2] = -1.0f;
        c = 0.0;
    }
    // With m 103 and o 85, an e of 94 gives 0.25 and 97 gives 0. Past m the formula is negative,
    // so the clamp yields 0 there too.
    if (e > o) c = (1.0 - (e - o) / static_cast<float>(m - o)) * 1.5 - 0.5;
    // NaN (a zero ray radius) passes through unclamped, as it comes.
    mTexture[n][2] = static_cast<float>(c < 0.0 ? 0.0 : (c > 1.0 ? 1.0 : c));
}

int32_t MapPanoDouble::generateMesh(int32_t* indexCount) {
    // Variant 99 divides by X, so a value near zero is replaced before the law reads it.
    if (std::fabs(mX) < 0.01f) mX = 2.5f;
    const int k = variantOf(mH);
    float tableS, tableT;
    // Outside editor mode the table overrides S, even one set through setParamS. Only lens 0 gets
    // a fade band; with T 0 the other lens is cut hard at S.
    if (!mEditorMode && variantTable(k, tableS, tableT)) {
        mT = 0.0f;
        mS = tableS;
        if (mLensIndex == 0) mT = tableT;
    }
    float m = mS, o = mS - mT;
    const RadiusLawParams law{mV, mA, mB, mC, mI, mJ, mK, mX, mLensProtected};
    const bool ramp = k == 2 && mLensIndex == 0 && !mMount && !mPostProcess;

    for (int n = 0; n < kGridVertices; ++n) {
        const float longitude = mGrid[n][0], latitude = mGrid[n][1];
        if (ramp) {
            // Near the top the lens-0 cut starts at 91 degrees and widens to S by latitude 75;
            // from there on the values of the last ramp row stay.
            if (latitude < 15.0f) {
                m = 91.0f;
                o = 89.0f;
            } else if (latitude < 75.0f) {
                // With S 103 and T 18, latitude 30 gives t 0.25, m 94 and o 88. Since m and o
                // carry over between vertices, the rows must be visited in ascending order.
                const float t = 1.0f - (75.0f - latitude) / 60.0f;
                m = (mS - 91.0f) * t + 91.0f;
                o = m - ((mT - 2.0f) * t + 2.0f);
            }
        }
        if (k == 3) {
            const bool drop =
                (mLensIndex == 0 && longitude > 180.0f) || (mLensIndex == 1 && longitude < 180.0f);
            if (drop) {
                // Longitude 180 stays with both lenses, so their halves meet. u and v keep their
                // former values; the -1 alone hides the vertex.
                mGrid[n][2] = -1.0f;
                mTexture[n][2] = 0.0f;
                continue;
            }
        }
        mapVertex(n, m, o, k, law);
    }
    const int32_t count = buildIndices();
    if (indexCount) *indexCount = count;
    return 0;
}

}  // namespace algo
