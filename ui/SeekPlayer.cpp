/*
 * Holds one installed player as a bare pointer that nothing here ever deletes.
 */
#include "ui/SeekPlayer.h"

namespace Editor {

namespace {
SeekPlayer* gSeekPlayer = nullptr;
}  // namespace

void SeekPlayer::install(SeekPlayer* player) {
    gSeekPlayer = player;
}

SeekPlayer* SeekPlayer::installed() {
    return gSeekPlayer;
}

}  // namespace Editor
