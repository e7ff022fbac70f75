#pragma once
// The modal "opening" box with a progress track, driven from worker threads: a veiled backdrop
// that swallows pointer input, a dark box, a track and its fill, and a text. Draws nothing
// itself. UI thread only, except setProgress.
#include "ui/ColorLabel.h"
#include "ui/ColorLabelBlockEvent.h"
#include "ui/TextLabel.h"
#include "ui/UIBase.h"

namespace Editor {

class WaittingDialog : public UIBase {
public:
    explicit WaittingDialog(UIBase* parent);
    ~WaittingDialog() override;

    // Any thread: posts a task that lets the fill span p of the track (not clamped); it takes
    // effect at the dialog's next draw.
    void setProgress(float p);

    ColorLabelBlockEvent mBackdrop{this, UIRect(0, 1, 0, 1), UIRect(), {0, 0, 0, 0.5f}};
    ColorLabel mBox{
        &mBackdrop, UIRect(0.5f, 0.5f, 0.5f, 0.5f), UIRect(-60, 60, -60, 60), {0.2f, 0.2f, 0.2f, 0.8f}};
    ColorLabel mTrack{&mBox, UIRect(0.5f, 0.5f, 0.5f, 0.5f), UIRect(-40, 40, 7, 13), {0.6f, 0.6f, 0.6f, 1}};
    ColorLabel mFill{&mTrack, UIRect(0, 0, 0, 1), UIRect(), {0.9f, 0.9f, 0.9f, 1}};
    TextLabel mText{&mBox, UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, -20, "opening", 14, {1, 1, 1, 1}, 10000, 1, 0};
};

}  // namespace Editor
