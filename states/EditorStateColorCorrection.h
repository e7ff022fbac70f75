#pragma once
// The colour-correction state (mode 19): twelve adjustments (brightness, exposure, glow,
// contrast, highlights, shadows, vibrance, saturation, temperature, tint, clarity, sharpness),
// one slider for the selected one. The values live in one clip-wide key frame [0, 1001] of any
// window, which exists only while at least one adjustment is not 0 and which the pano views'
// colour pass applies to the whole clip. Holding the compare button shows the picture without
// the correction.
//
// Threads: UI thread only.
#include <vector>

#include "states/EditorStateEditBase.h"

namespace Editor {

class ButtonGroup;
class ImageLabel;
class ScrollBar;
class SeekBarSimple;
class SliderBase;
class VerticalLayout;

// The colour key frame at time 0 (any window), by the clip rule; null when none.
KeyFrame* findClipColorKeyFrame();

class EditorStateColorCorrection : public EditorStateEditBase {
public:
    static constexpr int kAdjustments = 12;

    struct ColorLayout : LayoutBase {
        ColorLayout();
        ImageLabel* compareButton = nullptr;
        SliderBase* intensitySlider = nullptr;
        TextLabel* intensityText = nullptr;
        SeekBarSimple* seekBarSimple = nullptr;
        ButtonGroup* tempBG = nullptr;
        VerticalLayout* tempRoot = nullptr;
        ScrollBar* tempScrollBar = nullptr;
    };

    explicit EditorStateColorCorrection(UIBase* parent);
    // Writes the compare backup back when the state is left while the compare button is held,
    // so the key frame keeps the user's values.
    ~EditorStateColorCorrection() override;

    // The rings of the non-zero adjustments and the compare button.
    void drawSelf(UIPrograme& ctx) override;
    void onPlaybackEnd() override;
    // Saves the key-frame file.
    int onConfirm() override;
    // Selects brightness again.
    void resetControls() override;
    bool hasKeyFrames() override;

    // Prepares the slider for adjustment k (range, background, value); above 11 nothing.
    void selectParameter(int k);
    // Stores v in the selected adjustment (the key frame made when missing, removed when all
    // twelve are 0).
    void applyValue(float v);

    ColorLayout mColorLayout;
    std::vector<float> mCompareBackup;
};

}  // namespace Editor
