#pragma once
// An immutable copy of the key-frame list that the key-frame manager publishes after every change,
// for the threads that read the edit while the UI thread changes it (decoder: frame step and speed;
// export encoder: speed, speed segments and output duration). A reader takes the current snapshot
// with `KeyFrameManager::snapshot()` and may keep it as long as it likes; it never changes.
#include <cstdint>
#include <vector>

#include "timeline/KeptRanges.h"
#include "timeline/KeyFrame.h"

class KeyFrameSnapshot {
public:
    std::vector<KeyFrameBase> keyFrames;  // in list order
    int editingIndex = -1;                // position of the key frame being added, -1 = none
    int64_t duration = 0;                 // media duration, microseconds
    int64_t snapTolerance = 0;            // microseconds

    const KeyFrameBase* editing() const {
        return editingIndex < 0 ? nullptr : &keyFrames[static_cast<size_t>(editingIndex)];
    }
    // The key frame of a kind at a time (the shared rule), or null.
    const KeyFrameBase* findKeyFrameAt(int wid, int64_t time, int type) const;
    // Kept ranges of the cut key frames, [0, duration] without any.
    void getKeptRanges(KeptRangeVector& out) const;
    // Speed factor at a media time from the speed key frames of window 0.
    float getSpeedAt(int64_t time) const;
    // Appends one segment per speed key frame of window 0 and adds kept lengths to every element.
    void getSpeedSegments(std::vector<SpeedSegment>& out) const;
    // Output duration in microseconds after cuts and the speed of window 0, at least 1.
    int64_t outputDurationAfterSpeed(const KeptRangeVector& ranges) const;
};
