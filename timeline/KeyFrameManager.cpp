#include "timeline/KeyFrameManager.h"

#include <algorithm>
#include <cstdlib>

#include "base/Log.h"
#include "timeline/KeyFrameLookup.h"

Editor::KeyFrameManager gKeyFrameManager;
std::atomic<int64_t> currentPlayTime{0};

namespace Editor {

namespace {

bool windowMatches(int queried, int wid) {
    return queried == -1 || queried == wid;
}

}  // namespace

KeyFrameManager::KeyFrameManager() : mSnapshot(std::make_shared<const KeyFrameSnapshot>()) {}

KeyFrameManager::~KeyFrameManager() = default;

std::list<KeyFrame>::iterator KeyFrameManager::iteratorOf(const KeyFrameBase* keyFrame) {
    for (auto it = mKeyFrames.begin(); it != mKeyFrames.end(); ++it) {
        if (&*it == keyFrame) return it;
    }
    return mKeyFrames.end();
}

void KeyFrameManager::sortKeyFrames() {
    // std::list::sort is stable and moves no element, so pointers into the list stay valid.
    mKeyFrames.sort([](const KeyFrame& a, const KeyFrame& b) { return a.t0 < b.t0; });
}

bool KeyFrameManager::hasKeyFrame(int wid, int type) const {
    return std::any_of(mKeyFrames.begin(), mKeyFrames.end(),
                       [&](const KeyFrame& k) { return k.type == type && windowMatches(wid, k.wid); });
}

KeyFrame* KeyFrameManager::findKeyFrameAt(int wid, int64_t time, int type) {
    auto it = findKeyFrameAtIn(mKeyFrames.begin(), mKeyFrames.end(), mEditingKeyFrame, wid, time, type,
                               mSnapTolerance);
    return it == mKeyFrames.end() ? nullptr : &*it;
}

KeyFrame* KeyFrameManager::startAddKeyFrame(int wid, int64_t time, int type) {
    // A key frame left open would stay in the list unfinished and unsorted, and be saved so.
    if (mEditingKeyFrame) stopAddKeyFrame();
    mEditingKeyFrame = nullptr;

    if (type == KEYFRAME_AI_TRACK) {
        mPendingTrackSamples.clear();
    } else if (type != KEYFRAME_NONE) {
        for (const KeyFrame& k : mKeyFrames) {
            if (k.type == type && windowMatches(wid, k.wid) && k.t0 <= time && time <= k.t1) {
                logError("has select a keyframe, can't startAddKeyFrame");
                return nullptr;
            }
        }
    }

    KeyFrame& k = mKeyFrames.emplace_back();
    k.wid = static_cast<int16_t>(wid);
    k.t0 = k.t1 = time;
    k.type = type;
    const KeyFrameTypeInfo* info = typeInfo(type);
    k.point = info && info->point;
    mEditingKeyFrame = &k;
    logInfo("startAddKeyFrame type[%d] timestamp[%lld]", type, static_cast<long long>(time));
    publishSnapshot();
    return &k;
}

void KeyFrameManager::stopAddKeyFrame() {
    KeyFrameBase* r = mEditingKeyFrame;
    mEditingKeyFrame = nullptr;
    if (!r) {
        logError("has no mEditingKeyFrame, can't stopAddKeyFrame");
        return;
    }
    logInfo("stopAddKeyFrame type[%d] windowId[%d]", r->type, r->wid);

    int64_t length = r->t1 > r->t0 ? r->t1 - r->t0 : r->t0 - r->t1;
    if (r->t0 == r->t1 || (!r->point && length < 1000)) {
        auto it = iteratorOf(r);
        if (it != mKeyFrames.end()) mKeyFrames.erase(it);
        publishSnapshot();
        return;
    }
    if (r->t1 < r->t0) std::swap(r->t0, r->t1);
    sortKeyFrames();

    auto it = iteratorOf(r);
    if (it != mKeyFrames.end() && r->type == KEYFRAME_AI_TRACK && !mPendingTrackSamples.empty()) {
        completeTrackRange(*it);
    }
    publishSnapshot();

    const KeyFrameTypeInfo* info = typeInfo(r->type);
    if (info && info->autoSave) save();
}

void KeyFrameManager::completeTrackRange(KeyFrame& r) {
    const std::list<KeyFrameBase>& pending = mPendingTrackSamples;
    const int window = r.wid;

    // 1. Selection: the samples inside the range as it was recorded.
    struct Angles {
        float rx, ry, rz;
    };
    std::vector<Angles> original;
    std::vector<KeyFrameBase*> selected;
    for (KeyFrameBase& s : mPendingTrackSamples) {
        if (s.t0 < r.t0) continue;
        if (s.t0 > r.t1) break;
        original.push_back({s.params[0], s.params[1], s.params[2]});
        selected.push_back(&s);
    }
    const int n = static_cast<int>(selected.size());

    // 2. The range spans the samples; an end close to the media's end snaps to it.
    const int64_t firstT0 = pending.front().t0;
    const int64_t lastT0 = pending.back().t0;
    r.t0 = firstT0;
    r.t1 = lastT0;
    if (mDuration - r.t1 < 100000) r.t1 = mDuration;

    // 3. Mean over up to 21 neighbours of the unsmoothed values, centred on the sample: near an end
    // the window shrinks on both sides alike, since a one-sided mean there would trail a turning
    // view by half the window. A yaw within 90 degrees of the 0/360 seam is averaged with every
    // yaw turned by half a circle, so the mean stays on its side.
    for (int k = 0; k < n; ++k) {
        const float offset = std::abs(selected[k]->params[0] - 180.0f) > 90.0f ? 180.0f : 0.0f;
        const int half = std::min({10, k, n - 1 - k});
        float sumX = 0, sumY = 0, sumZ = 0;
        int m = 0;
        for (int j = k - half; j <= k + half; ++j) {
            float v = offset + original[j].rx;
            if (v > 360.0f) v -= 360.0f;
            sumX += v;
            sumY += original[j].ry;
            sumZ += original[j].rz;
            ++m;
        }
        float yaw = sumX / static_cast<float>(m) - offset;
        if (yaw < 0) yaw += 360.0f;
        selected[k]->params[0] = yaw;
        selected[k]->params[1] = sumY / static_cast<float>(m);
        selected[k]->params[2] = sumZ / static_cast<float>(m);
    }

    // 4. Merge with the AI-track ranges of the window that it touches.
    for (const KeyFrame& f : mKeyFrames) {
        if (f.type != KEYFRAME_AI_TRACK || f.wid != window) continue;
        if (f.t0 <= r.t0 && r.t0 <= f.t1) r.t0 = f.t0;
        if (f.t0 <= r.t1 && r.t1 <= f.t1) r.t1 = f.t1;
    }
    mKeyFrames.remove_if([&](const KeyFrame& f) {
        return &f != &r && f.type == KEYFRAME_AI_TRACK && f.wid == window && r.t0 <= f.t0 && f.t1 <= r.t1;
    });
    sortKeyFrames();

    // 5. The window's samples between the first and last pending sample are replaced.
    if (window >= 0 && window < 4) {
        std::list<KeyFrameBase>& samples = mTrackSamples[window];
        samples.remove_if([&](const KeyFrameBase& s) { return s.t0 >= firstT0 && s.t0 <= lastT0; });
        samples.insert(samples.end(), pending.begin(), pending.end());
        pruneTrackSamples(samples);
    }

    // 6.
    mPendingTrackSamples.clear();
}

void KeyFrameManager::pruneTrackSamples(std::list<KeyFrameBase>& samples) {
    if (samples.empty()) return;
    const int window = samples.front().wid;
    samples.remove_if([&](const KeyFrameBase& s) {
        auto it = findKeyFrameAtIn(mKeyFrames.begin(), mKeyFrames.end(), mEditingKeyFrame, window, s.t0,
                                   KEYFRAME_AI_TRACK, mSnapTolerance);
        return it == mKeyFrames.end();
    });
    samples.sort([](const KeyFrameBase& a, const KeyFrameBase& b) { return a.t0 < b.t0; });
}

void KeyFrameManager::deleteKeyFrameAt(int wid, int64_t time, int type) {
    if (type == KEYFRAME_NONE) return;
    KeyFrame* k = findKeyFrameAt(wid, time, type);
    // Asked for any window (-1), the samples to drop are those of the deleted range's own window:
    // left behind, they would still steer that window's view.
    const int sampleWindow = wid == -1 && k ? k->wid : wid;
    if (k) mKeyFrames.erase(iteratorOf(k));
    if (type == KEYFRAME_AI_TRACK && sampleWindow >= 0 && sampleWindow < 4) {
        pruneTrackSamples(mTrackSamples[sampleWindow]);
    }
    publishSnapshot();
    const KeyFrameTypeInfo* info = typeInfo(type);
    if (info && info->autoSave) save();
}

void KeyFrameManager::deleteKeyFramesOfType(int type) {
    // An open key frame of this kind goes with the others; one of another kind is finished rather
    // than left in the list unfinished.
    if (mEditingKeyFrame && mEditingKeyFrame->type != type) stopAddKeyFrame();
    mEditingKeyFrame = nullptr;
    mKeyFrames.remove_if([type](const KeyFrame& k) { return k.type == type; });
    if (type == KEYFRAME_AI_TRACK) {
        for (auto& samples : mTrackSamples) samples.clear();
    }
    publishSnapshot();
    const KeyFrameTypeInfo* info = typeInfo(type);
    if (info && info->autoSave) save();
}

void KeyFrameManager::clear() {
    mKeyFrames.clear();
    for (auto& samples : mTrackSamples) samples.clear();
    mDescription.clear();
    mEditingKeyFrame = nullptr;
    publishSnapshot();
}

void KeyFrameManager::setAspectKeyFrame(int value) {
    KeyFrame* k = findKeyFrameAt(-1, 0, KEYFRAME_ASPECT);
    if (!k) k = &mKeyFrames.emplace_back();
    k->t0 = 0;
    k->t1 = KEYFRAME_POINT_SPAN;
    k->type = KEYFRAME_ASPECT;
    k->params[0] = static_cast<float>(value);
    publishSnapshot();
}

void KeyFrameManager::getKeyFramesOfType(int type, std::vector<KeyFrameBase>& out) const {
    out.clear();
    for (const KeyFrame& k : mKeyFrames) {
        if (k.type == type) out.push_back(k);
    }
}

int64_t KeyFrameManager::getTrackedDuration() const {
    int64_t sum = 0;
    for (const KeyFrame& k : mKeyFrames) {
        if (k.type == KEYFRAME_AI_TRACK && &k != mEditingKeyFrame) sum += std::llabs(k.t1 - k.t0);
    }
    return sum;
}

void KeyFrameManager::getKeptRanges(KeptRangeVector& out) const {
    keptRangesIn(mKeyFrames.begin(), mKeyFrames.end(), mDuration, out);
}

void KeyFrameManager::getKeptRanges(KeptRangeList& out) const {
    KeptRangeVector ranges;
    getKeptRanges(ranges);
    out.store(std::move(ranges));
}

std::shared_ptr<const KeyFrameSnapshot> KeyFrameManager::snapshot() const {
    return mSnapshot.load();
}

void KeyFrameManager::publishSnapshot() {
    auto s = std::make_shared<KeyFrameSnapshot>();
    s->keyFrames.reserve(mKeyFrames.size());
    for (const KeyFrame& k : mKeyFrames) {
        if (&k == mEditingKeyFrame) s->editingIndex = static_cast<int>(s->keyFrames.size());
        s->keyFrames.push_back(k);
    }
    s->duration = mDuration;
    s->snapTolerance = mSnapTolerance;
    mSnapshot.store(std::move(s));
}

float KeyFrameManager::getSpeedAt(int64_t time) const {
    return snapshot()->getSpeedAt(time);
}

void KeyFrameManager::getSpeedSegments(std::vector<SpeedSegment>& out) const {
    snapshot()->getSpeedSegments(out);
}

int64_t KeyFrameManager::outputDurationAfterSpeed(const KeptRangeVector& ranges) const {
    return snapshot()->outputDurationAfterSpeed(ranges);
}

}  // namespace Editor

int64_t outputDurationAfterSpeed(const KeptRangeVector& ranges) {
    return gKeyFrameManager.outputDurationAfterSpeed(ranges);
}
