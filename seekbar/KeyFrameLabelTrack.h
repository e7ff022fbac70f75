#pragma once
// The label of an AI-tracking range: an amber box (a top strip in the speed mode) with a white
// frame shown while the range is the one at the play head (or the one being recorded) in the
// AI-tracking and make-point modes. UI thread only.
#include "seekbar/KeyFrameLabelBase.h"
#include "ui/ColorLabel.h"

namespace Editor {

class KeyFrameLabelTrack : public KeyFrameLabelBase {
public:
    KeyFrameLabelTrack(UIBase* layer, KeyFrame* keyFrame);
    ~KeyFrameLabelTrack() override;

    // Marks the selected AI-tracking range on every AI-tracking label.
    void drawSelf(UIPrograme& ctx) override;
    void setSelected(bool selected) override;

    ColorLabel mFill;
    ColorLabel mFrame;
};

}  // namespace Editor
