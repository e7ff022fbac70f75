#include "states/ClipKeyFrame.h"

#include "states/EditorStateEditBase.h"
#include "timeline/KeyFrameManager.h"

namespace Editor {

KeyFrame* findClipKeyFrame(int type, int window) {
    if (KeyFrame* k = keyFrameOfTypeAt(type, window, 0)) return k;
    // With a snap tolerance of 0 (or less) the nearest-point rule finds nothing, not even a
    // point exactly at 0: take that one.
    for (KeyFrame& k : gKeyFrameManager.mKeyFrames) {
        if (k.type != type || &k == gKeyFrameManager.mEditingKeyFrame) continue;
        if (window != -1 && k.wid != -1 && k.wid != window) continue;
        if (k.point && k.t0 == 0) return &k;
    }
    return nullptr;
}

KeyFrame* clipKeyFrame(int type, int window) {
    if (KeyFrame* k = findClipKeyFrame(type, window)) return k;
    KeyFrame* started = gKeyFrameManager.startAddKeyFrame(window, 0, type);
    if (!started) return nullptr;
    started->t1 = started->t0 + KEYFRAME_POINT_SPAN;
    gKeyFrameManager.stopAddKeyFrame();
    return findClipKeyFrame(type, window);
}

}  // namespace Editor
