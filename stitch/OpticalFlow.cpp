#include "stitch/OpticalFlow.h"

#include <algorithm>
#include <cmath>

#include "gl/GlCapabilities.h"
#include "gl/ProgramBase.h"
#include "stitch/OpticalFlowShaders.h"
#include "stitch/OpticalFlowTimer.h"

namespace algo {
namespace {

const float kNoSize[4] = {0, 0, 0, 0};

// Saves the bound frame buffer, binds the module's own and binds the saved one again at the end.
class FramebufferScope {
public:
    explicit FramebufferScope(GLuint framebuffer) {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &mSaved);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }
    ~FramebufferScope() { glBindFramebuffer(GL_FRAMEBUFFER, GLuint(mSaved)); }
    FramebufferScope(const FramebufferScope&) = delete;
    FramebufferScope& operator=(const FramebufferScope&) = delete;

private:
    GLint mSaved = 0;
};

// Saves the scissor test and box and, when on, limits every draw to the box set later; puts
// both back at the end.
class ScissorScope {
public:
    explicit ScissorScope(bool on) : mOn(on) {
        if (!mOn) return;
        mWasEnabled = glIsEnabled(GL_SCISSOR_TEST);
        glGetIntegerv(GL_SCISSOR_BOX, mBox);
        glEnable(GL_SCISSOR_TEST);
    }
    ~ScissorScope() {
        if (!mOn) return;
        glScissor(mBox[0], mBox[1], mBox[2], mBox[3]);
        if (!mWasEnabled) glDisable(GL_SCISSOR_TEST);
    }
    ScissorScope(const ScissorScope&) = delete;
    ScissorScope& operator=(const ScissorScope&) = delete;

private:
    bool mOn = false;
    GLboolean mWasEnabled = GL_FALSE;
    GLint mBox[4] = {0, 0, 0, 0};
};

// Texels past the valid columns that each level's passes still cover. Outside the strips'
// valid columns their alpha is 0, so the search writes 0 there; what the pyramid's bilinear
// steps, the gradient, the filter and the copy between levels spread past that edge stays
// within about 16 texels of it at any level (each coarser level keeps 0.9 of the spread and
// adds one texel).
constexpr int kColumnMargin = 24;

// Clears the whole texture, whatever scissor is set, so that columns no pass writes read as 0.
void clearWhole(const OpticalFlowTexture& texture) {
    const GLboolean scissored = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    attachTarget(texture);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    if (scissored) glEnable(GL_SCISSOR_TEST);
}

}  // namespace

void OpticalFlow::setValidColumns(int first, int end) {
    mValidFirst = first;
    mValidEnd = end;
}

void OpticalFlow::limitColumns(int targetWidth, int targetHeight) const {
    if (!limitsColumns()) return;
    const float scale = float(targetWidth) / float(mStripWidth);
    const int a = std::max(0, int(std::floor(float(mValidFirst) * scale)) - kColumnMargin);
    const int b = std::min(targetWidth, int(std::ceil(float(mValidEnd) * scale)) + kColumnMargin);
    glScissor(a, 0, std::max(b - a, 0), targetHeight);
}

OpticalFlow::OpticalFlow()
    : mLumaPairProgram(kOpticalFlowLumaPairShader, ""),
      mGradientPairProgram(kOpticalFlowGradientPairShader, ""),
      mCopyPairProgram(kOpticalFlowCopyPairShader, ""),
      mCopyProgram(kOpticalFlowCopyShader, ""),
      mCornerTables(gf::glCapabilities().rgba32fTarget),
      mCornerProgram(kOpticalFlowCornerShader, ""),
      mFlowUpdateProgram(kOpticalFlowUpdateShader, mCornerTables ? "#define CORNER_TABLE\n" : ""),
      mFlowFilterProgram(kOpticalFlowFilterShader, ""),
      mRowMaxProgram(kOpticalFlowRowMaxShader, ""),
      mRowMeanProgram(kOpticalFlowRowMeanShader, ""),
      mBaseDepthProgram(kOpticalFlowBaseDepthShader, ""),
      mFieldDepthProgram(kOpticalFlowFieldDepthShader, ""),
      mMergeProgram(kOpticalFlowMergeShader, "") {
    // The base depth starts at 0, so a field depth made before any base depth adds nothing.
    mBaseDepthXTexture = std::make_unique<OpticalFlowTexture>(GL_RED, 1, 1);
    const uint16_t zero = 0;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RED, GL_HALF_FLOAT, &zero);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &mFramebuffer);
}

