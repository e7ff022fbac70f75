#pragma once
// The live view of a camera attached as a USB video device (mode 15, the source "usb_camera",
// opened through the capture device the media input names: V4L2 on its device node here). It
// plays from entry until it is left with the back image; the bottom image has no action yet.
//
// Threads: UI thread only.
#include "editor/EditorStateBase.h"
#include "ui/ImageLabel.h"

namespace Editor {

class EditorStateCameraControlUVC : public EditorStateBase {
public:
    explicit EditorStateCameraControlUVC(UIBase* parent);
    ~EditorStateCameraControlUVC() override;

    ImageLabel mBackImage;
    ImageLabel mActionImage;  // its click does nothing yet
};

}  // namespace Editor
