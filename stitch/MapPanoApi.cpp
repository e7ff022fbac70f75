/*
 * Exports the lens mesh builders as C functions around an opaque handle. makeBuilder picks the
 * concrete class once, at creation; afterwards the wrappers cast the handle back to the base
 * class, so none of them depends on the camera type. The generating calls rebuild the mesh inside
 * the builder before copying anything out, while copyMeshDataToCSharp hands over whatever the last
 * generation left there.
 */
#include "stitch/MapPanoApi.h"

#include <cstddef>

#include "BuildInfo.h"
#include "base/Log.h"
#include "stitch/MapPanoDouble.h"
#include "stitch/MapPanoDouble3D.h"
#include "stitch/MapPanoKelvo.h"
#include "stitch/MapPanoUnknow.h"
#include "stitch/MapPanoWatermark.h"

#ifndef ORVEX_STITCH_BUILD_TIME
#define ORVEX_STITCH_BUILD_TIME ORVEX_BUILD_TIME
#endif

namespace {

// The cast is unchecked: the handle must be one that createMapPano returned, which is exactly a
// MapPanoBase pointer.
algo::MapPanoBase* builder(void* handle) {
    return static_cast<algo::MapPanoBase*>(handle);
}

algo::MapPanoBase* makeBuilder(int32_t type) {
    switch (type) {
        case kMapPanoDouble:
            return new algo::MapPanoDouble;
        case kMapPanoWatermark:
            return new algo::MapPanoWatermark;
        case kMapPanoDouble3D:
            return new algo::MapPanoDouble3D;
        case kMapPanoUnknow:
            return new algo::MapPanoUnknow;
        default:
            return new algo::MapPanoKelvo;
    }
}

}  // namespace

extern "C" {

void* createMapPano(int32_t type, int32_t lensIndex, const char* text, bool mount) {
    algo::MapPanoBase* b = makeBuilder(type);
    const int32_t result = b->init(type, lensIndex, text, mount);
    // init fails before it fills the grid and the rays, so those stay zeroed. The object is
    // returned all the same and the caller still has to release it.
    if (result != 0) logError("GenerateMesh failed ret[%d]", result);
    return b;
}

void generateMesh(void* handle, int32_t, int* vertexCount, int* indexCount) {
    algo::MapPanoBase* b = builder(handle);
    if (!b) return;
    *vertexCount = algo::kGridVertices;
    int32_t count = 0;
    b->generateMesh(&count);
    *indexCount = count;
}

void refreshMeshCopyToOpenGL(void* handle, int32_t, std::vector<float>* positions,
                             std::vector<float>* texcoords, std::vector<int32_t>* indices) {
    algo::MapPanoBase* b = builder(handle);
    if (!b) return;
    int32_t count = 0;
    b->generateMesh(&count);
    // Generation has to come first because its count sizes indices; the other two arrays have a
    // fixed size whatever the lens sees.
    positions->resize(algo::kGridFloats);
    texcoords->resize(algo::kGridFloats);
    indices->resize(static_cast<size_t>(count));
    b->copyMesh(positions->data(), texcoords->data(), indices->data());
}

void mapPanoRefreshTexture(void* handle, int* width, int* height, std::vector<float>* texcoords) {
    algo::MapPanoBase* b = builder(handle);
    if (!b) return;
    int32_t count = 0;
    b->generateMesh(&count);
    texcoords->resize(algo::kGridFloats);
    // Only texture coordinates leave here. The regenerated indices stay in the builder, so a
    // change in which quads are seen does not reach the caller.
    b->copyMesh(nullptr, texcoords->data(), nullptr);
    *width = algo::kGridColumns;
    *height = algo::kGridRows;
}

void copyMeshDataToCSharp(void* handle, float* positions, float* texcoords, int32_t* indices) {
    if (algo::MapPanoBase* b = builder(handle)) b->copyMesh(positions, texcoords, indices);
}

void mapPanoSetEditorMode(void* handle, bool on) {
    if (algo::MapPanoBase* b = builder(handle)) b->setEditorMode(on);
}

void mapPanoSetImageAspect(void* handle, float aspect) {
    if (algo::MapPanoBase* b = builder(handle)) b->setImageAspect(aspect);
}

void mapPanoSetLensProtected(void* handle, int32_t flag) {
    if (algo::MapPanoBase* b = builder(handle)) b->setLensProtected(flag);
}

void mapPanoSetParamS(void* handle, float s) {
    if (algo::MapPanoBase* b = builder(handle)) b->setParamS(s);
}

void mapPanoSetPostProcess(void* handle, uint8_t flag) {
    if (algo::MapPanoBase* b = builder(handle)) b->setPostProcess(flag);
}

void relesaeMapPano(void* handle) {
    // Deleting null does nothing, and the virtual destructor lets the base pointer free the
    // derived object.
    delete builder(handle);
}

const char* getMapPanoBuildInfo() {
    return "orvex_stitch build info commitid[" ORVEX_GIT_COMMIT "]time[" ORVEX_STITCH_BUILD_TIME
           "]branch[" ORVEX_GIT_BRANCH "]";
}
}
