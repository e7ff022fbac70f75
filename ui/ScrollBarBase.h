#pragma once
// The common base of the scroll containers: the callback that hears the visible window after
// every scroll step. UI thread only.
#include <functional>

#include "ui/UIBase.h"

namespace Editor {

class ScrollBarBase : public UIBase {
public:
    ScrollBarBase();
    // Placed in `parent` at once; `absolutePoints` is multiplied by UI_SCALE.
    ScrollBarBase(UIBase* parent, const UIRect& relative, const UIRect& absolutePoints);
    ~ScrollBarBase() override;

    // (start, end) of the visible window along the scrolling axis, pixels; set through
    // SliderBase::setValueCallback.
    std::function<void(float, float)> mScrollCallback;
};

}  // namespace Editor
