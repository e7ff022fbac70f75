#pragma once
// The bodies of the four C functions, with the context's seam as an argument: the shared library
// passes its embedded detector, tests their own models or scripted engines. None of them lets an
// exception out. Threads and codes as in QmzApi.h.
#include <opencv2/core/mat.hpp>

#include <cstdint>

#include "tracker/QmzApi.h"
#include "tracker/TrackerContext.h"

namespace qmz {

int32_t init(void** handle, bool mode, bool async, const ContextSeam& seam);
int32_t detection(void* handle, int32_t frameIndex, const cv::Mat& image, QmzResultCallback onResult);
int32_t tracking(void* handle, const QmzRenderView& renderView, const gf::Detection::ObjectInfo* box,
                 gf::Detection::ObjectInfo* result);
void release(void* handle);

}  // namespace qmz
