#pragma once
// The C interface of the lens mesh builders, exported by name from the program. The handle is an
// opaque pointer to one builder; every function that takes a handle does nothing (and leaves its
// outputs untouched) when it is null. Calling order: createMapPano, any setters, any number of
// generations, relesaeMapPano. No threads or locks: one handle belongs to one thread at a time.
//
// The growable arrays are the caller's std::vector objects, resized by the library, so caller and
// library share one compiler and standard library; another host uses generateMesh and
// copyMeshDataToCSharp with plain arrays instead.
#include <cstdint>
#include <vector>

#include "stitch/StitchExport.h"

// The camera-kind number of createMapPano.
enum MapPanoType : int32_t {
    kMapPanoUnknow = -1,    // any lens, radial weights only
    kMapPanoWatermark = 3,  // the watermark logo
    kMapPanoDouble = 20,    // the two-lens camera, one builder per lens
    kMapPanoDouble3D = 25,  // stereo
    // any other value: the default builder
};

extern "C" {

// Allocates the builder of the type and reads the lens's record of text (may be null). Never
// returns null: a failed initialisation is logged and the handle still works (its mesh then
// carries no meaning).
ORVEX_STITCH_API void* createMapPano(int32_t type, int32_t lensIndex, const char* text, bool mount);
// Stores 16,471 in *vertexCount, generates, stores the index count. Outputs must not be null.
ORVEX_STITCH_API void generateMesh(void* handle, int32_t reserved, int* vertexCount, int* indexCount);
// Generates; resizes positions and texcoords to 49,413 floats and indices to the index count;
// copies the mesh into them.
ORVEX_STITCH_API void refreshMeshCopyToOpenGL(void* handle, int32_t reserved, std::vector<float>* positions,
                                              std::vector<float>* texcoords, std::vector<int32_t>* indices);
// Generates; resizes texcoords to 49,413 floats and copies them; stores 181 and 91.
ORVEX_STITCH_API void mapPanoRefreshTexture(void* handle, int* width, int* height,
                                            std::vector<float>* texcoords);
// Copies the mesh as it stands, without generating. Null destinations are skipped; positions
// and texcoords need 49,413 floats, indices the index count (97,200 always suffice).
ORVEX_STITCH_API void copyMeshDataToCSharp(void* handle, float* positions, float* texcoords,
                                           int32_t* indices);
ORVEX_STITCH_API void mapPanoSetEditorMode(void* handle, bool on);
// Lens image width divided by its height.
ORVEX_STITCH_API void mapPanoSetImageAspect(void* handle, float aspect);
// 1 = a lens protector is fitted.
ORVEX_STITCH_API void mapPanoSetLensProtected(void* handle, int32_t flag);
ORVEX_STITCH_API void mapPanoSetParamS(void* handle, float s);
// Stores 1 for any non-zero value.
ORVEX_STITCH_API void mapPanoSetPostProcess(void* handle, uint8_t flag);
ORVEX_STITCH_API void relesaeMapPano(void* handle);
// "<library> build info commitid[..]time[..]branch[..]"; valid for the life of the process.
ORVEX_STITCH_API const char* getMapPanoBuildInfo();
}
