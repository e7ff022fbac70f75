#pragma once
// Small helpers of the timeline widgets: interface image ids by name (0 for an unknown name), so
// that the code names the images it shows rather than their positions in the image table; the
// device-form test the widgets size by; and the open-interval test of the edge rules. Any thread
// (the form test reads gDeviceInfo, set before the UI starts).
#include <algorithm>
#include <cstdint>

namespace Editor {

unsigned timelineImage(const char* name);
// The camera's own screen (larger icons and outlines); false without device information.
bool onCameraScreen();

// Whether v lies strictly between a and b, in either order.
inline bool strictlyBetween(int64_t v, int64_t a, int64_t b) {
    return std::min(a, b) < v && v < std::max(a, b);
}

}  // namespace Editor
