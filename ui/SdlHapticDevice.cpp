/*
 * Plays one left-right SDL effect per call, and does nothing without a haptic handle.
 */
#include "ui/SdlHapticDevice.h"

#include <cstring>

namespace Editor {

SdlHapticDevice::SdlHapticDevice(SDL_Haptic* haptic) : mHaptic(haptic) {}

void SdlHapticDevice::rumble(uint32_t milliseconds, uint16_t largeMagnitude, uint16_t smallMagnitude) {
    if (!mHaptic) return;
    SDL_HapticEffect effect;
    // The effect is a union with fields not set below, so they are cleared before SDL reads them.
    std::memset(&effect, 0, sizeof(effect));
    effect.type = SDL_HAPTIC_LEFTRIGHT;
    effect.leftright.length = milliseconds;
    effect.leftright.large_magnitude = largeMagnitude;
    effect.leftright.small_magnitude = smallMagnitude;
    const int id = SDL_HapticNewEffect(mHaptic, &effect);
    // A negative id means SDL could not create the effect.
    if (id < 0) return;
    SDL_HapticRunEffect(mHaptic, id, 1);
    SDL_HapticDestroyEffect(mHaptic, id);
}

}  // namespace Editor
