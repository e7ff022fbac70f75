/*
 * Draws a button in its state colour and turns clicks into a checked flag plus one callback. The
 * flag changes before the callback runs, so a handler such as ButtonGroup's reads the new state.
 */
#include "ui/Button.h"

#include "base/DeviceInfo.h"
#include "ui/ColorLabel.h"

namespace Editor {

Button::Button() {
    color = {0, 0, 0, 0};
    mFitContent = true;
}

Button::~Button() = default;

void Button::drawSelf(UIPrograme& ctx) {
    drawColorShape(ctx, *this, currentColor(), 0);
}

bool Button::onClick(float) {
    mChecked = !mChecked;
    if (mOnClick) {
        mOnClick();
        return true;
    }
    if (mClickCallback) {
        mClickCallback(this);
        return true;
    }
    return false;
}

bool Button::onHover(float x, float y) {
    if (!gDeviceInfo || !gDeviceInfo->hasForm(FORM_DESKTOP)) return false;
    // The edges count as inside, and a point elsewhere clears the flag; other device forms leave
    // it untouched.
    mHovered = mVisible && (!mParent || mParent->isVisibleInTree()) && x >= mRect.x0 && x <= mRect.x1 &&
               y >= mRect.y0 && y <= mRect.y1;
    return false;
}

void Button::setCheck(bool checked, bool notify) {
    if (mChecked == checked) return;
    mChecked = checked;
    if (notify && mClickCallback) mClickCallback(this);
}

}  // namespace Editor
