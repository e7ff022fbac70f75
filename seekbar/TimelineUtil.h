#pragma once
// Small helpers of the timeline widgets: interface image ids by name (0 for an unknown name), so
// that the code names the images it shows rather than their positions in the image table; the
// device-form test the widgets size by; the open-interval test of the edge rules; and what they
// read of the current editor state and play state. UI thread, except timelineImage and
// strictlyBetween (any thread).
#include <algorithm>
#include <cstdint>

namespace Editor {

class TimelineEditing;

unsigned timelineImage(const char* name);
// The camera's own screen (larger icons and outlines); false without device information.
bool onCameraScreen();

// Whether v lies strictly between a and b, in either order.
inline bool strictlyBetween(int64_t v, int64_t a, int64_t b) {
    return std::min(a, b) < v && v < std::max(a, b);
}

// The current editor state's mode number; 0 (none) without a state.
int currentStateType();
// gEditorState->isTrackingActive(); false without a state.
bool stateTrackingActive();
// The current state as an editing state, or null.
TimelineEditing* editingState();
// The open player's playing flag; false without one.
bool playerPlaying();

}  // namespace Editor
