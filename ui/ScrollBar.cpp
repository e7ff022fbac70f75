/*
 * Slides the first child by a pixel offset that scrollBy clamps, writes to the child's position
 * and reports to the callback. Only a drag changes the offset, and only while mScrollAble is set.
 */
#include "ui/ScrollBar.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/DeviceInfo.h"

namespace Editor {

ScrollBar::ScrollBar() = default;

ScrollBar::ScrollBar(UIBase* parent, const UIRect& relative, const UIRect& absolutePoints)
    : ScrollBarBase(parent, relative, absolutePoints) {}

ScrollBar::~ScrollBar() = default;

void ScrollBar::initLayout(LayoutBase& binder, nlohmann::json& node) {
    UIBase::initLayout(binder, node);
    mScrollAble = node.value("scrollAble", true);
}

bool ScrollBar::onDown(float, float) {
    return true;
}

bool ScrollBar::onUp() {
    return true;
}

bool ScrollBar::onMove(float dx, float) {
    if (mScrollAble) scrollBy(dx);
    return true;
}

bool ScrollBar::onFling(float, float) {
    return true;
}

bool ScrollBar::onClick(float) {
    return true;
}

void ScrollBar::scrollBy(float dx) {
    // Without a child there is nothing to move, and the callback is not called.
    if (mChildren.empty()) return;
    UIBase* content = mChildren.front();
    const float width = mRect.x1 - mRect.x0;
    // Content 500 wide in a strip of 300 may move to -200; narrower content is held at 0.
    const float minimum = -std::max(static_cast<float>(content->getWidth()) - width, 0.0f);
    mOffset -= dx;
    if (mOffset < minimum) mOffset = minimum;
    if (mOffset > 0) mOffset = 0;
    // The offset is in pixels and mPosX in unscaled units, hence the division.
    content->mPosX = static_cast<int32_t>(mOffset / UI_SCALE);
    content->updateLayout();
    if (mScrollCallback) mScrollCallback(mOffset, mOffset + width);
}

}  // namespace Editor
