#pragma once
// The drag handles of a kept range on the timeline: a white frame with a handle just outside each
// edge, shown while the range is selected. A handle press makes the button the seek bar's
// selected range button; the seek bar then feeds pointer times into moveTo, which moves that
// edge without crossing a neighbouring key frame and keeps the range at least 1001 µs long.
// Deleting the button clears the seek bar's pointer to it.
//
// Threads: UI thread only.
#include <cstdint>

#include "timeline/KeyFrame.h"
#include "ui/ColorLabel.h"
#include "ui/ImageLabel.h"
#include "ui/UIBase.h"

namespace Editor {

class KeyFrameRangeButton : public UIBase {
public:
    KeyFrameRangeButton(UIBase* label, KeyFrameBase* range);
    ~KeyFrameRangeButton() override;

    bool onDown(float x, float y) override;
    // Seeks into the range when the play head is outside it and selects this button.
    bool onClick(float clickCount) override;
    // ON_RANGE_BUTTON_SELECTED: shows the handles on the selected button only.
    void onSDLMessage(const SDL_Event& e) override;

    // Moves the dragged edge to `timeUs` (mode 1 left, 2 right); false with no edge dragged.
    bool moveTo(int64_t timeUs);
    // Presses on the handles: 1 left, 2 right.
    void startDrag(int mode);

    UIBase mContainer;
    ColorLabel mFrame;
    ImageLabel mLeftHandle;
    ImageLabel mRightHandle;
    KeyFrameBase* mKeyFrame;
    int mDragMode = 0;
};

}  // namespace Editor
