/*
 * Edits one key frame, the clip-wide stabilisation one of the current window: a mode button writes
 * params[0], a speed button params[1]. Either path then publishes a key frame snapshot if the
 * frame could be had, pushes ON_VIEW_CHANGED and asks for a redraw. The key frame is the source of
 * truth for the widgets: drawSelf reads it back on each draw and sets the highlights, the checked
 * button and the tip from it, so a change made elsewhere shows up too. Widgets bound by the layout
 * can be null and are tested before use.
 */
#include "states/EditorStateStabilization.h"

#include <cmath>
#include <cstdlib>

#include "assets/EmbeddedStateLayouts.h"
#include "base/CommandLine.h"
#include "base/FrameRequest.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "panels/MenuBase.h"
#include "panels/PanelsHost.h"
#include "player/PlayerPanel.h"
#include "seekbar/SeekBar.h"
#include "states/ClipKeyFrame.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ColorLabel.h"
#include "ui/ColorLabelBlockEvent.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"
#include "ui/ScrollBar.h"
#include "ui/TextLabel.h"

namespace Editor {

// The index is the button, the value is what goes into params[0]. Button 4, for example, stores
// 11, which is mode 1 with sub-mode 1. kModeTipTags runs in the same order, so the two must be
// changed together.
const int gStabModeAxes[6] = {3, 1, 2, 0, 11, 12};

namespace {

constexpr const char* kModeTipTags[6] = {"ThreeStaTip",    "OneSideStaTip",   "TwoSideStaTip",
                                         "CloseStaTip",    "OneFollowStaTip", "TwoFollowStaTip"};
// Slow, medium, fast. kSpeedImages and the speeds array in drawSelf use the same order, because
// the index from followSpeedOfLerp picks from all of them.
constexpr float kSpeedLerps[3] = {0.1f, 0.3f, 0.5f};
constexpr unsigned kSpeedImages[3] = {254 /* "stabilization_flow_speed_slow" */,
                                      253 /* "stabilization_flow_speed_medium" */,
                                      252 /* "stabilization_flow_speed_fast" */};
const std::vector<float> kWhite{1, 1, 1, 1};
const std::vector<float> kYellow{1, 0.797f, 0, 1};

}  // namespace

KeyFrame* findClipStabKeyFrame(int window) {
    return findClipKeyFrame(KEYFRAME_STABILIZATION, window);
}

// An existing key frame comes back untouched; the defaults go only into a frame made here. With
// followLerp false, params[1] stays as clipKeyFrame left it.
KeyFrame* clipStabKeyFrame(int window, bool followLerp) {
    if (KeyFrame* k = findClipStabKeyFrame(window)) return k;
    KeyFrame* k = clipKeyFrame(KEYFRAME_STABILIZATION, window);
    if (!k) return nullptr;
    k->params[0] = 3;
    if (followLerp) k->params[1] = 0.3f;
    return k;
}

int stabChoiceOfAxis(float axis) {
    for (int i = 0; i < 6; ++i) {
        // An exact comparison works because small whole numbers have exact float forms and
        // chooseMode stores them from this same table.
        if (float(gStabModeAxes[i]) == axis) return i;
    }
    return -1;
}

int followSpeedOfLerp(float lerp) {
    for (int i = 0; i < 3; ++i) {
        // The speeds lie 0.2 apart, so at most one can match: 0.3004 gives 1, while 0.25 gives -1.
        if (std::fabs(lerp - kSpeedLerps[i]) <= 0.001f) return i;
    }
    return -1;
}

EditorStateStabilization::StabLayout::StabLayout() {
    bind({{"coverButtom", boundMember(coverButtom)},
          {"coverTop", boundMember(coverTop)},
          {"followSpeedButton", boundMember(followSpeedButton)},
          {"followSpeedButtonBack", boundMember(followSpeedButtonBack)},
          {"followSpeedFastButton", boundMember(followSpeedFastButton)},
          {"followSpeedMediumButton", boundMember(followSpeedMediumButton)},
          {"followSpeedPanel", boundMember(followSpeedPanel)},
          {"followSpeedPanelBack", boundMember(followSpeedPanelBack)},
          {"followSpeedSlowButton", boundMember(followSpeedSlowButton)},
          {"menuBackground", boundMember(menuBackground)},
          {"moreButtonTib", boundMember(moreButtonTib)},
          {"scrollBar", boundMember(scrollBar)},
          {"stabBG", boundMember(stabBG)}});
}

EditorStateStabilization::EditorStateStabilization(UIBase* parent)
    : EditorStateEditBase(parent, KEYFRAME_STABILIZATION, "StabilizationInfo", EDITOR_MODE_NORMAL) {
    LayoutManager::createLayout(this, mStabLayout, embeddedLayoutStabilization());
    mModeTipTags.assign(std::begin(kModeTipTags), std::end(kModeTipTags));
    const bool desktop = onDesktopForm(), camera = onCameraScreenForm();
    UIBase* bar = mLayout.stateBarBack ? mLayout.stateBarBack : this;
    // Only the remaining form depends on the menu position: a menu_pos of 80 gives -(80 + 66) =
    // -146.
    const int posY = camera ? -108 : desktop ? -90 : -(gCommandLine.getInt("menu_pos") + 66);
    const int size = camera ? 24 : 14;
    const int wrap = camera ? 432 : 325;
    mModeTipLabel = std::make_unique<TextLabel>(bar, UIRect(0.5f, 0.5f, 1, 1), 0, posY, "ThreeStaTip", size, kWhite,
                                                wrap, 0, 0.0f);
    mPanTipLabel = std::make_unique<TextLabel>(bar, UIRect(0.5f, 0.5f, 1, 1), 0, posY, "CameraPansTip", size, kWhite,
                                               wrap, 0, 0.0f);

    // The switch to the make-point mode is only pushed as an event. Construction still runs to its
    // end, so the object is complete until that event is handled.
    if (!canEnterStabilization()) {
        if (panelsHost().showToast) panelsHost().showToast("GimbalquickTip");
        pushUserEvent(ON_SWITCH_EDITOR_MODE, KEYFRAME_MAKE_POINT, nullptr);
    }
    if (mStabLayout.coverTop) mStabLayout.coverTop->sendToBack();
    if (mStabLayout.coverButtom) mStabLayout.coverButtom->sendToBack();
    mEditStartImage = 0;
    mEditDeleteImage = 0;
    // The seek bar is a shared widget that moves under this state here, so its layout has to be
    // worked out again for the new parent.
    if (!camera && gSeekBar) {
        gSeekBar->setParent(this);
        gSeekBar->updateLayout();
        gSeekBar->refresh();
        if (desktop && gPlayerPanel) gPlayerPanel->setViewInsets(180, 0);
    }
    // Must follow the creation of both tip labels: they sit at the same position, and this call
    // hides the pan tip so that they do not overlap.
    showSpeedPanel(false);
    StabLayout& l = mStabLayout;
    if (l.stabBG) l.stabBG->onItemChecked = [this](const UIBase*, int index) { chooseMode(index); };
    if (l.followSpeedButtonBack) l.followSpeedButtonBack->mOnClick = [this] { showSpeedPanel(true); };
    if (l.followSpeedPanelBack) l.followSpeedPanelBack->mOnClick = [this] { showSpeedPanel(false); };
    if (l.followSpeedSlowButton) l.followSpeedSlowButton->mOnClick = [this] { chooseSpeed(kSpeedLerps[0]); };
    if (l.followSpeedMediumButton) l.followSpeedMediumButton->mOnClick = [this] { chooseSpeed(kSpeedLerps[1]); };
    if (l.followSpeedFastButton) l.followSpeedFastButton->mOnClick = [this] { chooseSpeed(kSpeedLerps[2]); };
}

EditorStateStabilization::~EditorStateStabilization() {
    mModeTipLabel.reset();
    mPanTipLabel.reset();
}

void EditorStateStabilization::chooseMode(int index) {
    // The index is used on a table of six entries, so anything outside 0 to 5 is dropped before a
    // key frame is made.
    if (index < 0 || index >= 6) return;
    if (KeyFrame* k = clipStabKeyFrame(currentWindowId())) {
        k->params[0] = float(gStabModeAxes[index]);
        // Published after the write, so that the snapshot carries the new axis.
        gKeyFrameManager.publishSnapshot();
    }
    // Runs even when no key frame could be made; the bar and the preference follow the button.
    onModeChosen(index);
    if (gPlayerPanel) gPlayerPanel->updateViews(currentPlayTime.load());
    pushUserEvent(ON_VIEW_CHANGED, 0, nullptr);
    requestRedraw();
}

void EditorStateStabilization::chooseSpeed(float lerp) {
    // Choosing a speed before any mode creates the key frame with axis 3, and the default lerp of
    // 0.3 is then overwritten by the chosen one.
    if (KeyFrame* k = clipStabKeyFrame(currentWindowId())) {
        k->params[1] = lerp;
        gKeyFrameManager.publishSnapshot();
    }
    pushUserEvent(ON_VIEW_CHANGED, 0, nullptr);
    requestRedraw();
}

void EditorStateStabilization::onModeChosen(int index) {
    // On the desktop form neither the scrolling nor the stored preference applies.
    if (onDesktopForm()) return;
    ButtonGroup* group = mStabLayout.stabBG;
    ScrollBar* bar = mStabLayout.scrollBar;
    if (group && bar && index >= 0 && index < int(group->mItems.size())) {
        const UIBase* item = group->mItems[index];
        // Scrolls by the distance from the item's centre to half the bar's width. An item from 400
        // to 480 in a bar 300 wide gives 440 - 150 = 290.
        const float centre = (item->mRect.x0 + item->mRect.x1) / 2;
        bar->scrollBy(centre - (bar->mRect.x1 - bar->mRect.x0) / 2);
    }
    // Stores the button index, not the axis value: choosing the button with axis 11 stores "4".
    gMediaPreferences.setString("stab_mode", std::to_string(index));
}

// The panel and the button that opens it exclude each other, and each brings its own tip: the pan
// tip when open, the mode tip when closed.
void EditorStateStabilization::showSpeedPanel(bool open) {
    StabLayout& l = mStabLayout;
    if (l.followSpeedPanelBack) l.followSpeedPanelBack->setVisible(open);
    if (l.followSpeedButtonBack) l.followSpeedButtonBack->setVisible(!open);
    if (mModeTipLabel) mModeTipLabel->setVisible(!open);
    if (mPanTipLabel) mPanTipLabel->setVisible(open);
    requestRedraw();
}

int EditorStateStabilization::onConfirm() {
    pushUserEvent(ON_VIEW_CHANGED, 0, nullptr);
    return 0;
}

void EditorStateStabilization::drawSelf(UIPrograme& ctx) {
    EditorStateEditBase::drawSelf(ctx);
    StabLayout& l = mStabLayout;
    if (l.moreButtonTib) {
        bool more = false;
        // The hint shows only when the buttons reach past the menu's right edge; the 0.1 of slack
        // keeps a rounding difference from switching it on. On the other forms it is hidden.
        if (onPhoneForm() && l.stabBG && l.menuBackground)
            more = l.stabBG->mRect.x1 > l.menuBackground->mRect.x1 + 0.1f;
        l.moreButtonTib->setVisible(more);
    }
    ImageLabel* speeds[3] = {l.followSpeedSlowButton, l.followSpeedMediumButton, l.followSpeedFastButton};
    // All three go back to white first, or the previously highlighted speed would stay yellow.
    for (ImageLabel* s : speeds) {
        if (s) s->color = kWhite;
    }
    if (l.followSpeedButton) l.followSpeedButton->color = kYellow;

    const KeyFrame* k = findClipStabKeyFrame(currentWindowId());
    // Without a key frame the display shows speed 1 and choice 0, which match the defaults a new
    // frame would get: lerp 0.3 and axis 3.
    const int speed = k ? followSpeedOfLerp(k->params[1]) : 1;
    if (speed >= 0) {
        if (speeds[speed]) speeds[speed]->color = kYellow;
        // Texture and layout are touched only when the image really changes, not on each draw.
        if (l.followSpeedButton && l.followSpeedButton->textureId != kSpeedImages[speed]) {
            l.followSpeedButton->setTexture(kSpeedImages[speed]);
            l.followSpeedButton->updateLayout();
        }
    }
    const int choice = k ? stabChoiceOfAxis(k->params[0]) : 0;
    // An axis that matches no button leaves the checked button and the tip as they were.
    if (choice < 0 || !l.stabBG) return;
    // Compared before setCheckIndex, since afterwards the two would no longer differ. This is how
    // a choice changed outside the buttons still scrolls the bar into place.
    if (choice != l.stabBG->getCheckIndex()) onModeChosen(choice);
    l.stabBG->setCheckIndex(choice, false);
    if (mModeTipLabel) mModeTipLabel->setText(mModeTipTags[choice].c_str());
}

}  // namespace Editor
