#pragma once
// Turns an editor mode number (a `KeyFrameType` value) into a new editor state. UI thread only.
//
// The editing states need the player, the views and the seek bar, which themselves read the current
// state through this framework; so the states live in a library above the player and register their
// makers here at start (the program's entry wires them), and this framework knows none of them.
#include "editor/EditorStateBase.h"

namespace Editor {

// Builds the state of one mode as a child of `parent`.
using EditorStateMaker = EditorStateBase* (*)(UIBase* parent);

// From now on `mode`'s state is built by `make`; null takes the registration back. False, with
// nothing registered, for a mode that has no state of its own (editorStateClassName gives
// "EditorStateNone" for it). Called at start, before the first player panel opens.
bool registerEditorState(unsigned mode, EditorStateMaker make);

// A new state for `mode` as a child of `parent`; the caller owns it. Never null: a mode without a
// state gives an EditorStateNone, and so does a mode whose state is not registered (that case is
// logged with the missing class). An exception from a constructor propagates.
EditorStateBase* createEditorState(UIBase* parent, unsigned mode);

// The class that stands for `mode` ("EditorStateChangeSpeed" for 2, "EditorStateNone" for a mode
// without a state), whether or not this build has it.
const char* editorStateClassName(unsigned mode);

}  // namespace Editor
