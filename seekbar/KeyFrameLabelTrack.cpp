/*
 * Draws a box over a tracking range and keeps the white frame on at most one tracking label. A
 * label's draw pass settles the selection for the whole list, not just for itself: the key frame
 * being edited wins, else the lookup at the play head decides, and the result goes out through
 * setSelected.
 */
#include "seekbar/KeyFrameLabelTrack.h"

#include "base/DeviceInfo.h"
#include "seekbar/TimelineHost.h"
#include "seekbar/TimelineUtil.h"
#include "timeline/KeyFrameLookup.h"
#include "timeline/KeyFrameManager.h"
#include "timeline/KeyFrameType.h"

namespace Editor {

KeyFrameLabelTrack::KeyFrameLabelTrack(UIBase* layer, KeyFrame* keyFrame)
    : KeyFrameLabelBase(layer, keyFrame),
      mFill(this, UIRect(0, 1, 0, 1), UIRect(), {1, 0.8f, 0, 0.3f}),
      mFrame(this, UIRect(0, 1, 0, 1), UIRect(), {1, 1, 1, 1}) {
    mFrame.outLine = onCameraScreen() ? 8 : 4;
    mFrame.setVisible(false);
    if (currentStateType() == KEYFRAME_CHANGE_SPEED) {
        mFill.setRadius(std::vector<float>{3, 3, 0, 0});
        // Both vertical anchors sit on the same edge, so the offset alone gives the strip its
        // thickness.
        mFill.setRectScaled(UIRect(0, 1, 1, 1), UIRect(0, 0, onCameraScreen() ? -12.0f : -5.0f, 0));
        mFill.color = {1, 0.8f, 0, 1};
    }
}

KeyFrameLabelTrack::~KeyFrameLabelTrack() = default;

void KeyFrameLabelTrack::setSelected(bool selected) {
    mFrame.setVisible(selected);
}

void KeyFrameLabelTrack::drawSelf(UIPrograme& ctx) {
    KeyFrameLabelBase::drawSelf(ctx);
    TimelineHost& host = TimelineHost::current();
    const int state = currentStateType();
    if (state != KEYFRAME_AI_TRACK && state != KEYFRAME_MAKE_POINT) return;
    auto& list = gKeyFrameManager.mKeyFrames;
    const KeyFrameBase* selected = gKeyFrameManager.mEditingKeyFrame;
    // With no edit running and nothing found, selected stays null, and the loop below turns the
    // frame off on each label it reaches.
    if (!selected) {
        auto it =
            findKeyFrameAtIn(list.begin(), list.end(), nullptr, host.currentWindow(), currentPlayTime.load(),
                             KEYFRAME_AI_TRACK, gKeyFrameManager.mSnapTolerance);
        if (it != list.end()) selected = &*it;
    }
    for (KeyFrame& kf : list) {
        if (kf.type != KEYFRAME_AI_TRACK) continue;
        auto* label = dynamic_cast<KeyFrameLabelBase*>(kf.label);
        if (!label) break;  // labels are made in list order; the rest has none yet
        label->setSelected(&kf == selected);
    }
}

}  // namespace Editor
