/*
 * Keeps one process-wide device pointer and forwards pulses to it; the pointer is not owned, so
 * install(nullptr) must come before the device is destroyed.
 */
#include "ui/HapticDevice.h"

#include "base/CommandLine.h"

namespace Editor {

namespace {
HapticDevice* gHapticDevice = nullptr;
}  // namespace

void HapticDevice::install(HapticDevice* device) {
    gHapticDevice = device;
}

HapticDevice* HapticDevice::installed() {
    return gHapticDevice;
}

void HapticDevice::pulse(uint32_t milliseconds, uint16_t largeMagnitude, uint16_t smallMagnitude) {
    // The switch is looked up on every pulse, not once at install.
    if (!gHapticDevice || gCommandLine.has("disable_haptic")) return;
    gHapticDevice->rumble(milliseconds, largeMagnitude, smallMagnitude);
}

}  // namespace Editor
