#include "editor/EditorStateBase.h"

#include <algorithm>

Editor::EditorStateBase* gEditorState = nullptr;

namespace Editor {

EditorStateBase::EditorStateBase(UIBase* parent, KeyFrameType type, const char* titleTag)
    : UIBase(parent), mType(type), mTitle(titleTag ? titleTag : "") {
    std::replace(mTitle.begin(), mTitle.end(), '\n', ' ');
    // The seek bar's timer pill ("timerTextBack", posY 26 or 48 on the camera screen) is reset here
    // once the seek bar exists; until then there is nothing to reset.
}

EditorStateBase::~EditorStateBase() = default;

void EditorStateBase::onPlaybackEnd() {}

bool EditorStateBase::onFrameDrawn(UIPrograme&, int64_t) {
    return false;
}

bool EditorStateBase::isTrackingActive() {
    return false;
}

}  // namespace Editor
