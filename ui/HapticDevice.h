#pragma once
// Short rumble pulses that sliders and the wheel give as feedback. The widgets only ask for a
// pulse; whether one is felt depends on the device the main window installs (none by default)
// and on the "disable_haptic" command-line switch. UI thread only.
#include <cstdint>

namespace Editor {

class HapticDevice {
public:
    virtual ~HapticDevice() = default;
    // One left-right rumble of `milliseconds` with the two motor magnitudes, run once.
    virtual void rumble(uint32_t milliseconds, uint16_t largeMagnitude, uint16_t smallMagnitude) = 0;

    // The device pulses go to; null (the default) means no pulse. Not owned.
    static void install(HapticDevice* device);
    static HapticDevice* installed();
    // A pulse on the installed device unless the command line has "disable_haptic".
    static void pulse(uint32_t milliseconds, uint16_t largeMagnitude, uint16_t smallMagnitude);
};

}  // namespace Editor
