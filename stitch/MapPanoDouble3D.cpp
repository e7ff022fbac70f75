/*
 * Projects the half of the panorama that belongs to the lens and gives it full weight, without a
 * fade. Vertices left at -1, either uncovered or beyond the image circle, are skipped by
 * buildIndices.
 */
#include "stitch/MapPanoDouble3D.h"

#include <cmath>

namespace algo {

int32_t MapPanoDouble3D::generateMesh(int32_t* indexCount) {
    mT = 0.0f;
    const double c = static_cast<double>(mS / mV) * static_cast<double>(mS / mV);
    for (int n = 0; n < kGridVertices; ++n) {
        float* t = mTexture[n];
        t[0] = -1.0f;
        t[1] = -1.0f;
        const float longitude = mGrid[n][0];
        const bool covered =
            (mLensIndex == 0) ? longitude <= 180.0f : (mLensIndex == 1 ? longitude >= 180.0f : true);
        if (!covered) continue;
        projectToLens(n, mV, mA, mB, mC);
        // Doubling puts the image edges at distance 1 from the middle; S 90 and V 100 keep radii
        // up to 0.81.
        const double du = 2.0 * t[0] - 1.0, dv = 2.0 * t[1] - 1.0;
        if (std::sqrt(dv * dv + du * du) > c) {
            t[0] = -1.0f;
            t[1] = -1.0f;
        }
        t[2] = 1.0f;
    }
    const int32_t count = buildIndices();
    if (indexCount) *indexCount = count;
    return 0;
}

}  // namespace algo
