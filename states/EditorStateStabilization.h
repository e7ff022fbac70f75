#pragma once
// The stabilisation state (mode 5): the user picks one of six stabilisation choices (full lock,
// one- and two-axis levelling, off, and two follow variants) and, for following, a follow speed.
// The choice lives in one clip-wide point key frame at time 0 of the current pano view's window
// (axis: the stabilisation mode number, units digit the mode and tens digit the sub-mode; lerp:
// the follow smoothing), which the pano views' sphere pass applies to the motion-sensor
// rotations. Entering while make-point key frames exist (outside the one-cut layout) shows a tip
// and switches straight on to the make-point mode.
//
// Threads: UI thread only.
#include <memory>
#include <string>
#include <vector>

#include "states/EditorStateEditBase.h"

namespace Editor {

class ColorLabel;
class ColorLabelBlockEvent;
class ImageLabel;
class ScrollBar;
class TextLabel;

// The axis values of the six choices, in button order.
extern const int gStabModeAxes[6];

// The clip-wide stabilisation key frame of a window (any window for -1) at time 0: a point key
// frame nearest to 0 within the snap tolerance (or exactly at 0), or a range over 0. Null when none.
KeyFrame* findClipStabKeyFrame(int window);
// The same, created when missing (axis 3, with `followLerp` also lerp 0.3, [0, 1001]); null only
// when it cannot be made.
KeyFrame* clipStabKeyFrame(int window, bool followLerp = true);
// The button of an axis value (compared as floats), or -1 when none matches.
int stabChoiceOfAxis(float axis);
// The follow-speed button a lerp highlights: 0 slow, 1 medium, 2 fast (within 0.001), -1 none.
int followSpeedOfLerp(float lerp);

class EditorStateStabilization : public EditorStateEditBase {
public:
    struct StabLayout : LayoutBase {
        StabLayout();
        ImageLabel* coverButtom = nullptr;
        ImageLabel* coverTop = nullptr;
        ImageLabel* followSpeedButton = nullptr;
        ColorLabel* followSpeedButtonBack = nullptr;
        ImageLabel* followSpeedFastButton = nullptr;
        ImageLabel* followSpeedMediumButton = nullptr;
        ColorLabel* followSpeedPanel = nullptr;
        UIBase* followSpeedPanelBack = nullptr;
        ImageLabel* followSpeedSlowButton = nullptr;
        ColorLabelBlockEvent* menuBackground = nullptr;
        ImageLabel* moreButtonTib = nullptr;
        ScrollBar* scrollBar = nullptr;
        ButtonGroup* stabBG = nullptr;
    };

    explicit EditorStateStabilization(UIBase* parent);
    ~EditorStateStabilization() override;

    void drawSelf(UIPrograme& ctx) override;
    // Pushes ON_VIEW_CHANGED; the base saves and leaves.
    int onConfirm() override;

    // The choice of button `index`: the key frame's axis, the bar and preference, the views.
    void chooseMode(int index);
    // A follow speed: the key frame's lerp.
    void chooseSpeed(float lerp);
    void showSpeedPanel(bool open);
    void onModeChosen(int index);

    StabLayout mStabLayout;
    std::vector<std::string> mModeTipTags;
    std::unique_ptr<TextLabel> mModeTipLabel;
    std::unique_ptr<TextLabel> mPanTipLabel;
};

}  // namespace Editor
