/*
 * Swallows pointer input by answering true from each handler that should stop it, while hover,
 * right click and keys answer false and stay unconsumed. Clicks go through modalClick, which takes
 * any UIBase, so other modal layers can share it.
 */
#include "ui/ColorLabelBlockEvent.h"

namespace Editor {

bool modalClick(UIBase& widget) {
    // mOnClick wins: when both are set, mClickCallback is not run. With neither set the click
    // still counts as consumed.
    if (widget.mOnClick) {
        widget.mOnClick();
    } else if (widget.mClickCallback) {
        widget.mClickCallback(&widget);
    }
    return true;
}

bool ColorLabelBlockEvent::onDown(float, float) {
    return true;
}
bool ColorLabelBlockEvent::onUp() {
    return true;
}
bool ColorLabelBlockEvent::onMove(float, float) {
    return true;
}
bool ColorLabelBlockEvent::onFling(float, float) {
    return true;
}
bool ColorLabelBlockEvent::onClick(float) {
    return modalClick(*this);
}
bool ColorLabelBlockEvent::onScale(float, float) {
    return true;
}
bool ColorLabelBlockEvent::onGestureEnd() {
    return true;
}
bool ColorLabelBlockEvent::onCancel() {
    return true;
}
bool ColorLabelBlockEvent::onWheel(float) {
    return true;
}
bool ColorLabelBlockEvent::onHover(float, float) {
    return false;
}
bool ColorLabelBlockEvent::onRightClick(float, float) {
    return false;
}
bool ColorLabelBlockEvent::onKeyDown(SDL_Scancode) {
    return false;
}

}  // namespace Editor
