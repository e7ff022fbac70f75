/*
 * Projects the whole grid at full weight, then trims it below the lowest row seen in the middle
 * column.
 */
#include "stitch/MapPanoWatermark.h"

namespace algo {

int32_t MapPanoWatermark::generateMesh(int32_t* indexCount) {
    for (int n = 0; n < kGridVertices; ++n) {
        projectToLens(n, mV, mA, mB, mC);
        float* t = mTexture[n];
        // The small tolerance keeps vertices that rounding pushes just past the image edge.
        if (!(t[0] >= -0.001f && t[0] <= 1.001f && t[1] >= -0.001f && t[1] <= 1.001f)) {
            t[0] = -1.0f;
            t[1] = -1.0f;
        }
        t[2] = 1.0f;
    }
    const int middle = kGridColumns / 2;  // column 90, longitude 180
    int lastRow = 0;
    for (int row = kGridRows - 1; row >= 0; --row) {
        if (mTexture[row * kGridColumns + middle][0] > -0.5f) {
            lastRow = row;
            break;
        }
    }
    // A u of -1 is enough for buildIndices to drop these rows.
    for (int row = lastRow + 1; row < kGridRows; ++row)
        for (int column = 0; column < kGridColumns; ++column)
            mTexture[row * kGridColumns + column][0] = -1.0f;
    const int32_t count = buildIndices();
    if (indexCount) *indexCount = count;
    return 0;
}

}  // namespace algo
