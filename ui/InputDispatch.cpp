#include "ui/InputDispatch.h"

#include "ui/InputBase.h"
#include "ui/UIBase.h"

namespace {

bool shownInTree(const Editor::UIBase* w) {
    return w->mVisible && (w->mParent == nullptr || w->mParent->isVisibleInTree());
}

}  // namespace

bool dispatchInput(Editor::UIBase* widget, int type, float x, float y, float v1, float v2) {
    if (widget == nullptr || !shownInTree(widget)) return false;
    // Index loop: a handler may add children; they are not offered this event.
    for (size_t i = widget->mChildren.size(); i-- > 0;) {
        if (i >= widget->mChildren.size()) continue;
        if (dispatchInput(widget->mChildren[i], type, x, y, v1, v2)) return true;
    }
    if (type == INPUT_HOVER) return widget->onHover(v1, v2);

    // A child's handler may have hidden this widget or an ancestor.
    if (!shownInTree(widget)) return false;
    const Editor::UIRect& r = widget->mRect;
    // Bounds included; a NaN position fails every comparison.
    if (!(x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1)) return false;

    switch (type) {
        case INPUT_DOWN:
            widget->mPressed = true;
            return widget->onDown(v1, v2);
        case INPUT_UP:
            widget->mPressed = false;
            return widget->onUp();
        case INPUT_MOVE:
            widget->mPressed = true;
            return widget->onMove(v1, v2);
        case 3:  // cancel
            return widget->onCancel();
        case INPUT_CLICK:
            return widget->onClick(v1);
        case INPUT_FLING:
            return widget->onFling(v1, v2);
        case 6:  // scale without rotation
            return widget->onScale(v1, 0);
        case INPUT_GESTURE_END:
            return widget->onGestureEnd();
        case INPUT_WHEEL:
            return widget->onWheel(v2);
        case INPUT_SCALE:
            return widget->onScale(v1, v2);
        case INPUT_RIGHT_CLICK:
            return widget->onRightClick(v1, v2);
        default:
            return false;
    }
}
