#include "states/EditingStates.h"

#include "editor/EditorStateFactory.h"
#include "states/EditorStateHud.h"
#include "states/EditorStateMakePoint.h"
#include "states/EditorStateSmallTemplate.h"
#include "states/EditorStateSplitScreen.h"
#include "states/EditorStateVideoView.h"

namespace Editor {

namespace {

template <typename State>
EditorStateBase* make(UIBase* parent) {
    return new State(parent);
}

}  // namespace

void registerEditingStates() {
    registerEditorState(KEYFRAME_MAKE_POINT, make<EditorStateMakePoint>);
    registerEditorState(KEYFRAME_SPLIT_SCREEN, make<EditorStateSplitScreen>);
    registerEditorState(KEYFRAME_SMALL_TEMPLATE, make<EditorStateSmallTemplate>);
    registerEditorState(KEYFRAME_VIDEO_VIEW, make<EditorStateVideoView>);
    registerEditorState(KEYFRAME_HUD, make<EditorStateHud>);
}

}  // namespace Editor