OpticalFlow::~OpticalFlow() {
    if (mFramebuffer != 0) glDeleteFramebuffers(1, &mFramebuffer);
}

int OpticalFlow::iterationsAt(int e, int n) {
    // Compared in single precision: in double, 8 / 20 as a float lies above 0.4.
    const float f = float(e) / float(n);
    const struct {
        float threshold;
        int iterations;
    } table[] = {{0.5f, 20}, {0.4f, 15}, {0.3f, 4}, {0.2f, 2}};
    for (const auto& row : table)
        if (f > row.threshold) return row.iterations;
    return 6;
}

void OpticalFlow::prepare(float scale, GLuint left, GLuint right, int width, int height) {
    OpticalFlowTimer timer("nvg");
    timer.disable();
    checkGlError("OpticalFlow prepare start");
    FramebufferScope scope(mFramebuffer);
    mStripWidth = width;
    ScissorScope scissor(limitsColumns());
    if (!mFlowTextureLtoR || mFlowTextureLtoR->width != width || mFlowTextureLtoR->height != height) {
        mFlowTextureLtoR = std::make_unique<OpticalFlowTexture>(GL_RG, width, height);
        clearWhole(*mFlowTextureLtoR);
    }

    if (mFlowLevels.empty()) {
        int w = int(float(width) * scale);
        int h = int(float(height) * scale);
        do {
            mFlowLevels.push_back(std::make_unique<OpticalFlowPingPong>(w, h, GL_RG));
            mLevelsL.push_back(std::make_unique<OpticalFlowTexture>(GL_RGB, w, h));
            mLevelsR.push_back(std::make_unique<OpticalFlowTexture>(GL_RGB, w, h));
            if (mCornerTables) mCornersR.push_back(std::make_unique<OpticalFlowTexture>(GL_RGBA32F, w, h));
            w = int(float(w) * 0.9f + 0.5f);
            h = int(float(h) * 0.9f + 0.5f);
            if (h % 2 != 0) h -= 1;
        } while (h > 8 && w > 8 && mFlowLevels.size() < 1000);
        for (size_t i = 0; i < mFlowLevels.size(); ++i)
            for (const OpticalFlowTexture* t : {&mFlowLevels[i]->tex[0], &mFlowLevels[i]->tex[1],
                                                mLevelsL[i].get(), mLevelsR[i].get()})
                clearWhole(*t);
    }
    timer.mark(144);
    prepareGradients(left, right);
    // Every texel of a table, as the flow may reach past the valid columns' margin.
    for (size_t i = 0; i < mCornersR.size(); ++i) {
        attachTarget(*mCornersR[i]);
        glScissor(0, 0, mCornersR[i]->width, mCornersR[i]->height);
        mCornerProgram.draw(kNoSize, {mLevelsR[i]->id});
    }

    const int n = int(mFlowLevels.size());
    mFlowLevels[n - 1]->attach();
    limitColumns(mFlowLevels[n - 1]->width, mFlowLevels[n - 1]->height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    mFlowUpdateDraws = 0;
    for (int e = n - 1; e >= 0; --e) {
        OpticalFlowPingPong& pair = *mFlowLevels[e];
        limitColumns(pair.width, pair.height);
        const int iterations = iterationsAt(e, n);
        for (int i = 0; i < iterations; ++i) {
            pair.attach();
            mFlowUpdateProgram.draw(kNoSize, {mLevelsL[e]->id, mLevelsR[e]->id, pair.other().id,
                                              mCornerTables ? mCornersR[e]->id : 0});
            ++mFlowUpdateDraws;
        }
        pair.attach();
        const float finer = e > 0 ? float(mFlowLevels[e - 1]->width) : float(mFlowTextureLtoR->width);
        const float filterSize[4] = {0, 0, finer / float(pair.width), 0};
        mFlowFilterProgram.draw(filterSize, {pair.other().id});
        if (e > 0) {
            mFlowLevels[e - 1]->attach();
            limitColumns(mFlowLevels[e - 1]->width, mFlowLevels[e - 1]->height);
        } else {
            attachTarget(*mFlowTextureLtoR);
            limitColumns(mFlowTextureLtoR->width, mFlowTextureLtoR->height);
        }
        mCopyProgram.draw(kNoSize, {pair.written().id});
    }
    timer.mark(198);
    checkGlError("OpticalFlow prepare end");
}

void OpticalFlow::prepareGradients(GLuint left, GLuint right) {
    OpticalFlowTimer timer("nvgprepare");
    timer.disable();
    static const GLenum kTwo[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    static const GLenum kOne[1] = {GL_COLOR_ATTACHMENT0};
    const auto attachPair = [this](const OpticalFlowTexture& a, const OpticalFlowTexture& b) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, a.id, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, b.id, 0);
        glViewport(0, 0, a.width, a.height);
        limitColumns(a.width, a.height);
    };
    glDrawBuffers(2, kTwo);
    for (size_t i = 0; i < mLevelsL.size(); ++i) {
        // other() is the texture the next attach() targets: the left luma goes where the single
        // pass over the left strip put it, the right luma where the pass over the right one did.
        const OpticalFlowPingPong& pair = *mFlowLevels[i];
        attachPair(pair.other(), pair.written());
        if (i == 0) {
            mLumaPairProgram.draw(kNoSize, {left, right});
        } else {
            const OpticalFlowPingPong& finer = *mFlowLevels[i - 1];
            mCopyPairProgram.draw(kNoSize, {finer.other().id, finer.written().id});
        }
        const OpticalFlowTexture& levelL = *mLevelsL[i];
        attachPair(levelL, *mLevelsR[i]);
        const float size[4] = {1.0f / float(levelL.width), 1.0f / float(levelL.height), 0, 0};
        mGradientPairProgram.draw(size, {pair.other().id, pair.written().id});
    }
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, 0, 0);
    glDrawBuffers(1, kOne);
}

