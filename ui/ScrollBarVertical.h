#pragma once
// A vertical scroll container for a column of rows: drags and the mouse wheel move the rows,
// flings coast with a per-frame decay paced by the frame time, rows outside the view are hidden
// (neither laid out nor drawn), an optional drag handle shows the visible share, and an optional
// pull-down strip asks the owner to refresh. Rows hang from the content's top edge with absolute
// y values of 0 or below. UI thread only; the animation runs in drawSelf.
#include <functional>
#include <memory>

#include "ui/ColorLabel.h"
#include "ui/ImageLabel.h"
#include "ui/ScrollBarBase.h"
#include "ui/TextLabel.h"

namespace Editor {

class ScrollBarVertical : public ScrollBarBase {
public:
    // The rows' parent: lays out only the rows that are visible.
    class Content : public UIBase {
    public:
        explicit Content(UIBase* parent);
        void updateLayout() override;
    };

    // The track along the owner's right edge with a white thumb over the visible share; dragging
    // it moves the window by the proportional distance.
    class ScrollHandle : public ColorLabel {
    public:
        // Installs the thumb update as the owner's scroll callback.
        explicit ScrollHandle(ScrollBarVertical& owner);
        ~ScrollHandle() override;
        bool onMove(float dx, float dy) override;

        ScrollBarVertical& mOwner;
        ColorLabel mThumb;
    };

    ScrollBarVertical();
    ScrollBarVertical(UIBase* parent, const UIRect& relative, const UIRect& absolutePoints);
    ~ScrollBarVertical() override;

    // The pull-to-refresh hint, then the inertia step.
    void drawSelf(UIPrograme& ctx) override;
    // With mClipContent, draws its rows cut to its own rectangle (the window's scissor box,
    // within any box already set), so a row partly scrolled out does not spill over its
    // neighbours.
    void draw(UIPrograme& ctx) override;
    // Base keys, "showHandle" (default true), "clipContent" (default false), then every object
    // member whose key contains "content" built as a row.
    void initLayout(LayoutBase& binder, nlohmann::json& node) override;
    bool onDown(float x, float y) override;
    bool onUp() override;
    bool onMove(float dx, float dy) override;
    bool onFling(float vx, float vy) override;
    bool onWheel(float delta) override;

    // Moves the window down by dy pixels (up for a negative dy), clamps, culls the rows, lays the
    // area out again and reports (offset, offset + height).
    void scrollBy(float dy);
    // The scrolled area's height from the last visible row and the footer; owners call it after
    // changing rows.
    void updateContentExtent();
    // The fling multiplier of one frame of `frameSeconds`, kept within [0, 1]: a frame longer
    // than a third of the inertia factor stops the fling instead of reversing it.
    static float inertiaMultiplier(float frameSeconds, float inertiaFactor);

    float mOffset = 0;    // pixels from the area's top to the view's top; negative while pulled
    float mVelocity = 0;  // pixels per frame
    float mInertiaFactor = 1.0f;
    bool mRefreshArmed = false;
    bool mPullRefreshEnabled = false;
    bool mClipContent = false;
    std::function<void()> mRefreshCallback;
    UIBase mScrollArea;
    Content mContent;
    UIBase mHintBase;
    TextLabel mHintLabel;
    ImageLabel mHintIcon;
    UIBase mFooter;
    std::unique_ptr<ScrollHandle> mHandle;

private:
    void setUpMembers();
};

}  // namespace Editor
