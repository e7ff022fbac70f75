#pragma once
// The haptic device over an SDL haptic handle opened by the main window: each pulse creates a
// left-right effect, runs it once and destroys it. The handle stays the opener's. UI thread only.
#include <SDL.h>

#include "ui/HapticDevice.h"

namespace Editor {

class SdlHapticDevice : public HapticDevice {
public:
    explicit SdlHapticDevice(SDL_Haptic* haptic);
    void rumble(uint32_t milliseconds, uint16_t largeMagnitude, uint16_t smallMagnitude) override;

private:
    SDL_Haptic* mHaptic;
};

}  // namespace Editor
