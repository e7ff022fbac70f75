/*
 * Turns wheel and curve choices into one number, params[0] of a speed key frame, and turns that
 * number back into control positions. User input runs from the control callbacks through
 * applySpeed into the key frame that currentSpeedKeyFrame returns, then out through
 * publishSnapshot. In the other direction drawSelf reads the key frame while the player is paused
 * and moves the controls to match it. onKeyFrameStart gives a new range its first value from the
 * panel that is then visible. Curve k is stored as 1000 + k, far above the largest factor of 64,
 * and both directions rely on that split.
 */
#include "states/EditorStateChangeSpeed.h"

#include <cmath>
#include <cstdio>

#include "assets/EmbeddedStateLayouts.h"
#include "base/DeviceInfo.h"
#include "base/FrameRequest.h"
#include "base/Log.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "player/PlayerPanel.h"
#include "seekbar/SeekBar.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ColorBase.h"
#include "ui/LayoutManager.h"
#include "ui/ScrollBar.h"
#include "ui/SliderBase.h"
#include "ui/TextLabel.h"
#include "ui/Wheel.h"

namespace Editor {

// Shifts -40..40 to 0..80 and picks the straight piece that holds x. Neighbouring pieces meet at
// their borders, so the factor does not jump: x = 50 gives 8 from both the 0.2 and the 0.8 piece.
// For example -17 becomes x = 23 and (23 - 20) * 0.2 + 2 = 2.6.
float speedFromSlider(float value) {
    const float x = value + 40.0f;
    float factor;
    // Without this floor x = 0 would give a factor of 0. As a result -40 and -39 both mean 0.1x.
    if (x < 1) {
        factor = 0.1f;
    } else if (x < 20) {
        factor = x * 0.1f;
    } else if (x < 50) {
        factor = (x - 20) * 0.2f + 2;
    } else if (x < 60) {
        factor = (x - 50) * 0.8f + 8;
    } else if (x < 70) {
        factor = (x - 60) * 1.6f + 16;
    } else {
        factor = (x - 70) * 3.2f + 32;
    }
    // Drops float noise and the extra digits of a fractional wheel value, so the stored factor
    // equals the one-decimal text on the label.
    return std::round(factor * 10.0f) / 10.0f;
}

namespace {

// -30 + 40 = 10, and 10 * 0.1 = 1.0.
constexpr int kNormalWheelValue = -30;  // 1.0x
constexpr float kCurveCodeBase = 1000;

}  // namespace

EditorStateChangeSpeed::SpeedLayout::SpeedLayout() {
    bind({{"addKeyFrameTip", boundMember(addKeyFrameTip)},
          {"changeSpeedOptRoot", boundMember(changeSpeedOptRoot)},
          {"curveChangeSpeedBG", boundMember(curveChangeSpeedBG)},
          {"curveChangeSpeedBack", boundMember(curveChangeSpeedBack)},
          {"curveChangeSpeedScrollBar", boundMember(curveChangeSpeedScrollBar)},
          {"normalChangeSpeedBack", boundMember(normalChangeSpeedBack)},
          {"normalSpeedLabel", boundMember(normalSpeedLabel)},
          {"normalSpeedWheel", boundMember(normalSpeedWheel)},
          {"typeBG", boundMember(typeBG)},
          {"uiRoot", boundMember(uiRoot)}});
}

// The layout pointers start as null and are tested before use, here and in the methods below; new
// code has to do the same.
EditorStateChangeSpeed::EditorStateChangeSpeed(UIBase* parent)
    : EditorStateEditBase(parent, KEYFRAME_CHANGE_SPEED, "variableSpeedOption", EDITOR_MODE_NORMAL) {
    LayoutManager::createLayout(this, mSpeedLayout, embeddedLayoutChangeSpeed());
    SpeedLayout& l = mSpeedLayout;

    const bool camera = onCameraScreenForm();
    if (gSeekBar) {
        gSeekBar->setParent(this);
        if (UIBase* timer = gSeekBar->mLayout.timerTextBack; camera && timer) {
            timer->mPosY = 260;
            if (auto* coloured = dynamic_cast<ColorBase*>(timer)) coloured->color = {0.5f, 0.5f, 0.5f, 0.25f};
            timer->updateLayout();
        }
        gSeekBar->updateLayout();
        gSeekBar->refresh();
    }
    if (gPlayerPanel) {
        float bottom = 180;
        // The rects are in scaled units, so the distance is divided by UI_SCALE before it becomes
        // an inset. The fixed 180 stays for the desktop form and for a layout without uiRoot.
        if (!onDesktopForm() && l.uiRoot) bottom = (l.uiRoot->mRect.y1 - mRect.y0) / UI_SCALE;
        const float top = camera && gPlayerPanel->getViewAspect() > 0.9f ? -45 : 0;
        gPlayerPanel->setViewInsets(bottom, top);
    }
    mEditStartImage = 194;  // "seekbar_changespeed_start"
    mEditStopImage = 203;   // "seekbar_keyframe_stop"
    if (l.normalSpeedLabel) l.normalSpeedLabel->setLiteralText("1.0x");

    if (l.normalSpeedWheel)
        SliderBase::setValueCallback(*l.normalSpeedWheel, [this](float v) { applySpeed(true, v); });
    if (l.curveChangeSpeedBG)
        l.curveChangeSpeedBG->onItemChecked = [this](const UIBase* item, int index) {
            onCurveChosen(item, index);
        };
    if (l.typeBG) l.typeBG->onItemChecked = [this](const UIBase*, int index) { onTypeChosen(index); };

    mResetTipTag = "clearClipChangeSpeedInfo";
    if (camera && mLayout.resetEditButton) {
        mLayout.resetEditButton->mPosY = 320;
        mLayout.resetEditButton->updateLayout();
    }

    pushUserEvent(ON_HIGH_SPEED_LAG, 0, nullptr);
    // The high-speed notice posts the screen tip once it is confirmed; a notice the user chose
    // not to see again never answers, so the tip is posted here instead.
    if (gAppPreferences.getInt("user_option_high_speed_lag", 0) != 0)
        pushUserEvent(ON_SCREEN_TIP, 0, nullptr);
}

EditorStateChangeSpeed::~EditorStateChangeSpeed() = default;

// A range still being added wins over whatever lies at the play head, so choices made during
// recording go into the new range. The result can be null.
KeyFrameBase* EditorStateChangeSpeed::currentSpeedKeyFrame() {
    if (KeyFrameBase* adding = gKeyFrameManager.mEditingKeyFrame) return adding;
    return keyFrameOfTypeAt(KEYFRAME_CHANGE_SPEED, -1, currentPlayTime.load());
}

// Rounds the wheel's position to a whole step; without a wheel the result stands for 1.0x.
int EditorStateChangeSpeed::wheelValue() const {
    return mSpeedLayout.normalSpeedWheel ? int(std::lround(mSpeedLayout.normalSpeedWheel->position()))
                                         : kNormalWheelValue;
}

void EditorStateChangeSpeed::showWheelValue(int value) {
    if (!mSpeedLayout.normalSpeedLabel) return;
    char text[32];
    std::snprintf(text, sizeof text, "%.1fx", double(speedFromSlider(float(value))));
    mSpeedLayout.normalSpeedLabel->setLiteralText(text);
}

// Both kinds of choice end in the same params[0]: wheel value -17 is stored as 2.6, curve index 3
// as 1003.
void EditorStateChangeSpeed::applySpeed(bool fromWheel, float value) {
    if (fromWheel) {
        value = speedFromSlider(value);
        if (mSpeedLayout.normalSpeedLabel) {
            char text[32];
            std::snprintf(text, sizeof text, "%.1fx", double(value));
            mSpeedLayout.normalSpeedLabel->setLiteralText(text);
        }
    } else {
        value += kCurveCodeBase;
    }
    if (KeyFrameBase* k = currentSpeedKeyFrame()) {
        k->params[0] = value;
        // A write to params has to be followed by this call, or readers of the published key
        // frames would keep the old speed.
        gKeyFrameManager.publishSnapshot();
        logInfo("applySpeed t0[%lld] speed[%.1f]", static_cast<long long>(k->t0), double(value));
    }
    requestRedraw();
}

// Hides both panels first, so an index other than 0 or 1 leaves neither visible.
void EditorStateChangeSpeed::onTypeChosen(int index) {
    SpeedLayout& l = mSpeedLayout;
    if (l.normalChangeSpeedBack) l.normalChangeSpeedBack->setVisible(false);
    if (l.curveChangeSpeedBack) l.curveChangeSpeedBack->setVisible(false);
    if (index == 0) {
        if (l.normalChangeSpeedBack) l.normalChangeSpeedBack->setVisible(true);
        if (l.curveChangeSpeedBG) l.curveChangeSpeedBG->setCheckIndex(-1, true);
        // Comes after the curve is unchecked: should that report index -1, applySpeed would store
        // 999, and the wheel's 1.0x has to be the last value written.
        if (l.normalSpeedWheel) l.normalSpeedWheel->setValue(kNormalWheelValue, true);
    } else if (index == 1) {
        if (l.curveChangeSpeedBack) l.curveChangeSpeedBack->setVisible(true);
        // A curve that is already checked is kept; the first one is taken only when none is.
        if (l.curveChangeSpeedBG && l.curveChangeSpeedBG->getCheckIndex() < 0)
            l.curveChangeSpeedBG->setCheckIndex(0, true);
    }
    requestRedraw();
}

void EditorStateChangeSpeed::onCurveChosen(const UIBase* item, int index) {
    ScrollBar* scroll = mSpeedLayout.curveChangeSpeedScrollBar;
    if (!onDesktopForm() && scroll && item) {
        // Scrolls by the distance from half the scroller's width to the item's centre. An item
        // from 300 to 400 in a scroller 501 wide gives 350 - 250 = 100.
        const float centre = (item->mRect.x0 + item->mRect.x1) / 2;
        scroll->scrollBy(centre - float(int((scroll->mRect.x1 - scroll->mRect.x0) / 2)));
    }
    applySpeed(false, float(index));
}

void EditorStateChangeSpeed::onKeyFrameStart(KeyFrameBase* keyFrame) {
    if (!keyFrame) return;
    keyFrame->wid = 0;
    SpeedLayout& l = mSpeedLayout;
    const int curve = l.curveChangeSpeedBG ? l.curveChangeSpeedBG->getCheckIndex() : -1;
    // Has to run before the panel is tested below, because onTypeChosen switches the panels and
    // can also move the wheel.
    if (l.typeBG) l.typeBG->setCheckIndex(curve >= 0 ? 1 : 0, true);
    // Tests the panel's own flag and not isVisibleInTree: drawSelf hides the parent
    // changeSpeedOptRoot while there is no current range, which is still its state when a new one
    // starts.
    if (l.normalChangeSpeedBack && l.normalChangeSpeedBack->mVisible) {
        keyFrame->params[0] = speedFromSlider(float(wheelValue()));
    } else {
        keyFrame->params[0] = float(curve) + kCurveCodeBase;  // 999 with no curve checked
    }
    gKeyFrameManager.publishSnapshot();
}

// Ends a range that is still being added, so leaving with done does not keep it open.
int EditorStateChangeSpeed::onConfirm() {
    if (gKeyFrameManager.mEditingKeyFrame) gKeyFrameManager.stopAddKeyFrame();
    return 0;
}

void EditorStateChangeSpeed::deleteKeyFrame() {
    // Window -1 matches any window, as in the lookups of this class.
    gKeyFrameManager.deleteKeyFrameAt(-1, currentPlayTime.load(), KEYFRAME_CHANGE_SPEED);
}

void EditorStateChangeSpeed::showKeyFrameLabels(UIBase* labelLayer) {
    for (KeyFrameType type : {KEYFRAME_SENSOR_EVENT, KEYFRAME_AI_TRACK, KEYFRAME_SMALL_TEMPLATE,
                              KEYFRAME_SPLIT_SCREEN, KEYFRAME_MAKE_POINT, KEYFRAME_CHANGE_SPEED})
        showKeyFrameRanges(type, labelLayer);
}

bool EditorStateChangeSpeed::hasKeyFrames() {
    return gKeyFrameManager.hasKeyFrame(-1, KEYFRAME_CHANGE_SPEED);
}

KeyFrame* EditorStateChangeSpeed::findKeyFrameAt(int64_t timeUs) {
    return keyFrameOfTypeAt(KEYFRAME_CHANGE_SPEED, -1, timeUs);
}

// Hides the options on each draw and shows them again only when the player is paused and a speed
// key frame is current, so no other method has to hide them when playback starts or the play head
// leaves a range.
void EditorStateChangeSpeed::drawSelf(UIPrograme& ctx) {
    EditorStateEditBase::drawSelf(ctx);
    SpeedLayout& l = mSpeedLayout;
    if (l.changeSpeedOptRoot) l.changeSpeedOptRoot->setVisible(false);
    if (!(gPlayerPanel && gPlayerPanel->isPlaying())) {
        KeyFrameBase* s = currentSpeedKeyFrame();
        // The panels are switched only when the current key frame changes; otherwise each draw
        // would undo a type the user has just picked. Outside a range the member becomes null, so
        // coming back to the same range sets the panels again.
        if (s != mShownKeyFrame) {
            mShownKeyFrame = s;
            if (s) {
                // Codes for curves start at 1000, so 999, stored when no curve was checked, opens
                // the constant-speed panel.
                const bool curve = s->params[0] > 999;
                if (l.typeBG) l.typeBG->setCheckIndex(curve ? 1 : 0, false);
                if (l.normalChangeSpeedBack) l.normalChangeSpeedBack->setVisible(!curve);
                if (l.curveChangeSpeedBack) l.curveChangeSpeedBack->setVisible(curve);
            }
        }
        if (s && l.changeSpeedOptRoot) {
            l.changeSpeedOptRoot->setVisible(true);
            const float speed = s->params[0];
            if (l.curveChangeSpeedBG && l.curveChangeSpeedBG->isVisibleInTree()) {
                // 1003 gives curve 3; a constant factor gives a negative number and clears the
                // selection.
                const int k = int(std::lround(speed - kCurveCodeBase));
                if (k >= 0) {
                    l.curveChangeSpeedBG->setCheckIndex(k, false);
                } else {
                    l.curveChangeSpeedBG->uncheckAll();
                }
            } else if (l.normalSpeedWheel && l.normalSpeedWheel->isVisibleInTree()) {
                if (speed < kCurveCodeBase) {
                    // Finds the wheel value by walking, as speedFromSlider has no inverse here.
                    // The limit of ten steps ends the search when no wheel value fits: 2.3 lies
                    // between 2.2 and 2.4 and would make it swing between them. A longer way, such
                    // as the thirteen steps from 1.0x at -30 to 2.6x at -17, needs more than one
                    // draw.
                    for (int step = 0; step < 10; ++step) {
                        const int v = wheelValue();
                        const float d = speedFromSlider(float(v)) - speed;
                        int next;
                        // Factors of neighbouring wheel values differ by at least 0.1 above the
                        // floor, so 0.01 absorbs float noise without mixing them up.
                        if (d > 0.01f) {
                            next = v - 1;
                        } else if (d < -0.01f) {
                            next = v + 1;
                        } else {
                            break;
                        }
                        l.normalSpeedWheel->setValue(next, false);
                        showWheelValue(next);
                    }
                } else {
                    // The wheel is open but the range holds a curve code: the controls show 1.0x,
                    // while params[0] keeps the curve until the user chooses.
                    l.normalSpeedWheel->setValue(kNormalWheelValue, false);
                    showWheelValue(kNormalWheelValue);
                }
            }
        }
    }
    // Tests the whole tree, so the tip also appears when a parent of the options is hidden.
    if (l.addKeyFrameTip && l.changeSpeedOptRoot)
        l.addKeyFrameTip->setVisible(!l.changeSpeedOptRoot->isVisibleInTree());
}

}  // namespace Editor
