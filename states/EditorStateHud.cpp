/*
 * Holds the HUD choice in three forms that must agree: the checked widgets, the flags word and the
 * parameters of one key frame. The constructor fills the widgets from the stored preferences and
 * makes sure a HUD frame exists at time 0. From then on the widgets lead: each draw copies them
 * into the frame and back into the flags word. Storing the preferences and the clean-up in the
 * destructor therefore work with what the last draw recorded.
 */
#include "states/EditorStateHud.h"

#include <cstdlib>
#include <string>

#include "assets/EmbeddedStateLayouts.h"
#include "base/DeviceInfo.h"
#include "base/Log.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "player/PlayerPanel.h"
#include "seekbar/SeekBar.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/LayoutManager.h"
#include "ui/SeekBarSimple.h"

namespace Editor {

namespace {

// The parameters of a HUD key frame, in the type's order.
constexpr int kHudType = 0;
// The parameter order differs from the button order (trajectory, mileage, speed), so a button
// index must not be used as a parameter index.
constexpr int kShowDistance = 1;
constexpr int kShowSpeed = 2;
constexpr int kShowTrajectory = 3;

// Indexed by the button's position in hudBG. All three together give 0x111, which the preferences
// hold as the decimal text "273".
constexpr int kElementBits[3] = {EditorStateHud::kTrajectory, EditorStateHud::kMileage, EditorStateHud::kSpeed};

}  // namespace

EditorStateHud::HudLayout::HudLayout() {
    bind({{"hudBG", boundMember(hudBG)},
          {"hudSelectRoot", boundMember(hudSelectRoot)},
          {"hudTypeBG", boundMember(hudTypeBG)},
          {"playControlButton", boundMember(playControlButton)},
          {"playControlRoot", boundMember(playControlRoot)},
          {"seekBarSimplePh", boundMember(seekBarSimplePh)},
          {"seekBarSimplePx", boundMember(seekBarSimplePx)}});
}

// The limit shrinks with each nearer point frame. With a tolerance of 100, point frames at 80 and
// then 30 are each taken in turn, and a later one at 50 is passed over. The comparison is strict,
// so a point exactly at the tolerance does not count.
KeyFrame* EditorStateHud::findHudKeyFrame() {
    KeyFrame* found = nullptr;
    int64_t nearest = gKeyFrameManager.mSnapTolerance;
    for (KeyFrame& kf : gKeyFrameManager.mKeyFrames) {
        if (kf.type != KEYFRAME_HUD || kf.wid != 0 || &kf == gKeyFrameManager.mEditingKeyFrame) continue;
        if (kf.point) {
            const int64_t distance = std::llabs(kf.t0);
            if (distance < nearest) {
                nearest = distance;
                found = &kf;
            }
        } else if (kf.t0 <= 0 && 0 <= kf.t1) {
            // A range leaves the limit as it was, so a later point frame within it can still
            // replace this one.
            found = &kf;
        }
    }
    return found;
}

EditorStateHud::EditorStateHud(UIBase* parent)
    : EditorStateEditBase(parent, KEYFRAME_HUD, "HudOption", EDITOR_MODE_NORMAL) {
    LayoutManager::createLayout(this, mHudLayout, embeddedLayoutHud());
    // Needed before the style group is wired below, because its handler applies this word.
    mHudFlags = onDesktopForm() ? 0 : (kTrajectory | kMileage | kSpeed);
    if (mHudLayout.playControlRoot) mHudLayout.playControlRoot->setVisible(false);
    if (mLayout.resetEditButton) mLayout.resetEditButton->setVisible(false);
    // The thin seek strip above the styles is a phone control.
    if (mHudLayout.seekBarSimplePh && mHudLayout.seekBarSimplePh->mParent && !onPhoneForm())
        mHudLayout.seekBarSimplePh->mParent->setVisible(false);

    if (Button* toggle = mHudLayout.playControlButton) {
        toggle->mOnClick = [this, toggle] {
            // The style choice and the play controls take turns: exactly one of the two roots is
            // shown after a click.
            const bool checked = toggle->isCheckedInTree();
            if (mHudLayout.hudSelectRoot) mHudLayout.hudSelectRoot->setVisible(!checked);
            if (mHudLayout.playControlRoot) mHudLayout.playControlRoot->setVisible(checked);
        };
    }
    if (ButtonGroup* types = mHudLayout.hudTypeBG) {
        // A change of style puts the element checks back from the flags word, which the last draw
        // took from those same checks.
        types->onItemChecked = [this](const UIBase*, int) { applyHudFlags(mHudFlags); };
        types->setCheckIndex(getMediaPrefInt("hud_mode", 0), true);
    }
    // Only -1 means nothing is stored. A stored 0 is a real choice of no elements and replaces the
    // default.
    const int stored = getMediaPrefInt("Hud_index", -1);
    if (stored != -1) mHudFlags = stored;
    applyHudFlags(mHudFlags);

    if (!findHudKeyFrame()) {
        if (KeyFrame* kf = gKeyFrameManager.startAddKeyFrame(0, 0, KEYFRAME_HUD)) {
            // The lookup skips a frame that is still being added, so the add is ended at once and
            // the first draw can find the frame.
            kf->t1 = kf->t0 + 1001;
            gKeyFrameManager.stopAddKeyFrame();
        }
    }

    if (onCameraScreenForm()) {
        if (SeekBarSimple* bar = mHudLayout.seekBarSimplePx) {
            bar->mTimeLabel.setVisible(true);
            bar->mDurationLabel.setVisible(true);
        }
        if (gPlayerPanel && mHudLayout.hudSelectRoot) {
            // Measured from this state's own top edge, so its position on the screen cancels out.
            const float bottom = mHudLayout.hudSelectRoot->mRect.y1 - mRect.y0;
            gPlayerPanel->setViewInsets(bottom, gPlayerPanel->getViewAspect() > 0.9f ? -87 : 0);
        }
    } else if (onPhoneForm()) {
        if (mHudLayout.playControlButton) mHudLayout.playControlButton->setVisible(false);
        if (gPlayerPanel && mHudLayout.hudSelectRoot)
            gPlayerPanel->setViewInsets((mHudLayout.hudSelectRoot->mRect.y1 - mRect.y0) / UI_SCALE, 0);
    } else {
        if (mHudLayout.playControlButton) mHudLayout.playControlButton->setVisible(false);
        if (gSeekBar) {
            // The shared seek bar moves under this state, and its layout is then worked out again
            // for the new parent.
            gSeekBar->setParent(this);
            gSeekBar->updateLayout();
            gSeekBar->refresh();
        }
        if (gPlayerPanel) gPlayerPanel->setViewInsets(180, 0);
    }

    // The frame made above is no unsaved edit.
    gKeyFrameManager.getKeyFramesOfType(KEYFRAME_HUD, mKeyFrameSnapshot);
    mEditStartImage = 0;
    pushUserEvent(ON_SCREEN_TIP, 0, nullptr);
}

EditorStateHud::~EditorStateHud() {
    if (KeyFrame* kf = findHudKeyFrame()) {
        // These values come from the last drawSelf. The style is not looked at: without an element
        // there is nothing to keep.
        if (kf->params[kShowTrajectory] == 0.0f && kf->params[kShowDistance] == 0.0f &&
            kf->params[kShowSpeed] == 0.0f) {
            logInfo("delete hud keyframe");
            gKeyFrameManager.deleteKeyFrameAt(-1, 0, KEYFRAME_HUD);
            gKeyFrameManager.save();
        }
    }
    // Other forms store the choice only through onConfirm.
    if (onDesktopForm()) storePreferences();
}

// A missing group or a position past its end reads as unchecked, so callers need no test of their
// own.
bool EditorStateHud::elementChecked(int item) const {
    const ButtonGroup* elements = mHudLayout.hudBG;
    if (!elements || item < 0 || item >= static_cast<int>(elements->mItems.size())) return false;
    return elements->mItems[static_cast<size_t>(item)]->isCheckedInTree();
}

// Clears first, since checking alone would leave earlier elements on. For example, 0x110 ends with
// items 1 and 2 checked and item 0 clear.
void EditorStateHud::applyHudFlags(int flags) {
    ButtonGroup* elements = mHudLayout.hudBG;
    if (!elements) return;
    elements->uncheckAll();
    for (int i = 0; i < 3; ++i) {
        if (flags & kElementBits[i]) elements->setCheckIndex(i, true);
    }
}

// The inverse of applyHudFlags: items 0 and 2 checked give 0x1 | 0x100 = 0x101.
int EditorStateHud::readHudFlags() const {
    int flags = 0;
    for (int i = 0; i < 3; ++i) {
        if (elementChecked(i)) flags |= kElementBits[i];
    }
    return flags;
}

void EditorStateHud::drawSelf(UIPrograme& ctx) {
    EditorStateEditBase::drawSelf(ctx);
    if (KeyFrame* kf = findHudKeyFrame()) {
        // Without a style group the type is written as -1.
        kf->params[kHudType] = mHudLayout.hudTypeBG ? static_cast<float>(mHudLayout.hudTypeBG->getCheckIndex()) : -1;
        kf->params[kShowTrajectory] = elementChecked(0) ? 1.0f : 0.0f;
        kf->params[kShowDistance] = elementChecked(1) ? 1.0f : 0.0f;
        kf->params[kShowSpeed] = elementChecked(2) ? 1.0f : 0.0f;
    }
    // Refreshed even when no frame was found, because storePreferences and the style handler read
    // it.
    mHudFlags = readHudFlags();
}

void EditorStateHud::storePreferences() {
    const int style = mHudLayout.hudTypeBG ? mHudLayout.hudTypeBG->getCheckIndex() : -1;
    gMediaPreferences.setString("hud_mode", std::to_string(style));
    gMediaPreferences.setString("Hud_index", std::to_string(mHudFlags));
}

int EditorStateHud::onConfirm() {
    storePreferences();
    return 0;
}

void EditorStateHud::onKeyFrameStart(KeyFrameBase* keyFrame) {
    // findHudKeyFrame accepts window 0 only; a frame with another window would never be picked up
    // here.
    if (keyFrame) keyFrame->wid = 0;
}

}  // namespace Editor
