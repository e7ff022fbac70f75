#pragma once
// One key frame: a time range or a time point of one editing kind, for one viewing window or all.
#include <cstdint>

namespace Editor {
class UIBase;
}

constexpr int KEYFRAME_PARAM_COUNT = 12;
// Point key frames span this many microseconds (t1 = t0 + 1001).
constexpr int64_t KEYFRAME_POINT_SPAN = 1001;

// Plain record, copied by value (editor-state snapshots, track samples, published snapshots).
// Times are microseconds of media time.
struct KeyFrameBase {
    int16_t wid = 0;    // pano view index; -1 = all windows
    int32_t type = 0;   // KeyFrameType
    int32_t trans = 3;  // transition curve index 0..3 (3 = ease in and out)
    int64_t t0 = 0;
    int64_t t1 = 0;                           // t0 + 1001 for point key frames
    bool point = false;                       // from the type's registry entry
    float params[KEYFRAME_PARAM_COUNT] = {};  // in the order of the type's parameter names
};

namespace Editor {

// Deletes a key frame's timeline label. The widget layer that makes labels sets it before it makes
// the first one; the key-frame model itself knows no widgets.
extern void (*gKeyFrameLabelDeleter)(UIBase* label);

// A key frame in the manager's list. It owns its timeline label (null until the timeline makes
// one) and deletes it with itself through gKeyFrameLabelDeleter; it is therefore not copyable.
// UI thread only.
struct KeyFrame : KeyFrameBase {
    UIBase* label = nullptr;

    KeyFrame() = default;
    explicit KeyFrame(const KeyFrameBase& base) : KeyFrameBase(base) {}
    KeyFrame(const KeyFrame&) = delete;
    KeyFrame& operator=(const KeyFrame&) = delete;
    ~KeyFrame();
};

}  // namespace Editor
