/*
 * Scrolls by moving one tall area behind a fixed view. Drags, the wheel, the handle and the
 * inertia step go through scrollBy, which clamps mOffset, hides rows outside the view, moves the
 * area and reports the window. onFling only sets a velocity; drawSelf spends it frame by frame and
 * requests the next frame while motion lasts. scrollBy clamps against the height set by
 * updateContentExtent, so that must run after the rows change.
 */
#include "ui/ScrollBarVertical.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/DeviceInfo.h"
#include "base/FrameRequest.h"
#include "ui/LayoutBase.h"
#include "ui/LayoutManager.h"

namespace Editor {

namespace {
constexpr unsigned kPullImage = 10;     // "camerapanel_drag_refresh"
constexpr unsigned kReleaseImage = 16;  // "camerapanel_release_refresh"
constexpr float kSpringBackPerSecond = 1000.0f;
}  // namespace

ScrollBarVertical::Content::Content(UIBase* parent) : UIBase(parent) {}

// Hidden rows do not get a fresh mRect here, so code that needs their place must use
// mAbsoluteRect, as scrollBy does.
void ScrollBarVertical::Content::updateLayout() {
    computeRect();
    for (UIBase* row : mChildren) {
        if (row->mVisible) row->updateLayout();
    }
}

ScrollBarVertical::ScrollHandle::ScrollHandle(ScrollBarVertical& owner)
    : ColorLabel(&owner, UIRect(1, 1, 0, 1), UIRect(-10, 0, 0, 0), {0.125f, 0.125f, 0.125f, 1}),
      mOwner(owner),
      mThumb(this, UIRect(0.5f, 0.5f, 0, 0), UIRect(-3, 3, 0, 0), {1, 1, 1, 1}) {
    setRadius(std::vector<float>{1, 1, 1, 1});
    // The handle occupies the owner's single callback slot; assigning another callback later stops
    // the thumb from following.
    owner.mScrollCallback = [this](float top, float bottom) {
        const float extent = mOwner.mContent.mRect.y1 - mOwner.mContent.mRect.y0;
        setVisible(false);
        if (extent > bottom - top) {
            setVisible(true);
            // Offsets count down from the top while y grows upward, hence the subtraction from 1.
            // A window of 200 to 500 in an extent of 1000 puts the thumb at y 0.5 to 0.8.
            mThumb.setRect(UIRect(0.5f, 0.5f, 1 - bottom / extent, 1 - top / extent), mThumb.mAbsoluteRect);
        }
    };
}

ScrollBarVertical::ScrollHandle::~ScrollHandle() = default;

bool ScrollBarVertical::ScrollHandle::onMove(float, float dy) {
    const float height = mOwner.mRect.y1 - mOwner.mRect.y0;
    const float extent = mOwner.mContent.mRect.y1 - mOwner.mContent.mRect.y0;
    // With a height of 300 and an extent of 1200, one pixel of drag scrolls four. The sign is
    // reversed because the thumb travels against the rows.
    if (height > 0) mOwner.scrollBy(-dy / height * extent);
    return true;
}

// The members use each other as parents, so mScrollArea must stay declared before its children,
// and mHintLabel before mHintIcon.
ScrollBarVertical::ScrollBarVertical()
    : mScrollArea(this),
      mContent(&mScrollArea),
      mHintBase(&mScrollArea),
      mHintLabel(&mHintBase, UIRect(0.5f, 0.5f, 0, 0), 0, 5, nullptr, 15, {0.5f, 0.5f, 0.5f, 1}, 10000, 1, 0),
      mHintIcon(&mHintLabel, UIRect(0, 0, 0.5f, 0.5f), -24, 0, kPullImage, 0),
      mFooter(&mScrollArea) {
    setUpMembers();
}

ScrollBarVertical::ScrollBarVertical(UIBase* parent, const UIRect& relative, const UIRect& absolutePoints)
    : ScrollBarBase(parent, relative, absolutePoints),
      mScrollArea(this),
      mContent(&mScrollArea),
      mHintBase(&mScrollArea),
      mHintLabel(&mHintBase, UIRect(0.5f, 0.5f, 0, 0), 0, 5, nullptr, 15, {0.5f, 0.5f, 0.5f, 1}, 10000, 1, 0),
      mHintIcon(&mHintLabel, UIRect(0, 0, 0.5f, 0.5f), -24, 0, kPullImage, 0),
      mFooter(&mScrollArea) {
    setUpMembers();
}

ScrollBarVertical::~ScrollBarVertical() {
    // The handle's callback points into the handle: drop it before the handle goes.
    mScrollCallback = nullptr;
    mHandle.reset();
}

void ScrollBarVertical::setUpMembers() {
    // The area starts with no height at the view's top edge; updateContentExtent extends it
    // downward.
    mScrollArea.setRect(UIRect(0, 1, 1, 1), UIRect(0, 0, 0, 0));
    mContent.setRect(UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0));
    // The hint strip sits just above the area's top, so it comes into view only when mOffset is
    // negative.
    mHintBase.setRect(UIRect(0, 1, 1, 1), UIRect(0, 0, 0, 60 * UI_SCALE));
    mFooter.setRect(UIRect(0, 1, 0, 0), UIRect(0, 0, 0, 0));
    mHintLabel.setVisible(false);
    // A smaller factor both lowers a fling's starting speed and makes it decay faster.
    if (gDeviceInfo && (gDeviceInfo->form & FORM_DESKTOP)) mInertiaFactor = 0.5f;
}

