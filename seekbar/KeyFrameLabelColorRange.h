#pragma once
// A plain coloured range on the timeline: key frames of kind 9 and the cut-video state's gap
// overlays. UI thread only.
#include <vector>

#include "seekbar/KeyFrameLabelBase.h"
#include "ui/ColorLabel.h"

namespace Editor {

class KeyFrameLabelColorRange : public KeyFrameLabelBase {
public:
    KeyFrameLabelColorRange(UIBase* layer, KeyFrame* keyFrame, const std::vector<float>& colour);
    ~KeyFrameLabelColorRange() override;

    ColorLabel mFill;
};

}  // namespace Editor
