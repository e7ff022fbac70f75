/*
 * Passes each C call on to the flow object behind the opaque handle, so callers need no C++ type.
 * Create makes the object, release destroys it, and a null handle turns the calls between into
 * no-ops.
 */
#include "stitch/OpticalFlowApi.h"

#include <new>

#include "stitch/OpticalFlow.h"

namespace {
algo::OpticalFlow* flowOf(void* handle) {
    return static_cast<algo::OpticalFlow*>(handle);
}
}  // namespace

void* createOpticalFlow() {
    return new (std::nothrow) algo::OpticalFlow();
}

void opticalFlowPrepare(void* handle, float scale, GLuint left, GLuint right, int width, int height) {
    if (handle) flowOf(handle)->prepare(scale, left, right, width, height);
}

void opticalFlowSetValidColumns(void* handle, int first, int end) {
    if (handle) flowOf(handle)->setValidColumns(first, end);
}

GLuint opticalFlowMakeBaseDepth(void* handle) {
    return handle ? flowOf(handle)->makeBaseDepth() : 0;
}

void opticalFlowMakeFiledDepth(void* handle, int width, int height) {
    if (handle) flowOf(handle)->makeFiledDepth(width, height);
}

GLuint opticalFlowMergeFieldDepth(void* handle) {
    return handle ? flowOf(handle)->mergeFieldDepth() : 0;
}

void releaseOpticalFlow(void* handle) {
    // Deleting null does nothing, so no check is needed here.
    delete flowOf(handle);
}
