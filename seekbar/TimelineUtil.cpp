/*
 * Reads global interface state for the timeline widgets without requiring that it exists. A
 * missing table entry, device record, editor state or player yields 0, false or null.
 */
#include "seekbar/TimelineUtil.h"

#include "assets/ResourceRegistry.h"
#include "base/DeviceInfo.h"
#include "editor/EditorStateBase.h"
#include "seekbar/TimelineEditing.h"
#include "ui/PlayState.h"

namespace Editor {

unsigned timelineImage(const char* name) {
    // An unknown name is looked up without being added to the table.
    auto it = gTextureNames.find(name);
    return it == gTextureNames.end() ? 0u : static_cast<unsigned>(it->second);
}

bool onCameraScreen() {
    return gDeviceInfo && gDeviceInfo->hasForm(FORM_CAMERA_SCREEN);
}

int currentStateType() {
    return gEditorState ? static_cast<int>(gEditorState->mType) : 0;
}

bool stateTrackingActive() {
    return gEditorState && gEditorState->isTrackingActive();
}

TimelineEditing* editingState() {
    // dynamic_cast of a null pointer gives null, so having no state needs no test.
    return dynamic_cast<TimelineEditing*>(gEditorState);
}

bool playerPlaying() {
    PlayStateHost* player = installedPlayStateHost();
    return player && player->isPlaying();
}

}  // namespace Editor
