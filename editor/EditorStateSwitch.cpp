/*
 * Replaces the current editing state in a fixed sequence, with the panel's part supplied as
 * callbacks that may be empty. reloadKeyFramesForSwitch does the key-frame step, which PlayerPanel
 * passes in as reloadKeyFrames.
 */
#include "editor/EditorStateSwitch.h"

#include <exception>

#include "base/Log.h"
#include "editor/EditorStateFactory.h"
#include "editor/EditorStateNone.h"

namespace Editor {

bool switchEditorState(UIBase* panel, UIBase* stateParent, unsigned mode,
                       const EditorStateSwitchSteps& steps) {
    const unsigned current = gEditorState ? static_cast<unsigned>(gEditorState->mType) : 0;
    // Compares with the state that really exists: after EditorStateNone stood in for mode 2,
    // current is 0, so asking for 2 again makes a new attempt.
    if (gEditorState && current == mode) return false;
    if (steps.reloadKeyFrames) steps.reloadKeyFrames();
    if (current == KEYFRAME_ONE_CUT && mode == KEYFRAME_MAKE_POINT && steps.seekToFirstKeptRange) {
        steps.seekToFirstKeptRange();
    }
    // Cleared before the delete so that code reached from the old state's destructor finds null,
    // not a half-destroyed state.
    EditorStateBase* old = gEditorState;
    gEditorState = nullptr;
    delete old;
    if (steps.setViewInsets) steps.setViewInsets(0, 0);
    EditorStateBase* next = nullptr;
    try {
        next =
            steps.createState ? steps.createState(stateParent, mode) : createEditorState(stateParent, mode);
    } catch (const std::exception& e) {
        logError("switchEditorState mode[%u] failed: %s", mode, e.what());
    } catch (...) {
        logError("switchEditorState mode[%u] failed", mode);
    }
    if (!next) next = new EditorStateNone(stateParent);
    gEditorState = next;
    logInfo("switchEditorState mode[%u] state[%d]", mode, static_cast<int>(next->mType));
    if (panel) panel->dispatchEditorStateChanged(next);
    return true;
}

void reloadKeyFramesForSwitch(KeyFrameManager& manager, KeptRangeList& ranges,
                              const std::function<void()>& rangesChanged) {
    if (!manager.mFilePath.empty()) {
        // A copy, so the arguments do not refer to a member that read may change.
        const std::string path = manager.mFilePath;
        manager.read(path, path);
    }
    manager.getKeptRanges(ranges);
    if (rangesChanged) rangesChanged();
}

}  // namespace Editor
