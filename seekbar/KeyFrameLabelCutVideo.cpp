/*
 * Lays a white outline and the range's drag-handle button over one label; on the camera screen the
 * outline is thicker and the button is hidden at construction.
 */
#include "seekbar/KeyFrameLabelCutVideo.h"

#include "base/DeviceInfo.h"
#include "seekbar/TimelineUtil.h"

namespace Editor {

KeyFrameLabelCutVideo::KeyFrameLabelCutVideo(UIBase* layer, KeyFrame* keyFrame)
    : KeyFrameLabelBase(layer, keyFrame),
      mFrame(this, UIRect(0, 1, 0, 1), UIRect(), {1, 1, 1, 1}),
      mButton(this, keyFrame) {
    const bool camera = onCameraScreen();
    mFrame.outLine = camera ? 8 : 4;
    if (camera) mButton.setVisible(false);
}

KeyFrameLabelCutVideo::~KeyFrameLabelCutVideo() = default;

}  // namespace Editor
