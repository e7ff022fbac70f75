/*
 * Draws a frozen, blurred copy of the window and swallows most pointer input. A refresh renders
 * the widget tree into mCaptureBuffer and blurs that into mBlurBuffer; other frames just draw
 * mBlurBuffer again. The refresh runs in the middle of a normal draw, so it has to hand back the
 * framebuffer, viewport and blend state it found.
 */
#include "ui/BlurLabelBlockEvent.h"

#include <cmath>

#include "base/Log.h"
#include "gl/ProgramBase.h"
#include "render/UIPrograme.h"
#include "ui/ColorLabelBlockEvent.h"
#include "ui/UIRoot.h"

namespace Editor {

BlurLabelBlockEvent::BlurLabelBlockEvent(UIBase* parent) : UIBase(parent) {}

BlurLabelBlockEvent::~BlurLabelBlockEvent() = default;

void BlurLabelBlockEvent::drawSelf(UIPrograme& ctx) {
    UIBase* root = rootWidgetOf(this);
    const int w = static_cast<int>(std::lround(root->mRect.x1 - root->mRect.x0));
    const int h = static_cast<int>(std::lround(root->mRect.y1 - root->mRect.y0));
    if (mNeedsRefresh || w != mBlurBuffer.mWidth || h != mBlurBuffer.mHeight) {
        logInfo("BlurLabelBlockEvent refresh");
        mNeedsRefresh = false;
        const GLint previous = mCaptureBuffer.begin(w, h);
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        glViewport(0, 0, w, h);
        glClear(GL_COLOR_BUFFER_BIT);
        // Everything in the tree is captured, whatever stands above the layer included.
        setVisible(false);
        root->draw(ctx);
        setVisible(true);

        mBlurBuffer.begin(w, h);
        const GLboolean blend = glIsEnabled(GL_BLEND);
        // With blending off the blurred pixels replace what the buffer held instead of mixing with
        // it.
        glDisable(GL_BLEND);
        ctx.mGaussianProgram.draw(mCaptureBuffer.mTexture, ctx.mQuad);
        if (blend) glEnable(GL_BLEND);
        checkGlError("BlurLabelBlockEvent blur");
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    // Identity matrices keep this widget's own rectangle out of the drawing, so the picture fills
    // the window wherever the layer is laid out.
    static const Matrix4 kIdentity;
    ctx.mPlaneProgram.draw(kIdentity.data(), kIdentity.data(), mBlurBuffer.mTexture, 0, 0, ctx.mQuad);
}

bool BlurLabelBlockEvent::onDown(float, float) {
    return true;
}
bool BlurLabelBlockEvent::onUp() {
    return true;
}
bool BlurLabelBlockEvent::onMove(float, float) {
    return true;
}
bool BlurLabelBlockEvent::onFling(float, float) {
    return true;
}
bool BlurLabelBlockEvent::onClick(float) {
    return modalClick(*this);
}
bool BlurLabelBlockEvent::onScale(float, float) {
    return true;
}
bool BlurLabelBlockEvent::onGestureEnd() {
    return true;
}
bool BlurLabelBlockEvent::onCancel() {
    return true;
}
bool BlurLabelBlockEvent::onWheel(float) {
    return true;
}
// Hover, right clicks and keys are reported as not consumed, unlike the gestures above.
bool BlurLabelBlockEvent::onHover(float, float) {
    return false;
}
bool BlurLabelBlockEvent::onRightClick(float, float) {
    return false;
}
bool BlurLabelBlockEvent::onKeyDown(SDL_Scancode) {
    return false;
}

}  // namespace Editor