void OpticalFlow::ensureDepthRow() {
    if (!mDepthRow) mDepthRow = std::make_unique<OpticalFlowTexture>(GL_RED, mFlowTextureLtoR->width, 1);
}

GLuint OpticalFlow::makeBaseDepth() {
    checkGlError("OpticalFlow makeBaseDepth start");
    // Without a flow there is no width for the depth row; the base depth stays as it is.
    if (mFlowTextureLtoR) {
        FramebufferScope scope(mFramebuffer);
        ensureDepthRow();
        attachTarget(*mDepthRow);
        mRowMaxProgram.draw(kNoSize, {mFlowTextureLtoR->id});
        attachTarget(*mBaseDepthXTexture);
        mBaseDepthProgram.draw(kNoSize, {mDepthRow->id});
    }
    checkGlError("OpticalFlow makeBaseDepth end");
    return mBaseDepthXTexture->id;
}

void OpticalFlow::makeFiledDepth(int width, int height) {
    checkGlError("OpticalFlow makeFiledDepth start");
    if (mFlowTextureLtoR) {
        FramebufferScope scope(mFramebuffer);
        ensureDepthRow();
        attachTarget(*mDepthRow);
        mRowMeanProgram.draw(kNoSize, {mFlowTextureLtoR->id});
        if (!mFieldDepth) mFieldDepth = std::make_unique<OpticalFlowTexture>(GL_RED, width, height);
        attachTarget(*mFieldDepth);
        mFieldDepthProgram.draw(kNoSize, {mDepthRow->id, mBaseDepthXTexture->id});
    }
    checkGlError("OpticalFlow makeFiledDepth end");
}

GLuint OpticalFlow::mergeFieldDepth() {
    if (!mFieldDepth) return 0;
    checkGlError("mergeFieldDepth start");
    {
        FramebufferScope scope(mFramebuffer);
        if (!mMergedDepth) {
            mMergedDepth =
                std::make_unique<OpticalFlowPingPong>(mFieldDepth->width, mFieldDepth->height, GL_RED);
            mMergedDepth->attach();
            mCopyProgram.draw(kNoSize, {mFieldDepth->id});
        } else {
            mMergedDepth->attach();
            mMergeProgram.draw(kNoSize, {mMergedDepth->other().id, mFieldDepth->id});
        }
    }
    checkGlError("mergeFieldDepth end");
    return mMergedDepth->written().id;
}

}  // namespace algo
