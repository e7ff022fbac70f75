#pragma once
// The label of a kept range: a white frame (the cut-video state shows it on the selected range)
// and the range's drag handles, which the camera-screen form leaves hidden. UI thread only.
#include "seekbar/KeyFrameLabelBase.h"
#include "seekbar/KeyFrameRangeButton.h"
#include "ui/ColorLabel.h"

namespace Editor {

class KeyFrameLabelCutVideo : public KeyFrameLabelBase {
public:
    KeyFrameLabelCutVideo(UIBase* layer, KeyFrame* keyFrame);
    ~KeyFrameLabelCutVideo() override;

    ColorLabel mFrame;
    KeyFrameRangeButton mButton;
};

}  // namespace Editor
