#pragma once
// Seam depth of the two-lens stitch: each lens is rendered alone into a panorama, a band around
// the seam of each rendering is copied into a strip texture, and the stitching library's GPU
// optical flow turns the two strips into the depth texture the next stitched draw samples.
// While playing, the strips are redone once every `interval` frames (field depth) and the
// expensive base depth once every 30 intervals; a paused view redoes both on every frame.
// GL thread only (the UI thread).
#include <GLES3/gl3.h>

#include <cstdint>
#include <vector>

#include "gl/FboBuffer.h"
#include "media/DecodeToStitch.h"
#include "render/PanoRenderer.h"

class OpticalFlowDepth {
public:
    // width: 2048 or 320 (the panorama the strips are cut from is width x width / 2).
    // interval: frames between field-depth passes while playing; below 0 every frame.
    OpticalFlowDepth(int width, int yuvType, int interval);
    ~OpticalFlowDepth();
    OpticalFlowDepth(const OpticalFlowDepth&) = delete;
    OpticalFlowDepth& operator=(const OpticalFlowDepth&) = delete;

    // Renders lens 1 and lens 0 alone, copies their seam bands into strips A and B and hands
    // both to the optical flow. Restores the frame buffer bound before.
    void updateStrips(const StitchVideo::DecodeToStitch* frame, GLuint depthTexture,
                      const std::vector<StitchVideo::TexMatrix>* textureMatrices);

    // The depth texture for the stitched draw of this frame, running the base and field passes
    // that are due. A skip-depth frame gets 0 and leaves the counters alone.
    GLuint depthForFrame(const StitchVideo::DecodeToStitch* frame,
                         const std::vector<StitchVideo::TexMatrix>* textureMatrices, bool paused);

    // Strip geometry: the band of rows y0 .. y0 + h - 1 without x0 columns at either end.
    int stripHeight() const { return mWidth / 2 - 2 * stripTop(); }
    int stripTop() const { return int(float(mWidth / 2) * 0.45f); }
    int stripLeft() const { return int(float(mWidth) * 0.08f); }

    void* mFlow = nullptr;
    int mWidth = 2048;
    int mInterval = 30;
    int32_t mFieldCounter = 0;
    int32_t mBaseCounter = 0;
    GLuint mStripA = 0;     // lens 1
    GLuint mStripB = 0;     // lens 0
    GLuint mBaseDepth = 0;  // owned by the flow
    PanoRenderer mRenderer;
    FboBuffer mFbo{GL_RGBA};
    // Which passes the last depthForFrame ran.
    bool mRanBase = false;
    bool mRanField = false;
};

// Stores replacement (may be null) in the slot and destroys the object held before.
void resetOpticalFlowDepth(OpticalFlowDepth** slot, OpticalFlowDepth* replacement);
