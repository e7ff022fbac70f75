/*
 * Looks for a speed key frame in the published snapshot, held just long enough to test the result.
 */
#include "timeline/KeyFrameAudioGate.h"

#include "timeline/KeyFrameManager.h"
#include "timeline/KeyFrameType.h"

namespace Editor {

bool KeyFrameAudioGate::inSpeedRange(int64_t time) const {
    return mManager.snapshot()->findKeyFrameAt(-1, time, KEYFRAME_CHANGE_SPEED) != nullptr;
}

}  // namespace Editor
