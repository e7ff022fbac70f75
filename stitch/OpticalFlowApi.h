#pragma once
// The C interface of the optical-flow seam depth, exported by name from the program. The handle
// is an opaque pointer to one algo::OpticalFlow; every function that takes one does nothing (and
// returns 0) when it is null. All of them need the calling thread's GL ES 3.0 context current,
// and every texture name is one of that context. One handle belongs to one thread; no lock.
//
// Calling order: createOpticalFlow; then per update opticalFlowPrepare followed by
// opticalFlowMakeBaseDepth or opticalFlowMakeFiledDepth; every frame opticalFlowMergeFieldDepth;
// releaseOpticalFlow at the end.
#include <GLES3/gl3.h>

#include "stitch/StitchExport.h"

extern "C" {

// A new seam-depth object with a base depth of 0; null when memory runs out.
ORVEX_STITCH_API void* createOpticalFlow();
// Flow from the left strip to the right strip (RGBA textures width x height, alpha the blend
// weight); scale sizes the pyramid, which the first call fixes.
ORVEX_STITCH_API void opticalFlowPrepare(void* handle, float scale, GLuint left, GLuint right, int width,
                                         int height);
// Only columns first .. end - 1 of the strips carry a blend weight (the rest is transparent
// black): the flow's passes skip the rest with the same result. end <= first: every column.
ORVEX_STITCH_API void opticalFlowSetValidColumns(void* handle, int first, int end);
// The base depth texture (1 x 1, R16F), rewritten from the last flow; the same name every call.
ORVEX_STITCH_API GLuint opticalFlowMakeBaseDepth(void* handle);
// Writes the field depth, made at width x height on the first call; nothing before a prepare.
ORVEX_STITCH_API void opticalFlowMakeFiledDepth(void* handle, int width, int height);
// The merged depth texture for the stitch (it alternates between two names), 0 while no field
// depth exists.
ORVEX_STITCH_API GLuint opticalFlowMergeFieldDepth(void* handle);
ORVEX_STITCH_API void releaseOpticalFlow(void* handle);
}
