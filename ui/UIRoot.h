#pragma once
// The window-wide slots of the widget toolkit: the root of the widget tree (the main window's
// widget) and the overlays the main window owns but widgets create on demand (the debug label
// and the help tip). Also the clocks widgets time themselves by, replaceable for tests.
// UI thread only.
#include <cstdint>

namespace Editor {
class UIBase;
class UIDebugLabel;
class HelpTip;
}  // namespace Editor

// The main window's widget, set by the main window while it lives; null otherwise.
extern Editor::UIBase* gRootWidget;
// The debug overlay's class-path label (owned by the main window, replaced by the overlay).
extern Editor::UIDebugLabel* gDebugLabel;
// The desktop hover tip, created on first use; owned by the main window.
extern Editor::HelpTip* gHelpTip;

namespace Editor {

// gRootWidget, or, without one, the topmost ancestor of `widget` (itself when it has no parent).
UIBase* rootWidgetOf(UIBase* widget);

// Steady clock in nanoseconds and system clock in 100-nanosecond ticks.
int64_t steadyNowNs();
int64_t systemNowTicks();
// Replaces the clocks (null restores the real ones).
void setClocksForTest(int64_t (*steadyNs)(), int64_t (*systemTicks)());

}  // namespace Editor
