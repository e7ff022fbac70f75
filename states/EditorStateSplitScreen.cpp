/*
 * Turns a choice among seven buttons into a number stored in params[0] of a split key frame, and
 * back again. The constructor wires the button group to onArrangementChosen, which rewrites the
 * key frame under the play head; onKeyFrameStart gives a new key frame the checked button's value.
 * In the other direction, drawSelf checks the button that matches the key frame found at the
 * current time. currentPlayTime and the key-frame list are therefore the shared state, and the
 * buttons only mirror them.
 */
#include "states/EditorStateSplitScreen.h"

#include "assets/EmbeddedStateLayouts.h"
#include "base/DeviceInfo.h"
#include "base/FrameRequest.h"
#include "player/PlayerPanel.h"
#include "seekbar/SeekBar.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ColorBase.h"
#include "ui/LayoutManager.h"
#include "ui/ScrollBar.h"
#include "ui/TextLabel.h"

namespace Editor {

namespace {

// Indexed by button. No value occurs twice, so the reverse search in buttonOfSplitValue has at
// most one answer.
constexpr int kSplitValues[7] = {1, 5, 2, 3, 6, 4, 7};

}  // namespace

EditorStateSplitScreen::SplitLayout::SplitLayout() {
    bind({{"addKeyFrameTip", boundMember(addKeyFrameTip)},
          {"splitScreenBG", boundMember(splitScreenBG)},
          {"splitScreenScrollBar", boundMember(splitScreenScrollBar)},
          {"uiRoot", boundMember(uiRoot)}});
}

int EditorStateSplitScreen::splitValueOfButton(int index) {
    return index >= 0 && index < 7 ? kSplitValues[index] : 1;
}

// Exact float comparison works because these small integers convert to float without rounding: 6
// gives button 4, while 2.5 gives -1.
int EditorStateSplitScreen::buttonOfSplitValue(float value) {
    for (int i = 0; i < 7; ++i) {
        if (float(kSplitValues[i]) == value) return i;
    }
    return -1;
}

EditorStateSplitScreen::EditorStateSplitScreen(UIBase* parent)
    : EditorStateEditBase(parent, KEYFRAME_SPLIT_SCREEN, "SplitOption", EDITOR_MODE_NORMAL) {
    LayoutManager::createLayout(this, mSplitLayout, embeddedLayoutSplitScreen());
    const bool camera = onCameraScreenForm();
    if (adoptSeekBar()) {
        if (camera && gSeekBar->mLayout.timerTextBack) {
            UIBase* pill = gSeekBar->mLayout.timerTextBack;
            pill->mPosY = 260;
            if (auto* colours = dynamic_cast<ColorBase*>(pill)) colours->color = {0.5f, 0.5f, 0.5f, 0.25f};
            pill->updateLayout();
        }
    }
    if (gPlayerPanel) {
        float bottom = 180;
        // Needs the layout created above. A uiRoot whose top lies 300 above this state's bottom
        // gives 150 at a UI_SCALE of 2; on the desktop form, or without uiRoot, 180 stays.
        if (!onDesktopForm() && mSplitLayout.uiRoot) bottom = (mSplitLayout.uiRoot->mRect.y1 - mRect.y0) / UI_SCALE;
        const float top = camera && gPlayerPanel->getViewAspect() > 0.9f ? -45 : 0;
        gPlayerPanel->setViewInsets(bottom, top);
    }
    mEditStartImage = 241;   // "splitscreen_add_button"
    mEditDeleteImage = 242;  // "splitscreen_delete_button"
    if (ButtonGroup* group = mSplitLayout.splitScreenBG) {
        // Checked before the handler is attached, so preselecting the first button cannot run
        // onArrangementChosen and overwrite a key frame.
        group->setCheckIndex(0, true);
        group->onItemChecked = [this](const UIBase* item, int index) { onArrangementChosen(item, index); };
    }
    mResetTipTag = "clearScreenKeyframeInfo";
    if (camera && mLayout.resetEditButton) {
        mLayout.resetEditButton->mPosY = 320;
        mLayout.resetEditButton->updateLayout();
    }
}

EditorStateSplitScreen::~EditorStateSplitScreen() = default;

void EditorStateSplitScreen::drawSelf(UIPrograme& ctx) {
    EditorStateEditBase::drawSelf(ctx);
    SplitLayout& l = mSplitLayout;
    // Hidden first on each draw, then shown again only if playback is stopped and a key frame is
    // found.
    if (l.splitScreenScrollBar) l.splitScreenScrollBar->setVisible(false);
    const bool playing = gPlayerPanel && gPlayerPanel->isPlaying();
    if (!playing && l.splitScreenScrollBar) {
        if (KeyFrame* k = findKeyFrameAt(currentPlayTime.load())) {
            l.splitScreenScrollBar->setVisible(true);
            const int button = buttonOfSplitValue(k->params[0]);
            // A stored value without a button leaves the current check alone, as does one already
            // checked.
            if (button >= 0 && l.splitScreenBG && l.splitScreenBG->getCheckIndex() != button)
                l.splitScreenBG->setCheckIndex(button, false);
        }
    }
    // Decided last, since it depends on the visibility just set; the tip thus also shows during
    // playback.
    if (l.addKeyFrameTip)
        l.addKeyFrameTip->setVisible(!(l.splitScreenScrollBar && l.splitScreenScrollBar->isVisibleInTree()));
}

void EditorStateSplitScreen::onKeyFrameStart(KeyFrameBase* k) {
    if (!k) return;
    k->wid = 0;
    // The end is derived from the start, making the key frame a fixed-length point that needs no
    // second click; stopAddKeyFrame then closes it once its value is set.
    k->t1 = k->t0 + KEYFRAME_POINT_SPAN;
    const int checked = mSplitLayout.splitScreenBG ? mSplitLayout.splitScreenBG->getCheckIndex() : 0;
    k->params[0] = float(splitValueOfButton(checked));
    gKeyFrameManager.stopAddKeyFrame();
}

void EditorStateSplitScreen::deleteKeyFrame() {
    gKeyFrameManager.deleteKeyFrameAt(-1, currentPlayTime.load(), KEYFRAME_SPLIT_SCREEN);
}

void EditorStateSplitScreen::showKeyFrameLabels(UIBase* labelLayer) {
    for (KeyFrameType type : {KEYFRAME_SENSOR_EVENT, KEYFRAME_CHANGE_SPEED, KEYFRAME_AI_TRACK, KEYFRAME_SMALL_TEMPLATE,
                              KEYFRAME_MAKE_POINT, KEYFRAME_SPLIT_SCREEN})
        showKeyFrameRanges(type, labelLayer);
}

bool EditorStateSplitScreen::hasKeyFrames() {
    return gKeyFrameManager.hasKeyFrame(-1, KEYFRAME_SPLIT_SCREEN);
}

KeyFrame* EditorStateSplitScreen::findKeyFrameAt(int64_t timeUs) {
    return keyFrameOfTypeAt(KEYFRAME_SPLIT_SCREEN, -1, timeUs);
}

void EditorStateSplitScreen::onArrangementChosen(const UIBase* item, int index) {
    if (!onDesktopForm() && item && mSplitLayout.splitScreenScrollBar) {
        ScrollBar& bar = *mSplitLayout.splitScreenScrollBar;
        const float centre = (item->mRect.x0 + item->mRect.x1) / 2;
        // Distance from the bar's half width to the button's centre, cut to a whole number: a
        // button from 300 to 400 in a bar 400 wide gives 350 - 200 = 150.
        bar.scrollBy(float(int(centre - (bar.mRect.x1 - bar.mRect.x0) / 2)));
    }
    // The snapshot is published after the write so that it carries the new value. With no key
    // frame here nothing is stored, but the checked button still supplies the value for the next
    // one placed.
    if (KeyFrame* k = findKeyFrameAt(currentPlayTime.load())) {
        k->params[0] = float(splitValueOfButton(index));
        gKeyFrameManager.publishSnapshot();
    }
    if (gPlayerPanel) gPlayerPanel->updateViews(currentPlayTime.load());
    requestRedraw();
}

}  // namespace Editor
