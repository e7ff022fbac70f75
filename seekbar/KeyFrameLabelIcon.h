#pragma once
// The label of a point key frame: one icon centred on the key frame's place, large and in the
// state's own image when the key frame is of the current editor state's kind; a click on it then
// seeks to the key frame. UI thread only.
#include "seekbar/KeyFrameLabelBase.h"
#include "ui/ImageLabel.h"

namespace Editor {

class KeyFrameLabelIcon : public KeyFrameLabelBase {
public:
    // Image names: `ownImage` for the state's own kind, `otherImage` otherwise.
    KeyFrameLabelIcon(UIBase* layer, const UIRect& relative, KeyFrame* keyFrame, const char* ownImage,
                      const char* otherImage);
    ~KeyFrameLabelIcon() override;

    ImageLabel mImage;
};

}  // namespace Editor
