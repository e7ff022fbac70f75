#pragma once
// Registers every editing state of this folder with the editor-state factory
// (editor/EditorStateFactory.h). The program calls it once at start, before the first player
// opens; modes whose state is not built keep giving the empty state. UI thread.
namespace Editor {

void registerEditingStates();

}  // namespace Editor
