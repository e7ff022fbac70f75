/*
 * Decides for each vertex whether the lens covers it, projects it, and derives a blend weight from
 * the distance to the image centre. Seam fades by longitude then adjust that weight so that
 * neighbouring lenses can overlap. Uncovered vertices keep u at -1, which removes their quads in
 * buildIndices and also steers the type 0 adjustment of the top rows.
 */
#include "stitch/MapPanoKelvo.h"

#include <cmath>

#include "stitch/MapPanoDouble.h"

namespace algo {

namespace {

// The limits are inclusive, so neighbouring lenses share the border vertices and leave no gap.
bool coveredMounted(int lens, float longitude, float latitude) {
    switch (lens) {
        case 0:
            return latitude >= 90.0f;
        case 1:
            return longitude >= 90.0f && longitude <= 270.0f;
        case 2:
            return latitude <= 90.0f;
        case 3:
            return longitude <= 90.0f || longitude >= 270.0f;
        default:
            return true;
    }
}

}  // namespace

int32_t MapPanoKelvo::generateMesh(int32_t* indexCount) {
    mS = 100.0f;
    // The lens faces the quarter nearest its yaw; the same rounding as the two-lens variant.
    const int quarter = MapPanoDouble::variantOf(mY / 90.0f);
    // Yaw 0 faces longitude 180 and yaw 90 faces 270, in line with buildRay.
    const int centre = ((quarter + 2) * 90) % 360;
    const double base = static_cast<double>(mS / mV) * static_cast<double>(mS / mV);

    for (int n = 0; n < kGridVertices; ++n) {
        float* t = mTexture[n];
        t[0] = -1.0f;
        t[1] = -1.0f;
        const float longitude = mGrid[n][0], latitude = mGrid[n][1];
        bool covered;
        if (mMount) {
            covered = coveredMounted(mLensIndex, longitude, latitude);
        } else {
            const float d = std::fabs(longitude - static_cast<float>(centre));
            // The second test handles the wrap at 360: a centre of 0 covers 0 to 100 and 260 to
            // 360.
            covered = d <= 100.0f || d >= 260.0f;
        }
        if (!covered) continue;

        double e = base;
        // The fade band grows with latitude, from nothing at the top. For type 0 the upper half
        // has a constant band and a limit raised by up to 0.05 instead; both forms agree at
        // latitude 90.
        double l = e - (latitude / 90.0) * mT / 100.0;
        if (mType == 0 && latitude < 90.0f) {
            e = e + (1.0 - latitude / 90.0) * 0.05;
            l = e - mT / 100.0;
        }
        float w = radialWeight(projectInsideImage(n), e, l);

        // Seam fades; deliberately not limited afterwards.
        if (mLensIndex == 1 && w > 0.9999f) {
            if (longitude > 90.0f && longitude < 190.0f)
                w = (longitude - 170.0f) / 20.0f;
            else if (longitude > 350.0f)
                w = 1.0f - (longitude - 350.0f) / 20.0f;
            else if (longitude < 10.0f)
                w = (10.0f - longitude) / 20.0f;
        }
        // In the upper half, lens 2 is halved at longitude 70 and reaches 0 at 80; lens 0 does the
        // same at 110 and 100.
        if (latitude < 90.0f && w > 0.0001f) {
            if (mLensIndex == 2) {
                if (longitude > 60.0f && longitude < 180.0f)
                    w *= 1.0f - (longitude - 60.0f) / 20.0f;
                else if (longitude > 180.0f && longitude < 300.0f)
                    w *= 1.0f - (300.0f - longitude) / 20.0f;
            } else if (mLensIndex == 0) {
                if (longitude < 120.0f)
                    w *= 1.0f - (120.0f - longitude) / 20.0f;
                else if (longitude > 240.0f)
                    w *= 1.0f - (longitude - 240.0f) / 20.0f;
            }
        }
        t[2] = w;
    }

    if (mType == 0) {
        for (int n = 0; n < 10 * kGridColumns; ++n) {
            // These steps back reach the upper left, upper and upper right neighbours; one hidden
            // neighbour is enough. Only the grid latitude changes, not the ray, and later
            // generations read the changed value.
            for (int back = 182; back >= 180; --back) {
                const int above = n - back;
                if (above >= 0 && mTexture[above][0] < -0.5f) {
                    mGrid[n][1] = 0.0f;
                    break;
                }
            }
        }
    }
    const int32_t count = buildIndices();
    if (indexCount) *indexCount = count;
    return 0;
}

}  // namespace algo
