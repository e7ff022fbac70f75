/*
 * Projects every vertex, hides those outside the image and fades the rest by radius, without
 * coverage limits or seams.
 */
#include "stitch/MapPanoUnknow.h"

namespace algo {

int32_t MapPanoUnknow::generateMesh(int32_t* indexCount) {
    const double e = static_cast<double>(mS / mV) * static_cast<double>(mS / mV);
    for (int n = 0; n < kGridVertices; ++n) {
        float* t = mTexture[n];
        t[0] = -1.0f;
        t[1] = -1.0f;
        // The fade band is empty at the top and widens with latitude.
        const double l = e - (mGrid[n][1] / 90.0) * mT / 100.0;
        t[2] = radialWeight(projectInsideImage(n), e, l);
    }
    const int32_t count = buildIndices();
    if (indexCount) *indexCount = count;
    return 0;
}

}  // namespace algo
