#pragma once
// The closing gestures the phone forms' dialogs share: the system back key and the mouse's back
// button. UI thread.
#include <SDL.h>

#include "base/UserEvent.h"

namespace Editor {

inline constexpr int kBackScancode = 270;  // SDL_SCANCODE_AC_BACK
inline constexpr int kMouseBackButton = 4;

inline bool isBackKey(SDL_Scancode key) {
    return static_cast<int>(key) == kBackScancode;
}

inline bool isMouseBack(const SDL_Event& e) {
    return e.type == ON_MOUSE_BUTTON && e.user.code == kMouseBackButton;
}

}  // namespace Editor
