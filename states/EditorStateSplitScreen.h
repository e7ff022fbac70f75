#pragma once
// The split-screen state (mode 11): places split-screen key frames, each a point in time carrying
// one of seven view arrangements, and lets the user change the arrangement of the key frame under
// the play head while paused. One click of the seek bar's start button places a finished point
// (always in window 0). UI thread only.
#include "states/EditorStateEditBase.h"

namespace Editor {

class ScrollBar;

class EditorStateSplitScreen : public EditorStateEditBase {
public:
    struct SplitLayout : LayoutBase {
        SplitLayout();
        TextLabel* addKeyFrameTip = nullptr;
        ButtonGroup* splitScreenBG = nullptr;
        ScrollBar* splitScreenScrollBar = nullptr;
        UIBase* uiRoot = nullptr;
    };

    explicit EditorStateSplitScreen(UIBase* parent);
    ~EditorStateSplitScreen() override;

    // The arrangements show only while paused on a split key frame, the hint otherwise.
    void drawSelf(UIPrograme& ctx) override;
    void onKeyFrameStart(KeyFrameBase* keyFrame) override;
    void deleteKeyFrame() override;
    void showKeyFrameLabels(UIBase* labelLayer) override;
    bool hasKeyFrames() override;
    KeyFrame* findKeyFrameAt(int64_t timeUs) override;

    // The stored "split" value of arrangement button i (1, 5, 2, 3, 6, 4, 7); 1 outside 0..6.
    static int splitValueOfButton(int index);
    // The button of a stored value; -1 when none matches.
    static int buttonOfSplitValue(float value);

    void onArrangementChosen(const UIBase* item, int index);

    SplitLayout mSplitLayout;
};

}  // namespace Editor
