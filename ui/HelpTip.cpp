#include "ui/HelpTip.h"

#include "base/FrameRequest.h"
#include "base/DeviceInfo.h"
#include "base/UserEvent.h"
#include "ui/UIRoot.h"

namespace Editor {

namespace {

// The drawable width of the current GL window; without one (off-screen drawing), the root's.
int drawableWidth(UIBase* any) {
    if (SDL_Window* window = SDL_GL_GetCurrentWindow()) {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        if (w > 0) return w;
    }
    UIBase* root = rootWidgetOf(any);
    return static_cast<int>(root->mRect.x1 - root->mRect.x0);
}

}  // namespace

HelpTip::HelpTip(UIBase* parent) : UIBase(parent) {
    mBackground.setRadius(2);
    mBackground.setVisible(false);
}

HelpTip::~HelpTip() = default;

void HelpTip::drawSelf(UIPrograme&) {
    const int64_t now = steadyNowNs();
    if (now - mRequestedAt >= 1001000000 || now - mVisibleSince < 500000000) {
        if (mFramesLeft > 0 && mCurrentText != mDismissedText) {
            mVisibleSince = now;
            mBackground.setVisible(true);
        }
    }
    if (mFramesLeft == 0) {
        mBackground.setVisible(false);
        mCurrentText.clear();
        mDismissedText.clear();
    }
    --mFramesLeft;
    // Frames while the tip waits out its delay under a resting pointer, and the last few that
    // hide it once the pointer has left (a steady hover keeps the count at 2).
    const bool waiting = !mBackground.mVisible && mFramesLeft >= 0 && now - mRequestedAt < 1001000000;
    if (waiting || (mFramesLeft >= 0 && mFramesLeft < 2)) requestRedraw();
}

void HelpTip::onSDLMessage(const SDL_Event& e) {
    if (e.type != ON_MOUSE_BUTTON) return;
    mDismissedText = mCurrentText;
    mBackground.setVisible(false);
}

void HelpTip::show(const std::string& text, int x, int y) {
    if (text == mCurrentText) {
        mFramesLeft = 3;
        return;
    }
    mCurrentText = text;
    mLabel.setText(text.c_str());
    const float s = UI_SCALE;
    const float w = mLabel.getWidth() + 10 * s;
    const float h = mLabel.getHeight() + 5 * s;
    const float top = y - 10 * s;
    setRect(UIRect(0, 0, 0, 0), UIRect(x, x + w, top - h, top));
    if (mRect.x1 > drawableWidth(this)) {
        // Keep the whole box inside the window: its right edge at the pointer instead.
        float left = x - w;
        if (left < 0) left = 0;
        setRect(UIRect(0, 0, 0, 0), UIRect(left, left + w, top - h, top));
    }
    mRequestedAt = steadyNowNs();
    mFramesLeft = 3;
}

}  // namespace Editor
