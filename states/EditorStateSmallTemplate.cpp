/*
 * Builds the small-template state on the shared editing base: the constructor places two boxes
 * from the adopted seek bar's top upwards, makes the player's view leave room below and snapshots
 * this mode's key frames, and the overrides keep no state of their own.
 */
#include "states/EditorStateSmallTemplate.h"

#include "base/DeviceInfo.h"
#include "player/PlayerPanel.h"
#include "seekbar/SeekBar.h"
#include "timeline/KeyFrameManager.h"

namespace Editor {

EditorStateSmallTemplate::EditorStateSmallTemplate(UIBase* parent)
    : EditorStateEditBase(parent, KEYFRAME_SMALL_TEMPLATE, "MoldInfo", EDITOR_MODE_NORMAL),
      mTemplateBox(this),
      mTemplateStrip(&mTemplateBox) {
    const float strip = (onCameraScreenForm() ? 125 : 100) * UI_SCALE;
    mTemplateStrip.setRect(UIRect(0, 1, 1, 1), UIRect(0, 0, -strip, 0));
    float y = 0;
    if (adoptSeekBar()) y = gSeekBar->mRect.y1 - mRect.y0;
    // y is the seek bar's top measured from this state's bottom edge; without a seek bar it stays
    // 0 and the box starts at that edge.
    mTemplateBox.setRect(UIRect(0, 1, 0, 0), UIRect(0, 0, y, y + 120 * UI_SCALE));
    if (gPlayerPanel) {
        const float top = onCameraScreenForm() && gPlayerPanel->getViewAspect() > 0.9f ? -45 : 0;
        // Must follow setRect, whose result it reads. Dividing by UI_SCALE undoes the scaling: 200
        // at a scale of 2 gives 100.
        gPlayerPanel->setViewInsets((mTemplateBox.mRect.y0 - mRect.y0) / UI_SCALE, top);
    }
    mEditStartImage = 194;  // "seekbar_changespeed_start"
    mEditStopImage = 138;   // "makepoint_track_stop"
    gKeyFrameManager.getKeyFramesOfType(KEYFRAME_SMALL_TEMPLATE, mKeyFrameSnapshot);
}

EditorStateSmallTemplate::~EditorStateSmallTemplate() = default;

void EditorStateSmallTemplate::drawSelf(UIPrograme&) {}

void EditorStateSmallTemplate::showKeyFrameLabels(UIBase* labelLayer) {
    for (KeyFrameType type : {KEYFRAME_SENSOR_EVENT, KEYFRAME_SPLIT_SCREEN, KEYFRAME_MAKE_POINT, KEYFRAME_AI_TRACK,
                              KEYFRAME_CHANGE_SPEED, KEYFRAME_SMALL_TEMPLATE})
        showKeyFrameRanges(type, labelLayer);
}

bool EditorStateSmallTemplate::hasKeyFrames() {
    return gKeyFrameManager.hasKeyFrame(-1, KEYFRAME_SMALL_TEMPLATE);
}

}  // namespace Editor
