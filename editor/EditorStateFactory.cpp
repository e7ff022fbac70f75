/*
 * Looks up editor mode numbers in a fixed table and builds the matching state through a maker
 * registered at run time. kStates and gMakers are parallel arrays, so the index from findEntry
 * serves both; registration fills one slot and createEditorState calls it, falling back to
 * EditorStateNone.
 */
#include "editor/EditorStateFactory.h"

#include <cstddef>

#include "base/Log.h"
#include "editor/EditorStateNone.h"

namespace Editor {

namespace {

struct StateEntry {
    unsigned mode;
    const char* className;
};

// Every mode that has a state of its own. Modes 6, 7, 9, 100, 101 and all others give None.
constexpr StateEntry kStates[] = {
    {KEYFRAME_MAKE_POINT, "EditorStateMakePoint"},
    {KEYFRAME_CHANGE_SPEED, "EditorStateChangeSpeed"},
    {KEYFRAME_AI_TRACK, "EditorStateAiTrack"},
    {KEYFRAME_CUT_VIDEO, "EditorStateCutVideo"},
    {KEYFRAME_STABILIZATION, "EditorStateStabilization"},
    {KEYFRAME_ASPECT, "EditorStateAspect"},
    {KEYFRAME_ONE_CUT, "EditorStateOneCut"},
    {KEYFRAME_SPLIT_SCREEN, "EditorStateSplitScreen"},
    {KEYFRAME_SMALL_TEMPLATE, "EditorStateSmallTemplate"},
    {KEYFRAME_HUD, "EditorStateHud"},
    {KEYFRAME_JPG_VIEW, "EditorStateJpgView"},
    {KEYFRAME_CAMERA_CONTROL_UVC, "EditorStateCameraControlUVC"},
    {KEYFRAME_LAYOUT_EDIT, "EditorStateLayoutEdit"},
    {KEYFRAME_VIDEO_VIEW, "EditorStateVideoView"},
    {KEYFRAME_FILTER, "EditorStateFilter"},
    {KEYFRAME_COLOR_CORRECTION, "EditorStateColorCorrection"},
    {KEYFRAME_CALIBRATION_STAB, "EditorStateCalibrationStab"},
    {KEYFRAME_GYRO_EDITING, "EditorStateGyroEditing"},
    {KEYFRAME_ASPECT_PHOTO, "EditorStateAspect"},
};

constexpr size_t kStateCount = sizeof(kStates) / sizeof(kStates[0]);

// The registered makers, one a row of kStates; null while that state is not registered.
EditorStateMaker gMakers[kStateCount] = {};

// The row of `mode` in kStates, or -1.
int findEntry(unsigned mode) {
    // Modes are compared as unsigned, so a caller's -1 arrives as a very large number, matches no
    // row and ends as EditorStateNone.
    for (size_t i = 0; i < kStateCount; ++i) {
        if (kStates[i].mode == mode) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

bool registerEditorState(unsigned mode, EditorStateMaker make) {
    const int row = findEntry(mode);
    if (row < 0) {
        logError("registerEditorState mode[%u] has no state of its own, not registered", mode);
        return false;
    }
    // Replaces an earlier maker of this mode. KEYFRAME_ASPECT and KEYFRAME_ASPECT_PHOTO share a
    // class name but have separate rows, so each needs its own registration.
    gMakers[row] = make;
    return true;
}

const char* editorStateClassName(unsigned mode) {
    const int row = findEntry(mode);
    return row >= 0 ? kStates[row].className : "EditorStateNone";
}

EditorStateBase* createEditorState(UIBase* parent, unsigned mode) {
    const int row = findEntry(mode);
    if (row >= 0 && gMakers[row]) return gMakers[row](parent);
    // Only a row without a maker is worth a warning; for a mode outside the table EditorStateNone
    // is the regular result.
    if (row >= 0) {
        logWarning("createEditorState mode[%u] %s is not available yet, EditorStateNone instead", mode,
                   kStates[row].className);
    }
    return new EditorStateNone(parent);
}

}  // namespace Editor
