/*
 * Holds the toolkit's global pointers and supplies time through optional hooks: each clock
 * function calls its hook when one is set and otherwise reads the std::chrono clock. The root
 * lookup likewise prefers the global pointer to walking up the parents.
 */
#include "ui/UIRoot.h"

#include <chrono>

#include "ui/UIBase.h"

Editor::UIBase* gRootWidget = nullptr;
Editor::UIDebugLabel* gDebugLabel = nullptr;
Editor::HelpTip* gHelpTip = nullptr;

namespace Editor {

namespace {
int64_t (*gSteadyClock)() = nullptr;
int64_t (*gSystemClock)() = nullptr;
}  // namespace

UIBase* rootWidgetOf(UIBase* widget) {
    if (gRootWidget) return gRootWidget;
    UIBase* w = widget;
    while (w && w->mParent) w = w->mParent;
    return w;
}

int64_t steadyNowNs() {
    if (gSteadyClock) return gSteadyClock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t systemNowTicks() {
    if (gSystemClock) return gSystemClock();
    // Dividing nanoseconds by 100 gives ticks, so one second is 10,000,000 of them.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() /
           100;
}

void setClocksForTest(int64_t (*steadyNs)(), int64_t (*systemTicks)()) {
    gSteadyClock = steadyNs;
    gSystemClock = systemTicks;
}

}  // namespace Editor
