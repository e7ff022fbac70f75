/*
 * Pages by moving one wide contents widget sideways. Two offsets, both zero or negative, carry the
 * state: the left offset of mContents is where the pages are, mTargetOffset where they should come
 * to rest. Tabs and flings change only the target, while a drag moves the contents and aims the
 * target at the nearest page. Each drawSelf then closes part of the gap and places the indicator,
 * and scrollBy does all sliding, clamping and culling.
 */
#include "ui/SlidingTabs.h"

#include <algorithm>
#include <cmath>

#include "assets/EmbeddedLayouts.h"
#include "base/DeviceInfo.h"
#include "ui/Button.h"
#include "ui/LayoutManager.h"

namespace Editor {

namespace {
constexpr float kCullMargin = 5;         // pixels a page must reach into the view to stay shown
constexpr float kSlideShare = 0.08f;     // of the view width per frame, at least
constexpr float kIndicatorHalf = 12.5f;  // points
}  // namespace

SlidingTabs::SlidingTabs(UIBase* parent) : UIBase(parent) {
    mLayout.bind({{"contents", &mContents},
                  {"selectLabel", boundMember(mSelectLabel)},
                  {"tabButtonGroup", boundMember(mTabButtonGroup)}});
    LayoutManager::createLayoutCanonical(mLayout, this, embeddedLayoutSlidingTabs());
    mLaidOutWidth = width();
    if (mTabButtonGroup) {
        mTabButtonGroup->setCheckIndex(0, false);
        mTabButtonGroup->onItemChecked = [this](const UIBase*, int index) {
            // The index is checked because the owner fills mPages separately from the tab buttons.
            if (index >= 0 && index < static_cast<int>(mPages.size())) mTargetOffset = -width() * index;
        };
    }
}

SlidingTabs::~SlidingTabs() {
    // The pages are children of mContents, so they go while the contents still exist.
    mPages.clear();
}

int SlidingTabs::currentPage() const {
    const float w = width();
    if (!mContents || w <= 0) return 0;
    // With a width of 400, an offset of -610 is 1.525 pages, which rounds to page 2.
    return static_cast<int>(std::round(-mContents->mAbsoluteRect.x0 / w));
}

void SlidingTabs::updateLayout() {
    UIBase::updateLayout();
    const float w = width();
    if (w == mLaidOutWidth) return;
    const float old = mLaidOutWidth;
    mLaidOutWidth = w;
    if (!mContents || old <= 0 || w <= 0) return;
    const float scale = w / old;
    // The target snaps to a whole page while the contents only scale: going from 400 to 600
    // pixels, a target of -800 becomes -1200 and an offset of -500 becomes -750, so a slide under
    // way goes on.
    mTargetOffset = -w * std::round(-mTargetOffset / old);
    UIRect a = mContents->mAbsoluteRect;
    a.x0 = a.x1 = a.x0 * scale;
    mContents->setRect(mContents->mRelativeRect, a);
    // Moves nothing by itself, but applies the limits and the culling for the new width.
    scrollBy(0);
}

void SlidingTabs::scrollBy(float dx) {
    if (!mContents) return;
    const float w = width();
    float x = mContents->mAbsoluteRect.x0 - dx;
    // Three pages of 400 pixels give 400 - 1200 = -800, the offset that shows the last page.
    const float limit = w - (mContents->mRect.x1 - mContents->mRect.x0);
    if (x > 0) {
        x = 0;
    } else {
        x = std::max(x, limit);
    }
    UIRect a = mContents->mAbsoluteRect;
    a.x0 = a.x1 = x;
    mContents->setRect(mContents->mRelativeRect, a);
    for (UIBase& page : mPages) {
        page.setVisible(true);
        if (page.mRect.x0 > mRect.x1 - kCullMargin || page.mRect.x1 < mRect.x0 + kCullMargin)
            page.setVisible(false);
    }
}

bool SlidingTabs::onDown(float, float) {
    return false;
}

bool SlidingTabs::onUp() {
    return false;
}

bool SlidingTabs::onMove(float dx, float dy) {
    const float w = width();
    // Only a mainly horizontal drag pages, and a hidden tab strip turns paging off.
    if (!mTabButtonGroup || !mTabButtonGroup->mVisible || std::fabs(dx) <= std::fabs(dy) || w <= 0)
        return false;
    scrollBy(dx);
    const int k = currentPage();
    if (k >= 0 && k < static_cast<int>(mPages.size())) mTargetOffset = -w * k;
    return true;
}

bool SlidingTabs::onFling(float vx, float vy) {
    const float w = width();
    if (!mTabButtonGroup || !mTabButtonGroup->mVisible || std::fabs(vx) <= std::fabs(vy) || w <= 0)
        return false;
    if (std::fabs(vx) > 5) {
        const int k = currentPage();
        // Positive vx picks the page before, whereas a positive dx in onMove moves towards later
        // pages. A fling of 5 or less is taken but keeps the target.
        const int page = vx > 0 ? k - 1 : k + 1;
        if (page >= 0 && page < static_cast<int>(mPages.size())) mTargetOffset = -w * page;
    }
    return true;
}

void SlidingTabs::drawSelf(UIPrograme&) {
    if (!mContents) return;
    const float w = width();
    const float x0 = mContents->mAbsoluteRect.x0;
    const float a = std::fabs(x0 - mTargetOffset);
    if (!mPressed && a > 0.001f) {
        // A gap of up to one view closes at a constant 8% of the width, 32 pixels for a width of
        // 400; a longer one moves faster. The cap at the remaining gap prevents overshooting.
        const float step = std::min(std::max(w, a) * kSlideShare, a);
        scrollBy(x0 > mTargetOffset ? step : -step);
    }
    placeIndicator();
}

void SlidingTabs::placeIndicator() {
    if (!mTabButtonGroup || !mSelectLabel) return;
    const int n = static_cast<int>(mTabButtonGroup->mItems.size());
    const float w = width();
    const float span = (mContents->mRect.x1 - mContents->mRect.x0) - w;
    // With one tab, or contents no wider than the view, there is no slide to follow.
    if (n < 2 || span <= 0 || w <= 0) return;
    // Three tabs, width 400 and offset -500: p is 500 / 800 = 0.625, c is 0.5 and d is 1.25. The
    // indicator then sits a quarter of the way from tab 1 to tab 2.
    const float p = -mContents->mAbsoluteRect.x0 / span;
    const float c = 1.0f / static_cast<float>(n - 1);
    const float d = p / c;
    const int ia = std::max(static_cast<int>(std::floor(d)), 0);
    int ib = static_cast<int>(std::ceil(d));
    if (ib >= n) ib = n - 1;
    const float f = (p - std::floor(d) * c) / c;
    auto middle = [](const UIBase* tab) {
        return (tab->mAbsoluteRect.x0 + tab->mAbsoluteRect.x1) / 2 / UI_SCALE;
    };
    const float mid = middle(mTabButtonGroup->mItems[std::min(ia, n - 1)]) * (1 - f) +
                      middle(mTabButtonGroup->mItems[ib]) * f;
    mSelectLabel->mPosX = static_cast<int32_t>(mid - kIndicatorHalf);
    mSelectLabel->mPosY = 6;
    mSelectLabel->updateLayout();
    // The checked tab follows the target, so it changes before the slide ends. It is set without
    // notification, which would otherwise write the target again.
    mTabButtonGroup->setCheckIndex(static_cast<int>(std::round(-(mTargetOffset / w))), false);
}

}  // namespace Editor
