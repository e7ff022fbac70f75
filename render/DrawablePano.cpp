/*
 * Builds the mesh of one lens by having the map library fill the base class's arrays, filtering
 * the triangles and uploading the result; the library handle lives only inside the constructor.
 */
#include "render/DrawablePano.h"

#include <algorithm>

#include "base/Log.h"
#include "stitch/MapPanoApi.h"
#include "stitch/ParamSource.h"

// Read once per construction, so a change affects only meshes built afterwards.
int gLensProtected = 0;

namespace gf {

DrawablePano::DrawablePano(int /*meshType*/, int /*reserved*/, int lensIndex, bool mountFlag,
                           bool postProcess) {
    // Fetched when still empty and then shared by later meshes.
    if (gStitchParamText.empty()) gStitchParamText = getParamFromDevice();
    void* handle = createMapPano(kMapPanoDouble, lensIndex, gStitchParamText.c_str(), mountFlag);
    // Both settings go in before the mesh is copied out of the handle.
    mapPanoSetPostProcess(handle, postProcess ? 1 : 0);
    mapPanoSetLensProtected(handle, gLensProtected);
    std::vector<int32_t> indices;
    refreshMeshCopyToOpenGL(handle, 0, &mPositions, &mTexcoords, &indices);
    relesaeMapPano(handle);

    // A triangle naming a vertex the arrays do not hold would make GL read past the buffers.
    const size_t vertexCount = std::min(mPositions.size(), mTexcoords.size()) / 3;
    mIndices.reserve(indices.size());
    size_t dropped = 0;
    // Stops before an incomplete last group: 8 indices give two triangles and leave two indices
    // over, which the log condition below also reports.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const int a = indices[i], b = indices[i + 1], c = indices[i + 2];
        // Negative values are ruled out before the casts, which would turn them into huge numbers.
        // With 300 position floats and 297 texture floats the limit is 99 vertices.
        if (a < 0 || b < 0 || c < 0 || size_t(a) >= vertexCount || size_t(b) >= vertexCount ||
            size_t(c) >= vertexCount) {
            ++dropped;
            continue;
        }
        mIndices.insert(mIndices.end(), {uint32_t(a), uint32_t(b), uint32_t(c)});
    }
    if (dropped > 0 || indices.size() % 3 != 0)
        logError("DrawablePano lens %d: dropped %zu triangles outside the %zu vertices", lensIndex, dropped,
                 vertexCount);
    initVAO(3, 3);
}

}  // namespace gf
