/*
 * Places the visible children left to right in one pass, with x as the running left edge in
 * pixels. Child sizes and positions are stored in points, so values are divided by UI_SCALE on the
 * way out.
 */
#include "ui/HorizontalLayout.h"

#include <algorithm>
#include <cmath>

#include "base/DeviceInfo.h"

namespace Editor {

std::vector<UIBase*> childrenByLayoutIndex(const UIBase& layout) {
    std::vector<UIBase*> sorted(layout.mChildren.begin(), layout.mChildren.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const UIBase* a, const UIBase* b) { return a->mLayoutIndex < b->mLayoutIndex; });
    return sorted;
}

int roundToInt(float v) {
    return static_cast<int>(std::lround(v));
}

void HorizontalLayout::layoutChildren() {
    const float s = UI_SCALE;
    float x = 0;
    const std::vector<UIBase*> sorted = childrenByLayoutIndex(*this);
    for (UIBase* child : sorted) {
        // A hidden child takes neither width nor a gap.
        if (!child->mVisible) continue;
        UIRect rel = child->mRelativeRect;
        // Both horizontal anchors move to the row's left edge, so mPosX alone sets the place; the
        // vertical anchors stay as they were.
        rel.x0 = 0;
        rel.x1 = 0;
        float w = 0;
        if (child->mFillWidth) {
            int others = 0;
            for (UIBase* other : mChildren) {
                if (other == child || !other->mVisible) continue;
                const int ow = other->getWidth();
                if (ow > 0) others += ow;
            }
            // In a row of 400 pixels with others adding up to 150, 250 remain; when the others
            // already overflow the row, the result is 0, not negative.
            const int avail = std::max(0, static_cast<int>((mRect.x1 - mRect.x0) - others));
            const int cw = child->getWidth();
            if (child->mKeepAspect && cw > 0) {
                // Height follows the old ratio: a 200 by 100 child given 300 pixels becomes 150
                // high, stored as 75 points at scale 2. The ratio must be read before mWidth is
                // overwritten below.
                const int hh = static_cast<int>(static_cast<float>(child->getHeight()) / cw * avail);
                child->mHeight = roundToInt(hh / s);
            } else if (!child->mKeepAspect) {
                child->mHeight = 0;
            }
            // A keepAspect child of width 0 has no ratio: it keeps the height it has.
            child->mWidth = roundToInt(avail / s);
            w = static_cast<float>(avail);
        } else {
            w = static_cast<float>(child->getWidth());
        }
        // x stays an unrounded pixel value, so the truncation to whole points here does not add up
        // along the row.
        child->mPosX = static_cast<int32_t>(x / s);
        child->setRect(rel, child->mAbsoluteRect);
        x = x + mSpace * s + w;
    }
}

}  // namespace Editor
