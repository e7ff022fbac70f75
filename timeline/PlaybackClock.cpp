#include "timeline/PlaybackClock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>

#include "base/Log.h"
#include "timeline/KeyFrameType.h"

namespace Editor {

namespace {

constexpr float kFallbackFrameRate = 30;

bool oppositeSigns(int64_t a, int64_t b) {
    return (a < 0 && b > 0) || (a > 0 && b < 0);
}

}  // namespace

int64_t nominalFrameStep(float frameRate) {
    if (!(frameRate > 0) || !std::isfinite(frameRate)) {
        static std::mutex mutex;
        static std::set<float> logged;
        std::lock_guard<std::mutex> lock(mutex);
        if (logged.insert(std::isnan(frameRate) ? -1.0f : frameRate).second)
            logWarning("nominalFrameStep frame rate [%f] unusable, %.0f fps used", frameRate,
                       kFallbackFrameRate);
        frameRate = kFallbackFrameRate;
    }
    return static_cast<int64_t>(1000000.0f / frameRate);
}

int64_t getFrameStep(const KeyFrameSnapshot& keys, int64_t timeUs, const FrameStepParams& params) {
    float speed = keys.getSpeedAt(timeUs);
    if (!(speed >= MIN_SPEED_FACTOR)) speed = MIN_SPEED_FACTOR;  // also catches a speed that is not a number
    if (params.trackingTarget) speed = 1;
    const int64_t nominal = nominalFrameStep(params.frameRate);
    int64_t step = static_cast<int64_t>(static_cast<float>(nominal) * speed);
    if (params.halfStep) step = static_cast<int64_t>(static_cast<double>(step) * 0.5);

    const KeyFrameBase* editing = keys.editing();
    const KeyFrameBase* found = nullptr;
    int64_t nearest = keys.snapTolerance;
    for (const KeyFrameBase& k : keys.keyFrames) {
        if (&k == editing || k.type != KEYFRAME_CHANGE_SPEED || k.wid != 0) continue;
        if (k.point) {
            const int64_t distance = std::llabs(k.t0 - timeUs);
            if (distance < nearest) {
                nearest = distance;
                found = &k;
            }
        } else if (k.t0 <= timeUs && timeUs <= k.t1) {
            found = &k;
        }
    }
    if (found && timeUs + step > found->t1) return std::max(found->t1 - timeUs, nominal);
    return step;
}

PlaybackPacer::PlaybackPacer(Clock now) : mNow(std::move(now)) {}

bool PlaybackPacer::frameDue(int64_t nominalUs) {
    const int64_t now = mNow();
    const int64_t elapsed = now - mLastPaceTick;
    if (elapsed >= kStallNs) {
        mLastPaceTick = now;
        return true;
    }
    if (elapsed / 1000 < nominalUs) return false;
    mLastPaceTick += nominalUs * 1000;
    return true;
}

bool stopsRecordedRange(const KeyFrameBase& recording, const KeyFrameBase& other) {
    if (&recording == &other || other.wid != recording.wid) return false;
    if (recording.type == KEYFRAME_AI_TRACK) return other.type == KEYFRAME_MAKE_POINT;
    return other.type == recording.type;
}

bool clipRecordedRange(const KeyFrameBase& recording, const KeyFrameBase& other, int64_t& end) {
    bool moved = false;
    // other.t0 strictly between the range's start and its end so far: stop just before it.
    if (oppositeSigns(other.t0 - end, other.t0 - recording.t0)) {
        end = other.t0 - 1;
        moved = true;
    }
    // other.t1 strictly between them (a range met from its end side): stop just after it.
    if (oppositeSigns(other.t1 - recording.t0, other.t1 - end)) {
        end = other.t1 + 1;
        moved = true;
    }
    return moved;
}

}  // namespace Editor
