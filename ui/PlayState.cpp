/*
 * Applies play and pause requests to the installed player, if there is one, and passes the result
 * on to listeners and audio.
 */
#include "ui/PlayState.h"

#include "base/UserEvent.h"
#include "ui/UIBase.h"

namespace Editor {

namespace {
PlayStateHost* gPlayStateHost = nullptr;
}  // namespace

void installPlayStateHost(PlayStateHost* host) {
    gPlayStateHost = host;
}

PlayStateHost* installedPlayStateHost() {
    return gPlayStateHost;
}

void setPlayState(bool playing) {
    PlayStateHost* player = gPlayStateHost;
    if (!player) return;
    const int state = player->editorStateType();
    if (state == kPhotoViewState) return;
    if (!playing && state == kCameraControlUvcState) return;
    // The flag is stored before the event is pushed, so a handler reads the new value; a repeated
    // request pushes no event.
    if (player->isPlaying() != playing) {
        player->storePlaying(playing);
        UIBase::pushUserEvent(ON_PLAY_STATE_CHANGED, playing ? 1 : 0, nullptr);
    }
    if (AudioPlayFlags* audio = player->audio()) {
        audio->setPlaying(playing);
        audio->setExporting(player->hasExportingPanel());
    }
}

}  // namespace Editor
