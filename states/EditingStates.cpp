/*
 * Fills the editor-state factory with one creator function per editing mode. Registering builds no
 * state: a creator runs when the factory is asked for its mode, and it gets the parent widget for
 * the new state. Most modes share one template, while the two aspect modes need creators of their
 * own because their constructor takes more arguments.
 */
#include "states/EditingStates.h"

#include "editor/EditorStateFactory.h"
#include "states/EditorStateAiTrack.h"
#include "states/EditorStateAspect.h"
#include "states/EditorStateCalibrationStab.h"
#include "states/EditorStateCameraControlUVC.h"
#include "states/EditorStateChangeSpeed.h"
#include "states/EditorStateColorCorrection.h"
#include "states/EditorStateCutVideo.h"
#include "states/EditorStateFilter.h"
#include "states/EditorStateGyroEditing.h"
#include "states/EditorStateHud.h"
#include "states/EditorStateJpgView.h"
#include "states/EditorStateLayoutEdit.h"
#include "states/EditorStateMakePoint.h"
#include "states/EditorStateOneCut.h"
#include "states/EditorStateSmallTemplate.h"
#include "states/EditorStateSplitScreen.h"
#include "states/EditorStateStabilization.h"
#include "states/EditorStateVideoView.h"

namespace Editor {

namespace {

// Gives any state that is built from its parent alone the creator signature the table needs. A
// state whose constructor takes more has to get its own function, as the aspect state does. The
// new object is handed to the caller and no pointer to it is kept here.
template <typename State>
EditorStateBase* make(UIBase* parent) {
    return new State(parent);
}

// The aspect state serves the video mode and the photo mode.
EditorStateBase* makeAspect(UIBase* parent) {
    return new EditorStateAspect(parent, KEYFRAME_ASPECT, EDITOR_MODE_NORMAL);
}
// The key-frame type passed on is the one this creator is registered under below; the two must
// stay equal, or the state would work on the other mode's key frames.
EditorStateBase* makeAspectPhoto(UIBase* parent) {
    return new EditorStateAspect(parent, KEYFRAME_ASPECT_PHOTO, EDITOR_MODE_PHOTO);
}

}  // namespace

void registerEditingStates() {
    registerEditorState(KEYFRAME_MAKE_POINT, make<EditorStateMakePoint>);
    registerEditorState(KEYFRAME_SPLIT_SCREEN, make<EditorStateSplitScreen>);
    registerEditorState(KEYFRAME_SMALL_TEMPLATE, make<EditorStateSmallTemplate>);
    registerEditorState(KEYFRAME_VIDEO_VIEW, make<EditorStateVideoView>);
    registerEditorState(KEYFRAME_CUT_VIDEO, make<EditorStateCutVideo>);
    registerEditorState(KEYFRAME_CHANGE_SPEED, make<EditorStateChangeSpeed>);
    registerEditorState(KEYFRAME_ASPECT, makeAspect);
    registerEditorState(KEYFRAME_ASPECT_PHOTO, makeAspectPhoto);
    registerEditorState(KEYFRAME_CAMERA_CONTROL_UVC, make<EditorStateCameraControlUVC>);
    registerEditorState(KEYFRAME_LAYOUT_EDIT, make<EditorStateLayoutEdit>);
    registerEditorState(KEYFRAME_STABILIZATION, make<EditorStateStabilization>);
    registerEditorState(KEYFRAME_JPG_VIEW, make<EditorStateJpgView>);
    registerEditorState(KEYFRAME_HUD, make<EditorStateHud>);
    registerEditorState(KEYFRAME_AI_TRACK, make<EditorStateAiTrack>);
    registerEditorState(KEYFRAME_GYRO_EDITING, make<EditorStateGyroEditing>);
    registerEditorState(KEYFRAME_CALIBRATION_STAB, make<EditorStateCalibrationStab>);
    registerEditorState(KEYFRAME_FILTER, make<EditorStateFilter>);
    registerEditorState(KEYFRAME_COLOR_CORRECTION, make<EditorStateColorCorrection>);
    registerEditorState(KEYFRAME_ONE_CUT, make<EditorStateOneCut>);
}

}  // namespace Editor
