/*
 * Edits the picture adjustments of a clip, kept together as the params of one key frame at time 0.
 * Checking an item in tempBG runs selectParameter, which sets up the single slider for that
 * adjustment; moving the slider runs applyValue, which writes the value under the checked index
 * and publishes it. drawSelf lights the rings of changed adjustments and handles the compare
 * button by swapping the key frame's values with zeros. While the button is held mCompareBackup
 * owns the user's values, and an empty backup means that no compare is running.
 */
#include "states/EditorStateColorCorrection.h"

#include <cmath>
#include <cstdio>

#include "assets/EmbeddedStateLayouts.h"
#include "base/DeviceInfo.h"
#include "base/FrameRequest.h"
#include "player/PlayerPanel.h"
#include "seekbar/SeekBar.h"
#include "states/ClipKeyFrame.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ImageLabel.h"
#include "ui/InputBase.h"
#include "ui/LayoutManager.h"
#include "ui/ScrollBar.h"
#include "ui/SeekBarSimple.h"
#include "ui/SliderBase.h"
#include "ui/TextLabel.h"
#include "ui/VerticalLayout.h"

namespace Editor {

namespace {

// Indices that hold for both the items of tempBG and the key frame's params, so the two orders
// have to stay the same.
constexpr int kGamma = 2, kTemperature = 8, kTint = 9, kClarity = 10, kSharpness = 11;
constexpr unsigned kTemperatureSlider = 41;  // "color_correction_temperature_slider"
constexpr unsigned kTintSlider = 43;         // "color_correction_tint_slider"
const std::vector<float> kGrey{0.5f, 0.5f, 0.5f, 1};
const std::vector<float> kDim{0.2f, 0.2f, 0.2f, 1};
const std::vector<float> kWhite{1, 1, 1, 1};

// Nearest integer, halves away from zero.
int roundValue(float v) {
    return static_cast<int>(std::lround(v));
}

}  // namespace

// Only looks the key frame up and returns null for a clip without adjustments; applyValue then
// asks clipKeyFrame for one.
KeyFrame* findClipColorKeyFrame() {
    return findClipKeyFrame(KEYFRAME_COLOR_CORRECTION, -1);
}

EditorStateColorCorrection::ColorLayout::ColorLayout() {
    bind({{"compareButton", boundMember(compareButton)},
          {"intensitySlider", boundMember(intensitySlider)},
          {"intensityText", boundMember(intensityText)},
          {"seekBarSimple", boundMember(seekBarSimple)},
          {"tempBG", boundMember(tempBG)},
          {"tempRoot", boundMember(tempRoot)},
          {"tempScrollBar", boundMember(tempScrollBar)}});
}

EditorStateColorCorrection::EditorStateColorCorrection(UIBase* parent)
    : EditorStateEditBase(parent, KEYFRAME_COLOR_CORRECTION, "ColorCorrectionOption", EDITOR_MODE_NORMAL) {
    LayoutManager::createLayout(this, mColorLayout, embeddedLayoutColorCorrection());
    ColorLayout& l = mColorLayout;
    if (l.tempRoot) l.tempRoot->sendToBack();
    mResetTipTag = "ColorCorrectionResetTip";
    if (SliderBase* slider = l.intensitySlider) {
        SliderBase::setValueCallback(*slider, [this](float value, bool) {
            const int v = roundValue(value);
            applyValue(static_cast<float>(v));
            if (mColorLayout.intensityText) {
                char text[16];
                // Positive values get a plus sign: 12 shows as +12, 0 as 0 and -5 as -5.
                std::snprintf(text, sizeof text, v > 0 ? "+%d" : "%d", v);
                mColorLayout.intensityText->setText(text);
            }
            requestRedraw();
        });
    }
    if (ButtonGroup* list = l.tempBG) {
        list->onItemChecked = [this](const UIBase* item, int k) {
            if (ScrollBar* scroller = mColorLayout.tempScrollBar) {
                scroller->scrollBy(0);
                // Brings the item's centre to half the scroller's width, as far as the scroller
                // can move.
                scroller->scrollBy((item->mRect.x0 + item->mRect.x1) / 2 -
                                   std::trunc(scroller->mRect.x1 - scroller->mRect.x0) * 0.5f);
            }
            selectParameter(k);
        };
        // Has to follow the setting of onItemChecked, since this first check is what gives the
        // slider its range and value through selectParameter.
        list->setCheckIndex(0, true);
    }
    // The state has its own simple seek bar: the player's timeline stays hidden under it (held
    // here so that the player does not place it over the panel).
    if (gSeekBar) {
        gSeekBar->setParent(this);
        gSeekBar->setVisible(false);
    }
    if (gPlayerPanel && l.tempRoot) gPlayerPanel->setViewInsets((l.tempRoot->mRect.y1 - mRect.y0) / UI_SCALE, 0);
    if (onCameraScreenForm() && mLayout.resetEditButton && l.tempRoot) {
        // Sits 10 units past the panel edge that also serves as the view inset above.
        mLayout.resetEditButton->mPosY = static_cast<int32_t>((l.tempRoot->mRect.y1 - mRect.y0) / UI_SCALE + 10);
        mLayout.resetEditButton->updateLayout();
    }
}

EditorStateColorCorrection::~EditorStateColorCorrection() {
    // If another owner has taken the seek bar by now, its visibility is that owner's business and
    // is left alone.
    if (gSeekBar && gSeekBar->mParent == this) gSeekBar->setVisible(true);
    // Left while the compare button was held: the key frame holds zeros, put the user's values back.
    if (mCompareBackup.size() == kAdjustments) {
        if (KeyFrame* k = findClipColorKeyFrame()) {
            for (int i = 0; i < kAdjustments; ++i) k->params[i] = mCompareBackup[size_t(i)];
            gKeyFrameManager.publishSnapshot();
        }
    }
}

// Loads the slider for adjustment k. An index outside 0..11, such as the -1 of an empty selection,
// leaves the slider as it was.
void EditorStateColorCorrection::selectParameter(int k) {
    SliderBase* slider = mColorLayout.intensitySlider;
    if (k > 11 || k < 0 || !slider) return;
    // Gamma, clarity and sharpness go from 0 to 100, the others from -100 to 100. The range is set
    // before the value below, so that a value is not held against the range of the adjustment
    // shown before.
    slider->mMin = (k == kGamma || k == kClarity || k == kSharpness) ? 0 : -100;
    slider->mMax = 100;
    slider->setDefaultPos(0);
    if (k == kTemperature) {
        slider->setBackgroundImage(kTemperatureSlider);
    } else if (k == kTint) {
        slider->setBackgroundImage(kTintSlider);
    } else {
        // Temperature and tint have a picture as their track; the other adjustments need the plain
        // bars back after one of those two.
        slider->mProgressBar.setVisible(true);
        slider->mBackgroundBar.setVisible(true);
        slider->setBackgroundImage(0);
    }
    const KeyFrame* f = findClipColorKeyFrame();
    slider->setValue(f ? f->params[size_t(k)] : 0.0f);
}

// Writes the rounded value under the checked index, asking for a key frame first if the clip has
// none. With no item checked the params stay unchanged, but the test for zeros below still runs.
void EditorStateColorCorrection::applyValue(float v) {
    KeyFrame* k = findClipColorKeyFrame();
    if (!k) k = clipKeyFrame(KEYFRAME_COLOR_CORRECTION, -1);
    if (!k) return;
    const int selected = mColorLayout.tempBG ? mColorLayout.tempBG->getCheckIndex() : -1;
    if (selected >= 0 && selected < kAdjustments) k->params[size_t(selected)] = static_cast<float>(roundValue(v));
    // A key frame exists only while it changes something: if temperature at 30 is the sole
    // adjustment and goes back to 0, the key frame is deleted. After that k must not be used.
    bool allZero = true;
    for (int i = 0; i < kAdjustments; ++i) allZero = allZero && roundValue(k->params[size_t(i)]) == 0;
    if (allZero) {
        // Type 19 is not saved on delete, so the file stays as it is until done or back.
        gKeyFrameManager.deleteKeyFrameAt(-1, 0, KEYFRAME_COLOR_CORRECTION);
    }
    // Covers both outcomes, the changed value and the deletion.
    gKeyFrameManager.publishSnapshot();
    requestRedraw();
}

void EditorStateColorCorrection::drawSelf(UIPrograme& ctx) {
    (void)ctx;
    ColorLayout& l = mColorLayout;
    KeyFrame* f = findClipColorKeyFrame();
    // During a compare the key frame holds zeros, so the rings are drawn from the backup and stay
    // lit.
    const float* shown = !mCompareBackup.empty() ? mCompareBackup.data() : f ? f->params : nullptr;
    if (l.tempBG) {
        for (size_t i = 0; i < l.tempBG->mItems.size(); ++i) {
            ImageLabel* icon = l.tempBG->mItems[i]->findChild<ImageLabel>();
            ImageLabel* ring = icon ? icon->findChild<ImageLabel>() : nullptr;
            if (!ring) continue;
            // Items beyond the number of adjustments have no value to read and stay dim.
            const bool set = shown && i < kAdjustments && shown[i] != 0;
            ring->color = set ? kWhite : kDim;
        }
    }
    if (l.compareButton) l.compareButton->color = kGrey;
    if (f && l.compareButton) {
        // With no pointer position left the press is over, even if the button still has its flag;
        // clearing it lets this same draw restore the values.
        if (gf::gInputBase.mLastX == -1) l.compareButton->mPressed = false;
        if (!l.compareButton->mPressed) {
            l.compareButton->color = kWhite;
            // Restores once and empties the backup; if it stayed filled, later draws would
            // overwrite new slider edits with the old values.
            if (!mCompareBackup.empty()) {
                for (int i = 0; i < kAdjustments; ++i) f->params[size_t(i)] = mCompareBackup[size_t(i)];
                mCompareBackup.clear();
                gKeyFrameManager.publishSnapshot();
                requestRedraw();
            }
        } else if (mCompareBackup.empty()) {
            // Copied only on the first draw of a press. On the next one the params are already
            // zeros, and a second copy would lose the user's values.
            mCompareBackup.assign(f->params, f->params + kAdjustments);
            for (int i = 0; i < kAdjustments; ++i) f->params[size_t(i)] = 0;
            gKeyFrameManager.publishSnapshot();
            requestRedraw();
        }
    } else if (!f && l.intensitySlider && roundValue(l.intensitySlider->mValue) != 0) {
        // Without a key frame there are no adjustments, so a slider left elsewhere goes back to 0;
        // the test above avoids setting it on each draw.
        l.intensitySlider->setValue(0);
    }
}

void EditorStateColorCorrection::onPlaybackEnd() {
    if (gPlayerPanel) gPlayerPanel->requestSeek(0);
}

// Slider edits have only been published up to here; this call saves them.
int EditorStateColorCorrection::onConfirm() {
    gKeyFrameManager.save();
    return 0;
}

void EditorStateColorCorrection::resetControls() {
    if (!mColorLayout.tempBG) return;
    // Brightness may be checked already: check it again so that its value is read anew.
    mColorLayout.tempBG->setCheckIndex(-1, false);
    // Going from -1 to 0 counts as a new choice, so selectParameter reloads the slider from the
    // key frame, or with 0 if there is none.
    mColorLayout.tempBG->setCheckIndex(0, true);
}

// Stays true during a compare, because the key frame is then zeroed and not deleted.
bool EditorStateColorCorrection::hasKeyFrames() {
    return findClipColorKeyFrame() != nullptr;
}

}  // namespace Editor
