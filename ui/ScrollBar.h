#pragma once
// A horizontal strip that scrolls its first child (the content) sideways by drags, without
// inertia. It consumes every press, release, click, move and fling its children leave. UI
// thread only.
#include "ui/ScrollBarBase.h"

namespace Editor {

class ScrollBar : public ScrollBarBase {
public:
    ScrollBar();
    ScrollBar(UIBase* parent, const UIRect& relative, const UIRect& absolutePoints);
    ~ScrollBar() override;

    // Base keys, then "scrollAble" (default true).
    void initLayout(LayoutBase& binder, nlohmann::json& node) override;
    bool onDown(float x, float y) override;
    bool onUp() override;
    bool onMove(float dx, float dy) override;
    bool onFling(float vx, float vy) override;
    bool onClick(float clickCount) override;

    // Shifts the content left by dx pixels (right for a negative dx), kept between the content's
    // overhang and 0, and reports (offset, offset + width).
    void scrollBy(float dx);

    float mOffset = 0;  // pixels, never above 0
    bool mScrollAble = true;
};

}  // namespace Editor
