#include "editor/EditorStateFactory.h"

#include "base/Log.h"
#include "editor/EditorStateNone.h"

namespace Editor {

namespace {

struct StateEntry {
    unsigned mode;
    const char* className;
    // Builds the state; null while this build has no such state.
    EditorStateBase* (*make)(UIBase* parent);
};

// Every mode that has a state of its own. Modes 6, 7, 9, 100, 101 and all others give None.
constexpr StateEntry kStates[] = {
    {KEYFRAME_MAKE_POINT, "EditorStateMakePoint", nullptr},
    {KEYFRAME_CHANGE_SPEED, "EditorStateChangeSpeed", nullptr},
    {KEYFRAME_AI_TRACK, "EditorStateAiTrack", nullptr},
    {KEYFRAME_CUT_VIDEO, "EditorStateCutVideo", nullptr},
    {KEYFRAME_STABILIZATION, "EditorStateStabilization", nullptr},
    {KEYFRAME_ASPECT, "EditorStateAspect", nullptr},
    {KEYFRAME_ONE_CUT, "EditorStateOneCut", nullptr},
    {KEYFRAME_SPLIT_SCREEN, "EditorStateSplitScreen", nullptr},
    {KEYFRAME_SMALL_TEMPLATE, "EditorStateSmallTemplate", nullptr},
    {KEYFRAME_HUD, "EditorStateHud", nullptr},
    {KEYFRAME_JPG_VIEW, "EditorStateJpgView", nullptr},
    {KEYFRAME_CAMERA_CONTROL_UVC, "EditorStateCameraControlUVC", nullptr},
    {KEYFRAME_LAYOUT_EDIT, "EditorStateLayoutEdit", nullptr},
    {KEYFRAME_VIDEO_VIEW, "EditorStateVideoView", nullptr},
    {KEYFRAME_FILTER, "EditorStateFilter", nullptr},
    {KEYFRAME_COLOR_CORRECTION, "EditorStateColorCorrection", nullptr},
    {KEYFRAME_CALIBRATION_STAB, "EditorStateCalibrationStab", nullptr},
    {KEYFRAME_GYRO_EDITING, "EditorStateGyroEditing", nullptr},
    {KEYFRAME_ASPECT_PHOTO, "EditorStateAspect", nullptr},
};

const StateEntry* findEntry(unsigned mode) {
    for (const StateEntry& entry : kStates) {
        if (entry.mode == mode) return &entry;
    }
    return nullptr;
}

}  // namespace

const char* editorStateClassName(unsigned mode) {
    const StateEntry* entry = findEntry(mode);
    return entry ? entry->className : "EditorStateNone";
}

EditorStateBase* createEditorState(UIBase* parent, unsigned mode) {
    const StateEntry* entry = findEntry(mode);
    if (entry && entry->make) return entry->make(parent);
    if (entry) {
        logWarning("createEditorState mode[%u] %s is not available yet, EditorStateNone instead", mode,
                   entry->className);
    }
    return new EditorStateNone(parent);
}

}  // namespace Editor
