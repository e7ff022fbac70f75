#pragma once
// The transparent backdrop of pop-up menus: consumes pointer input like every modal layer and,
// when the pointer is released or dragged on it, calls its close callback from its own task
// queue at its next draw (outside the pointer dispatch). UI thread only.
#include <functional>

#include "ui/ColorLabelBlockEvent.h"

namespace Editor {

class PopMenuBlockEvent : public ColorLabelBlockEvent {
public:
    PopMenuBlockEvent();
    ~PopMenuBlockEvent() override;

    bool onUp() override;
    bool onMove(float dx, float dy) override;

    std::function<void()> mCloseCallback;  // assigned by the owner; empty: nothing is closed
};

}  // namespace Editor
