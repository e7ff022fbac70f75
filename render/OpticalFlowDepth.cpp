#include "render/OpticalFlowDepth.h"

#include "gl/ProgramBase.h"
#include "stitch/OpticalFlowApi.h"

OpticalFlowDepth::OpticalFlowDepth(int width, int yuvType, int interval)
    : mWidth(width), mInterval(interval), mRenderer(yuvType, true, true) {
    mFbo.mWrapS = GL_REPEAT;
    mFbo.mWrapT = GL_CLAMP_TO_EDGE;
    const GLint previous = mFbo.begin(mWidth, mWidth / 2);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    checkGlError("FboBuffer glGenFramebuffers");
    mFlow = createOpticalFlow();
    // Only the strips' middle columns are drawn (see updateStrips): the flow runs over those.
    opticalFlowSetValidColumns(mFlow, stripLeft(), mWidth - stripLeft());
}

OpticalFlowDepth::~OpticalFlowDepth() {
    if (mStripA != 0) glDeleteTextures(1, &mStripA);
    if (mStripB != 0) glDeleteTextures(1, &mStripB);
    releaseOpticalFlow(mFlow);
}

void OpticalFlowDepth::updateStrips(const StitchVideo::DecodeToStitch* frame, GLuint depthTexture,
                                    const std::vector<StitchVideo::TexMatrix>* textureMatrices) {
    const int height = mWidth / 2, y0 = stripTop(), h = stripHeight(), x0 = stripLeft();
    // The columns left of x0 and right of the width less x0 are never drawn: transparent black,
    // so the flow finds nothing there.
    std::vector<uint8_t> black;
    for (GLuint* strip : {&mStripA, &mStripB}) {
        if (*strip != 0) continue;
        black.resize(size_t(mWidth) * size_t(h) * 4, 0);
        glGenTextures(1, strip);
        glBindTexture(GL_TEXTURE_2D, *strip);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, mWidth, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, black.data());
    }
    const GLint previous = mFbo.begin(mWidth, height);
    glViewport(0, 0, mWidth, height);
    // Only the seam band is copied: the passes draw nothing else. The pixels inside the scissor are
    // the ones the whole panorama would have there; the rest of the frame, about nine tenths of
    // each pass's work, was thrown away.
    const GLboolean scissored = glIsEnabled(GL_SCISSOR_TEST);
    GLint scissorBox[4];
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, mWidth - 2 * x0, h);
    const struct {
        int mask;
        GLuint strip;
    } passes[2] = {{0x10, mStripA}, {0x01, mStripB}};
    for (const auto& pass : passes) {
        mRenderer.draw(pass.mask, frame, depthTexture, textureMatrices);
        glBindTexture(GL_TEXTURE_2D, pass.strip);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x0, 0, x0, y0, mWidth - 2 * x0, h);
    }
    glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    if (!scissored) glDisable(GL_SCISSOR_TEST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    opticalFlowPrepare(mFlow, 1.0f, mStripA, mStripB, mWidth, h);
}

GLuint OpticalFlowDepth::depthForFrame(const StitchVideo::DecodeToStitch* frame,
                                       const std::vector<StitchVideo::TexMatrix>* textureMatrices,
                                       bool paused) {
    mRanBase = mRanField = false;
    if (frame == nullptr || frame->skipDepth) return 0;
    // The counters only grow; a long session wraps them, which merely moves the next pass.
    const int64_t baseEvery = int64_t(mInterval) * 30;
    if (paused || (baseEvery != 0 && mBaseCounter % baseEvery == 0)) {
        updateStrips(frame, 0, textureMatrices);
        mBaseDepth = opticalFlowMakeBaseDepth(mFlow);
        mRanBase = true;
    }
    ++mBaseCounter;
    if (paused || mInterval < 0 || (mInterval != 0 && mFieldCounter % mInterval == 0)) {
        updateStrips(frame, mBaseDepth, textureMatrices);
        opticalFlowMakeFiledDepth(mFlow, 256, 128);
        mRanField = true;
    }
    ++mFieldCounter;
    return opticalFlowMergeFieldDepth(mFlow);
}

void resetOpticalFlowDepth(OpticalFlowDepth** slot, OpticalFlowDepth* replacement) {
    if (slot == nullptr) return;
    OpticalFlowDepth* previous = *slot;
    *slot = replacement;
    delete previous;
}
