/*
 * Builds a one-image label whose picture and width are picked once, at construction, by whether
 * the key frame's type equals the editor state's type at that moment. The click handler compares
 * the types again when it runs, so it follows the current state.
 */
#include "seekbar/KeyFrameLabelIcon.h"

#include "base/DeviceInfo.h"
#include "seekbar/TimelineHost.h"
#include "seekbar/TimelineUtil.h"
#include "timeline/KeyFrameType.h"

namespace Editor {

namespace {

// Tested in order: a params[0] of -1 gives the smallest icon whatever the type, and make-point
// frames stay mid-sized even in their own state.
int iconWidth(const KeyFrame& kf, int stateType) {
    const bool camera = onCameraScreen();
    if (kf.params[0] == -1) return camera ? 18 : 9;
    if (kf.type != stateType || kf.type == KEYFRAME_MAKE_POINT) return camera ? 36 : 18;
    return camera ? 56 : 27;
}

}  // namespace

KeyFrameLabelIcon::KeyFrameLabelIcon(UIBase* layer, const UIRect& relative, KeyFrame* keyFrame,
                                     const char* ownImage, const char* otherImage)
    : KeyFrameLabelBase(layer, keyFrame), mImage(this) {
    const int state = currentStateType();
    const bool own = keyFrame->type == state;
    mImage.textureWidth = iconWidth(*keyFrame, state);
    mImage.mRelativeRect = relative;
    mImage.mPosX = 0;
    mImage.mPosY = 0;
    mImage.setTexture(timelineImage(own ? ownImage : otherImage));
    mImage.setClickCallback([this](UIBase*) {
        if (mKeyFrame && mKeyFrame->type == currentStateType())
            TimelineHost::current().requestSeek(mKeyFrame->t0);
    });
}

KeyFrameLabelIcon::~KeyFrameLabelIcon() = default;

}  // namespace Editor
