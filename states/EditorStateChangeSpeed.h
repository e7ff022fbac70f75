#pragma once
// The change-speed state (mode 2): the user records speed ranges with the seek bar's start and
// stop buttons and gives each either a constant factor on a wheel (0.1x to 64x) or one of six
// preset speed curves. A range's "speed" holds the factor, or 1000 + k for curve k; playback, the
// output duration and the export read it through the key-frame manager. The options show only
// while paused on a speed range (or while one is being added).
//
// Threads: UI thread only.
#include <memory>

#include "states/EditorStateEditBase.h"

namespace Editor {

class ScrollBar;
class Wheel;

// The speed factor of a wheel value (-40..40): piecewise steps of 0.1 up to 2x, 0.2 up to 8x,
// 0.8 up to 16x, 1.6 up to 32x and 3.2 up to 64x, rounded to one decimal (halves away from zero).
float speedFromSlider(float value);

class EditorStateChangeSpeed : public EditorStateEditBase {
public:
    struct SpeedLayout : LayoutBase {
        SpeedLayout();
        TextLabel* addKeyFrameTip = nullptr;
        UIBase* changeSpeedOptRoot = nullptr;
        ButtonGroup* curveChangeSpeedBG = nullptr;
        UIBase* curveChangeSpeedBack = nullptr;
        ScrollBar* curveChangeSpeedScrollBar = nullptr;
        UIBase* normalChangeSpeedBack = nullptr;
        TextLabel* normalSpeedLabel = nullptr;
        Wheel* normalSpeedWheel = nullptr;
        ButtonGroup* typeBG = nullptr;
        UIBase* uiRoot = nullptr;
    };

    explicit EditorStateChangeSpeed(UIBase* parent);
    ~EditorStateChangeSpeed() override;

    // The options follow the speed range at the play head while paused.
    void drawSelf(UIPrograme& ctx) override;
    int onConfirm() override;
    // A new range lives in window 0 and takes the speed the visible panel shows.
    void onKeyFrameStart(KeyFrameBase* keyFrame) override;
    void deleteKeyFrame() override;
    void showKeyFrameLabels(UIBase* labelLayer) override;
    bool hasKeyFrames() override;
    // The speed range (or point) at a time in any window.
    KeyFrame* findKeyFrameAt(int64_t timeUs) override;

    // Writes a choice into the current speed range: a wheel value (shown as its factor), else a
    // curve index (stored as 1000 + index). Without a current range only the controls change.
    void applySpeed(bool fromWheel, float value);
    // The speed key frame the options edit: the one being added, else the one at the play head.
    static KeyFrameBase* currentSpeedKeyFrame();

    SpeedLayout mSpeedLayout;
    KeyFrameBase* mShownKeyFrame = nullptr;  // not owned; compared only, never read through

private:
    void onTypeChosen(int index);
    void onCurveChosen(const UIBase* item, int index);
    void showWheelValue(int value);
    int wheelValue() const;
};

}  // namespace Editor
