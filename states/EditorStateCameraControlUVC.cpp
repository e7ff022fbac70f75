#include "states/EditorStateCameraControlUVC.h"

#include "base/CommandLine.h"
#include "states/EditorStateEditBase.h"
#include "ui/PlayState.h"

namespace Editor {

EditorStateCameraControlUVC::EditorStateCameraControlUVC(UIBase* parent)
    : EditorStateBase(parent, KEYFRAME_CAMERA_CONTROL_UVC, ""),
      mBackImage(this, UIRect(0, 0, 1, 1), 0, -gCommandLine.getInt("menu_pos"), 145,
                 0),  // "menu_back_button"
      mActionImage(this, UIRect(0.5f, 0.5f, 0, 0), 0, gCommandLine.getInt("seekbar_pos") + 10, 193,
                   100) {  // "seekbar_aitargetselect_start"
    setPlayState(true);
    mBackImage.mOnClick = [this] {
        setPlayState(false);
        setVisible(false);
        EditorStateEditBase::leavePlayer();
    };
    // No action is wired to the bottom image yet: a click on it is taken and does nothing.
    mActionImage.mOnClick = [] {};
}

EditorStateCameraControlUVC::~EditorStateCameraControlUVC() = default;

}  // namespace Editor