float ScrollBarVertical::inertiaMultiplier(float frameSeconds, float inertiaFactor) {
    // A frame of 0.02 s keeps 0.94 of the speed at factor 1 and 0.88 at factor 0.5.
    return std::clamp(1.0f - 3.0f * frameSeconds / inertiaFactor, 0.0f, 1.0f);
}

void ScrollBarVertical::draw(UIPrograme& ctx) {
    if (!mClipContent || !mVisible) {
        ScrollBarBase::draw(ctx);
        return;
    }
    const GLboolean wasOn = glIsEnabled(GL_SCISSOR_TEST);
    GLint before[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, before);
    // Rounded outward so that a fractional edge does not lose its last pixel row or column.
    int x0 = static_cast<int>(std::floor(mRect.x0)), y0 = static_cast<int>(std::floor(mRect.y0));
    int x1 = static_cast<int>(std::ceil(mRect.x1)), y1 = static_cast<int>(std::ceil(mRect.y1));
    // Intersects with the box already in force: 80 to 150 inside 0 to 100 leaves 80 to 100.
    if (wasOn) {
        x0 = std::max(x0, before[0]);
        y0 = std::max(y0, before[1]);
        x1 = std::min(x1, before[0] + before[2]);
        y1 = std::min(y1, before[1] + before[3]);
    }
    glEnable(GL_SCISSOR_TEST);
    // Boxes that do not overlap give a negative size, which OpenGL rejects, so it is raised to 0.
    glScissor(x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
    ScrollBarBase::draw(ctx);
    // The old box is put back even if the test was off, since the box is separate state that
    // outlives the switch.
    glScissor(before[0], before[1], before[2], before[3]);
    if (!wasOn) glDisable(GL_SCISSOR_TEST);
}

void ScrollBarVertical::initLayout(LayoutBase& binder, nlohmann::json& node) {
    UIBase::initLayout(binder, node);
    mClipContent = node.value("clipContent", false);
    // The mHandle test keeps a second initLayout from building another handle.
    if (node.value("showHandle", true) && !mHandle) {
        mHandle = std::make_unique<ScrollHandle>(*this);
        const float w = mHandle->mRect.x1 - mHandle->mRect.x0;
        // Narrows the area by the handle's width so that rows do not run under it.
        mScrollArea.setRect(mScrollArea.mRelativeRect, UIRect(0, -w, 0, 0));
    }
    for (auto& [key, value] : node.items()) {
        if (!value.is_object() || key.size() < 7 || key.find("content") == std::string::npos) continue;
        UIBase* row = LayoutManager::createWidget(&mContent, binder, value);
        if (row) binder.mWidgets.push_back(row);
        updateContentExtent();
    }
}

void ScrollBarVertical::updateContentExtent() {
    const auto& rows = mContent.mChildren;
    // Takes the last visible child as the lowest row, so rows must be added from top to bottom.
    auto last = std::find_if(rows.rbegin(), rows.rend(), [](const UIBase* row) { return row->mVisible; });
    // Without a visible row (a filter hid them all) the area is the footer alone: nothing to
    // scroll, so the handle goes too.
    const float bottom = last == rows.rend() ? 0.0f : (*last)->mAbsoluteRect.y0;
    const float footer = mFooter.mAbsoluteRect.y1 - mFooter.mAbsoluteRect.y0;
    UIRect a = mScrollArea.mAbsoluteRect;
    // The top edge stays, which preserves the scroll position. With the top at 0, a last row
    // ending at -400 and a footer of 50, the bottom becomes -450.
    a.y0 = a.y1 + bottom - footer;
    mScrollArea.setRect(mScrollArea.mRelativeRect, a);
}

void ScrollBarVertical::scrollBy(float dy) {
    const float height = mRect.y1 - mRect.y0;
    const float extent = mScrollArea.mAbsoluteRect.y1 - mScrollArea.mAbsoluteRect.y0;
    // Pull-to-refresh lets the offset go below 0 by the height of the hint strip, and no further.
    const float minimum = mPullRefreshEnabled ? -(mHintBase.mRect.y1 - mHintBase.mRect.y0) : 0.0f;
    const float maximum = std::max(extent - height, 0.0f);
    // A positive dy lowers the offset, bringing earlier rows into view.
    mOffset -= dy;
    if (minimum > mOffset) {
        mOffset = minimum;
        // Reaching either limit also ends a fling, so drawSelf stops asking for frames.
        mVelocity = 0;
    }
    if (mOffset > maximum) {
        mOffset = maximum;
        mVelocity = 0;
    }
    for (UIBase* row : mContent.mChildren) {
        // With offset 100 and height 300, a row from -50 to -120 shows because 100 < 120 and 400 >
        // 50; a row starting at -400 only touches the edge and is hidden.
        row->setVisible(mOffset < -row->mAbsoluteRect.y0 && mOffset + height > -row->mAbsoluteRect.y1);
    }
    UIRect a = mScrollArea.mAbsoluteRect;
    a.y0 = mOffset - extent;
    a.y1 = mOffset;
    mScrollArea.setRect(mScrollArea.mRelativeRect, a);
    if (mScrollCallback) mScrollCallback(mOffset, mOffset + height);
}

bool ScrollBarVertical::onDown(float, float) {
    // A press stops a coasting list but is not consumed.
    mVelocity = 0;
    return false;
}

bool ScrollBarVertical::onUp() {
    if (mRefreshArmed && mRefreshCallback) mRefreshCallback();
    return false;
}

bool ScrollBarVertical::onMove(float dx, float dy) {
    mVelocity = 0;
    // Mostly sideways moves are left unconsumed, though they too stop a fling.
    if (std::fabs(dy) > std::fabs(dx)) {
        scrollBy(dy);
        return true;
    }
    return false;
}

bool ScrollBarVertical::onFling(float vx, float vy) {
    if (std::fabs(vy) > std::fabs(vx)) mVelocity = -2.0f * vy * mInertiaFactor;
    return false;
}

bool ScrollBarVertical::onWheel(float delta) {
    mVelocity = 0;
    scrollBy(delta * 100.0f * UI_SCALE);
    return false;
}

void ScrollBarVertical::drawSelf(UIPrograme&) {
    const float dt = static_cast<float>(gFrameTimeUs) / 1000000.0f;
    if (mPullRefreshEnabled) {
        mHintLabel.setVisible(true);
        if (mPressed) {
            const float hint = mHintBase.mRect.y1 - mHintBase.mRect.y0;
            unsigned image = kPullImage;
            // scrollBy clamps at minus the strip's height, so the sum nears 0 only at full pull.
            // The one-pixel tolerance absorbs rounding: a strip of 60 arms at -59.5.
            if (std::fabs(hint + mOffset) < 1.0f) {
                mRefreshArmed = true;
                mHintLabel.setText("ios_fresh_quickly_hint");
                image = kReleaseImage;
            } else {
                mRefreshArmed = false;
                mHintLabel.setText("ios_fresh_down_hint");
            }
            if (mHintIcon.textureId != image) mHintIcon.setTexture(image);
        } else if (mOffset < 0) {
            // From -60 with 0.016 s frames the offset goes to -44, -28, -12 and then 0; min()
            // prevents overshoot.
            mOffset = std::min(mOffset + kSpringBackPerSecond * dt, 0.0f);
            mVelocity = 0;
            // A zero step moves nothing further but applies the new offset to the area, rows and
            // callback.
            scrollBy(0);
            requestRedraw();
        } else {
            mHintLabel.setVisible(false);
        }
    }
    // The decay only approaches zero, so this threshold ends the fling and its redraw requests.
    if (std::fabs(mVelocity) > 0.01f) {
        mVelocity *= inertiaMultiplier(dt, mInertiaFactor);
        scrollBy(mVelocity);
        requestRedraw();
    }
}

}  // namespace Editor
