#pragma once
// Turns an editor mode number (a `KeyFrameType` value) into a new editor state. UI thread only.
#include "editor/EditorStateBase.h"

namespace Editor {

// A new state for `mode` as a child of `parent`; the caller owns it. Never null: a mode without a
// state gives an EditorStateNone, and so does a mode whose state this build does not have yet (that
// case is logged with the missing class). An exception from a constructor propagates.
EditorStateBase* createEditorState(UIBase* parent, unsigned mode);

// The class that stands for `mode` ("EditorStateChangeSpeed" for 2, "EditorStateNone" for a mode
// without a state), whether or not this build has it.
const char* editorStateClassName(unsigned mode);

}  // namespace Editor
