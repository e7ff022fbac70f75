/*
 * Turns a press on one of two handles into a drag mode and later pointer times into a new start or
 * end for the range. startDrag registers the button with the seek bar and must come before moveTo,
 * which refuses to act without a mode. Which button shows its handles is settled by an event that
 * each receiving button compares with itself.
 */
#include "seekbar/KeyFrameRangeButton.h"

#include <algorithm>

#include "base/DeviceInfo.h"
#include "base/UserEvent.h"
#include "seekbar/KeyFrameLabelBase.h"
#include "seekbar/SeekBar.h"
#include "seekbar/TimelineHost.h"
#include "seekbar/TimelineUtil.h"
#include "timeline/KeyFrameManager.h"

namespace Editor {

KeyFrameRangeButton::KeyFrameRangeButton(UIBase* label, KeyFrameBase* range)
    : UIBase(label),
      mContainer(this),
      mFrame(&mContainer, UIRect(0, 1, 0, 1), UIRect(), {1, 1, 1, 1}),
      mLeftHandle(&mContainer, UIRect(0, 0, 0.5f, 0.5f), 0, 0, timelineImage("seekbar_range_left_button"), 0),
      mRightHandle(&mContainer, UIRect(1, 1, 0.5f, 0.5f), 0, 0, timelineImage("seekbar_range_right_button"),
                   0),
      mKeyFrame(range) {
    const float s = UI_SCALE;
    mFrame.outLine = onCameraScreen() ? 8 : 4;
    // Each handle sits just outside its edge of the range.
    mLeftHandle.mPosX = static_cast<int>(s - static_cast<float>(mLeftHandle.getWidth()) / s);
    mRightHandle.mPosX = static_cast<int>(static_cast<float>(mRightHandle.getWidth()) / s - s);
    mLeftHandle.mOnDown = [this] { startDrag(1); };
    mRightHandle.mOnDown = [this] { startDrag(2); };
    mContainer.setVisible(false);
    setRect(UIRect(0, 1, 0, 1), UIRect());
}

KeyFrameRangeButton::~KeyFrameRangeButton() {
    // A reload or a delete may take the label away in the middle of a drag.
    if (gSeekBar && gSeekBar->mSelectedRangeButton == this) gSeekBar->mSelectedRangeButton = nullptr;
}

void KeyFrameRangeButton::startDrag(int mode) {
    if (gSeekBar) gSeekBar->mSelectedRangeButton = this;
    mDragMode = mode;
}

bool KeyFrameRangeButton::onDown(float, float) {
    return true;
}

bool KeyFrameRangeButton::onClick(float) {
    if (gKeyFrameManager.mEditingKeyFrame) return false;
    const int64_t now = currentPlayTime.load();
    if (now < mKeyFrame->t0 || now > mKeyFrame->t1) {
        const float w = (mRect.x1 - mRect.x0) / UI_SCALE;
        const int64_t t0 = mKeyFrame->t0;
        const int64_t t1 = mKeyFrame->t1;
        // A range under 60 units wide is entered at its middle, a wider one 30 units in from its
        // start: 10 s over 300 units gives t0 + 1 s. The width test also keeps a zero width out of
        // the division.
        const int64_t target = w < 60 ? (t0 + t1) / 2 : t0 + static_cast<int64_t>((t1 - t0) / w * 30);
        TimelineHost::current().requestSeek(target);
    }
    pushUserEvent(ON_RANGE_BUTTON_SELECTED, 0, this);
    return true;
}

void KeyFrameRangeButton::onSDLMessage(const SDL_Event& e) {
    if (e.type != ON_RANGE_BUTTON_SELECTED) return;
    // A selection of another button, or the null one the seek bar posts on a press, hides these
    // handles.
    bool shown = e.user.data1 == this;
    if (mKeyFrame == gKeyFrameManager.mEditingKeyFrame) shown = false;
    mContainer.setVisible(shown);
    if (shown && mParent && mParent->isVisibleInTree()) mParent->bringToFront();
}

bool KeyFrameRangeButton::moveTo(int64_t t) {
    if (mDragMode != 1 && mDragMode != 2) return false;
    KeyFrameBase& range = *mKeyFrame;
    // Neighbours are tested against the edge that stays still. Dragging the left edge to 1000 with
    // t1 = 9000 and a neighbour at 2000 to 3000 first gives 1999, then 3001, because the
    // neighbour's end still lies in between.
    for (const KeyFrame& b : gKeyFrameManager.mKeyFrames) {
        if (!isBlockingKeyFrame(range, b)) continue;
        if (mDragMode == 1) {
            const int64_t a = strictlyBetween(b.t0, range.t1, t) ? b.t0 - 1 : t;
            t = strictlyBetween(b.t1, range.t1, a) ? b.t1 + 1 : a;
        } else {
            if (strictlyBetween(b.t0, range.t0, t)) t = b.t0 - 1;
            if (strictlyBetween(b.t1, range.t0, t)) t = b.t1 + 1;
        }
    }
    if (mDragMode == 1) {
        range.t0 = t;
        // The dragged edge gives way to the minimum span, never the fixed one.
        if (range.t0 + KEYFRAME_POINT_SPAN > range.t1) range.t0 = range.t1 - KEYFRAME_POINT_SPAN;
    } else {
        range.t1 = t;
        if (range.t1 < range.t0 + KEYFRAME_POINT_SPAN) range.t1 = range.t0 + KEYFRAME_POINT_SPAN;
    }
    gKeyFrameManager.publishSnapshot();
    return true;
}

}  // namespace Editor
