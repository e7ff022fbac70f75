#include "states/EditingStates.h"

#include "editor/EditorStateFactory.h"
#include "states/EditorStateMakePoint.h"
#include "states/EditorStateSmallTemplate.h"

namespace Editor {

namespace {

template <typename State>
EditorStateBase* make(UIBase* parent) {
    return new State(parent);
}

}  // namespace

void registerEditingStates() {
    registerEditorState(KEYFRAME_MAKE_POINT, make<EditorStateMakePoint>);
    registerEditorState(KEYFRAME_SMALL_TEMPLATE, make<EditorStateSmallTemplate>);
}

}  // namespace Editor
