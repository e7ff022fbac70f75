// The four exported functions of libQMZ.Windows.so, on the models embedded in this build.
// Compiled into each shared library (not into the folder library), so a program linking both
// binds the C names to the shared library alone.
#include "tracker/QmzApi.h"

#include <utility>

#include "tracker/EmbeddedDetectorModel.h"
#include "tracker/EmbeddedTrackerModels.h"
#include "tracker/QmzCalls.h"

extern "C" {

int32_t qmzInit(void** handle, bool mode, bool async) {
    const SiameseNetworks networks{gQmzBackboneModel, size_t(gQmzBackboneModelSize), gQmzHeadModel,
                                   size_t(gQmzHeadModelSize)};
    return qmz::init(handle, mode, async,
                     modelSeam(gQmzDetectorModel, size_t(gQmzDetectorModelSize), networks));
}

int32_t qmzDetection(void* handle, int32_t frameIndex, cv::Mat image, QmzResultCallback onResult) {
    return qmz::detection(handle, frameIndex, image, std::move(onResult));
}

int32_t qmzTracking(void* handle, QmzRenderView renderView, const gf::Detection::ObjectInfo* box,
                    gf::Detection::ObjectInfo* result) {
    return qmz::tracking(handle, renderView, box, result);
}

void qmzRelease(void* handle) {
    qmz::release(handle);
}
}
