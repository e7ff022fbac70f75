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

// The speed range of window 0 (not the one being recorded) at a time: a point frame nearer than
// the snap tolerance, or a range covering it; later frames in list order win.
const KeyFrameBase* speedRangeAt(const KeyFrameSnapshot& keys, int64_t timeUs) {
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
    return found;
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

namespace {

// The frame step before it is cut at the end of the speed range that covers the time.
int64_t uncutFrameStep(const KeyFrameSnapshot& keys, int64_t timeUs, const FrameStepParams& params) {
    float speed = keys.getSpeedAt(timeUs);
    if (!(speed >= MIN_SPEED_FACTOR)) speed = MIN_SPEED_FACTOR;  // also catches a speed that is not a number
    if (params.trackingTarget) speed = 1;
    const int64_t nominal = nominalFrameStep(params.frameRate);
    int64_t step = static_cast<int64_t>(static_cast<float>(nominal) * speed);
    if (params.halfStep) step = static_cast<int64_t>(static_cast<double>(step) * 0.5);
    return step;
}

}  // namespace

int64_t getFrameStep(const KeyFrameSnapshot& keys, int64_t timeUs, const FrameStepParams& params) {
    const int64_t step = uncutFrameStep(keys, timeUs, params);
    const int64_t nominal = nominalFrameStep(params.frameRate);
    const KeyFrameBase* found = speedRangeAt(keys, timeUs);
    if (found && timeUs + step > found->t1) return std::max(found->t1 - timeUs, nominal);
    return step;
}

int64_t keptFramesEnd(const KeptRange& range) {
    if (range.second == std::numeric_limits<int64_t>::max()) return range.second;
    return std::max(range.second - kFrameDueUs, range.first + 1);
}

int keptRangeOfFrame(const KeptRangeVector& ranges, int64_t timeUs) {
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (ranges[i].first - kFrameDueUs <= timeUs && timeUs < keptFramesEnd(ranges[i])) return static_cast<int>(i);
    }
    return -1;
}

int64_t nextPlayTime(const KeyFrameSnapshot& keys, const KeptRangeVector& ranges, int64_t timeUs,
                     const FrameStepParams& params) {
    const int64_t nominal = nominalFrameStep(params.frameRate);
    const int in = keptRangeOfFrame(ranges, timeUs);
    if (in < 0) return timeUs + getFrameStep(keys, timeUs, params);
    int64_t step = uncutFrameStep(keys, timeUs, params);
    const KeyFrameBase* speed = speedRangeAt(keys, timeUs);
    if (speed && step > nominal) {
        // A fast step ends on the first frame after the speed range's frames, counted in kept
        // time (a cut inside the range takes none): inside the range every second frame shows,
        // none of its own after the last of them, and the frame after it is not passed over.
        const int64_t left = keptTimeBefore(ranges, speed->t1) - keptTimeBefore(ranges, timeUs) - kFrameDueUs;
        if (step > left) step = std::min(step, std::max<int64_t>(1, (left + nominal - 1) / nominal) * nominal);
    } else if (speed && timeUs + step > speed->t1) {
        step = std::max(speed->t1 - timeUs, nominal);
    }
    int64_t next = timeUs + step;
    // What is left of the step after the range: past its end, or, for a range shorter than a
    // frame, past the one frame shown of it.
    const KeptRange& range = ranges[static_cast<size_t>(in)];
    int64_t end = range.second - range.first < nominal ? std::max(range.second, timeUs + nominal) : range.second;
    for (size_t i = static_cast<size_t>(in); i + 1 < ranges.size() && next >= keptFramesEnd(ranges[i]); ++i) {
        next = ranges[i + 1].first + std::max<int64_t>(0, next - end);
        end = ranges[i + 1].second;
    }
    return next;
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
