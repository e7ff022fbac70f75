#pragma once
// A pager with a tab strip: a row of pages, each one view wide, switched by tapping a tab,
// dragging or flinging; the pages slide into place and an indicator under the tabs follows the
// slide. The owner creates the pages (in mPages, children of mContents) and the tab buttons; the
// pager moves, culls and selects them. A width change keeps the current page in view. UI thread
// only; the slide runs in drawSelf.
#include <deque>

#include "ui/ButtonGroup.h"
#include "ui/ColorLabel.h"
#include "ui/LayoutBase.h"
#include "ui/UIBase.h"

namespace Editor {

class SlidingTabs : public UIBase {
public:
    explicit SlidingTabs(UIBase* parent);
    ~SlidingTabs() override;

    // The slide towards the target page, then the indicator.
    void drawSelf(UIPrograme& ctx) override;
    bool onDown(float x, float y) override;
    bool onUp() override;
    bool onMove(float dx, float dy) override;
    bool onFling(float vx, float vy) override;
    // After the base layout: on a width change the contents and the target are re-aimed at the
    // same page position, which the old pixel offsets no longer match.
    void updateLayout() override;

    // Moves the contents left by dx pixels within the first and last page and hides the pages
    // that reach less than 5 pixels into the view.
    void scrollBy(float dx);
    // The page the contents are nearest to.
    int currentPage() const;

    float mTargetOffset = 0;  // pixels: minus the width times the target page
    LayoutBase mLayout;
    UIBase* mContents = nullptr;
    ColorLabel* mSelectLabel = nullptr;
    ButtonGroup* mTabButtonGroup = nullptr;
    std::deque<UIBase> mPages;

private:
    float width() const { return mRect.x1 - mRect.x0; }
    void placeIndicator();
    float mLaidOutWidth = 0;
};

}  // namespace Editor
