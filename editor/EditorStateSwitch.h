#pragma once
// The editor-mode switch that the player panel performs on ON_SWITCH_EDITOR_MODE, when it opens
// media and when all edits are cleared. The states rely on its order: the key frames are read
// again before the old state goes, the old state's destructor runs before the new state exists,
// and the new state is announced to the whole panel last.
//
// Threads: UI thread only.
#include <functional>

#include "editor/EditorStateBase.h"
#include "timeline/KeyFrameManager.h"

namespace Editor {

// What the switch asks of the player panel, step by step.
struct EditorStateSwitchSteps {
    // Reads the key-frame list again and rebuilds the kept ranges, telling the decoder.
    std::function<void()> reloadKeyFrames;
    // Leaving the one-cut mode (10) for make point (1): seek to the first kept range.
    std::function<void()> seekToFirstKeptRange;
    // PlayerPanel::setViewInsets (bottom inset, top offset), in points.
    std::function<void(float bottomInset, float topOffset)> setViewInsets;
    // Builds the new state; createEditorState when empty.
    std::function<EditorStateBase*(UIBase* parent, unsigned mode)> createState;
};

// Replaces gEditorState with a new state for `mode` under `stateParent` and dispatches
// onEditorStateChanged over `panel`'s subtree. False, with nothing done, when `mode` is the current
// mode. A state constructor that throws is logged and an EditorStateNone takes its place, so
// gEditorState is never left null.
bool switchEditorState(UIBase* panel, UIBase* stateParent, unsigned mode,
                       const EditorStateSwitchSteps& steps);

// The switch's re-read for the program's key-frame model: unsaved edits are dropped by reading the
// key-frame file again, then the kept ranges are rebuilt and `rangesChanged` runs. Without a
// key-frame file (player and gyro-editing modes) the list in memory is what there is: nothing is
// read, so a start-up template stays.
void reloadKeyFramesForSwitch(KeyFrameManager& manager, KeptRangeList& ranges,
                              const std::function<void()>& rangesChanged);

}  // namespace Editor
