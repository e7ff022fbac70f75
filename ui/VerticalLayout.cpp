/*
 * Stacks the visible children by walking them in layout order with a running offset that starts at
 * 0 and drops by each height. A filling child is first sized from what the other visible children
 * leave, and then placed like the rest.
 */
#include "ui/VerticalLayout.h"

#include <algorithm>

#include "base/DeviceInfo.h"
#include "ui/HorizontalLayout.h"

namespace Editor {

void VerticalLayout::layoutChildren() {
    const float s = UI_SCALE;
    float y = 0;
    const std::vector<UIBase*> sorted = childrenByLayoutIndex(*this);
    for (UIBase* child : sorted) {
        if (!child->mVisible) continue;
        UIRect rel = child->mRelativeRect;
        // Both vertical anchors sit on the parent's top edge, so positions below it are negative.
        rel.y0 = 1;
        rel.y1 = 1;
        float h = 0;
        if (child->mFillHeight) {
            int others = 0;
            for (UIBase* other : mChildren) {
                if (other == child || !other->mVisible) continue;
                const int oh = other->getHeight();
                if (oh > 0) others += oh;
            }
            const int avail = std::max(0, static_cast<int>((mRect.y1 - mRect.y0) - others));
            const int ch = child->getHeight();
            if (child->mKeepAspect && ch > 0) {
                // Scales the width with the height: a 100 by 50 child given 200 pixels of height
                // becomes 400 wide.
                const int ww = static_cast<int>(static_cast<float>(child->getWidth()) / ch * avail);
                child->mWidth = roundToInt(ww / s);
            } else if (!child->mKeepAspect) {
                child->mWidth = 0;
            }
            // A keepAspect child of height 0 has no ratio: it keeps the width it has.
            child->mHeight = roundToInt(avail / s);
            h = static_cast<float>(avail);
        } else {
            h = static_cast<float>(child->getHeight());
        }
        child->mPosY = static_cast<int32_t>(y / s);
        child->setRect(rel, child->mAbsoluteRect);
        y = y - h;
    }
}

}  // namespace Editor
