#pragma once
// The kinds of key frame. The same numbers are the editor-mode numbers: the editor switches to the
// mode of a `KeyFrameType` value. Only the kinds stored as key frames have a registry entry.
#include <string>
#include <vector>

enum KeyFrameType : int {
    KEYFRAME_NONE = 0,
    KEYFRAME_MAKE_POINT = 1,
    KEYFRAME_CHANGE_SPEED = 2,
    KEYFRAME_AI_TRACK = 3,
    KEYFRAME_CUT_VIDEO = 4,
    KEYFRAME_STABILIZATION = 5,
    KEYFRAME_LOGO = 6,
    KEYFRAME_ACTIVE = 7,
    KEYFRAME_ASPECT = 8,
    KEYFRAME_ONE_CUT = 10,
    KEYFRAME_SPLIT_SCREEN = 11,
    KEYFRAME_SMALL_TEMPLATE = 12,
    KEYFRAME_HUD = 13,
    KEYFRAME_JPG_VIEW = 14,
    KEYFRAME_CAMERA_CONTROL_UVC = 15,
    KEYFRAME_LAYOUT_EDIT = 16,
    KEYFRAME_VIDEO_VIEW = 17,
    KEYFRAME_FILTER = 18,
    KEYFRAME_COLOR_CORRECTION = 19,
    KEYFRAME_CALIBRATION_STAB = 20,
    KEYFRAME_GYRO_EDITING = 21,
    KEYFRAME_ASPECT_PHOTO = 99,
    KEYFRAME_TRACK_DATA = 100,
    KEYFRAME_SENSOR_EVENT = 101,
};

// One registry row: how a stored kind is named in the key-frame file and what it carries.
struct KeyFrameTypeInfo {
    std::string name;                 // short name used in the key-frame file
    std::vector<std::string> params;  // parameter names in slot order
    bool point = false;               // key frames of the kind are time points (found by nearness)
    bool autoSave = false;            // the key-frame file is saved when one is finished or deleted
};
