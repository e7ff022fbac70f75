/*
 * Tags the do-nothing state KEYFRAME_NONE, whichever mode number was asked for.
 */
#include "editor/EditorStateNone.h"

namespace Editor {

EditorStateNone::EditorStateNone(UIBase* parent) : EditorStateBase(parent, KEYFRAME_NONE, "") {}

}  // namespace Editor
