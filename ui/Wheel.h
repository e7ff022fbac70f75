#pragma once
// A horizontal ruler dial for picking an integer in [-mMaxValue, mMaxValue]: a row of ticks
// (a big one at every multiple of 10) dragged or flung sideways; the value under the centre is
// the pick. It coasts after a fling, snaps to the nearest whole value at rest, pulses once per
// passing cell and reports through its callback. A fixed pool of ticks is recycled from one side
// to the other. Positions are pixels of the current width, so a width change re-applies the
// value. UI thread only; the animation runs in drawSelf.
#include <deque>
#include <functional>
#include <memory>

#include "ui/ColorLabel.h"
#include "ui/UIBase.h"

namespace Editor {

class Wheel : public UIBase {
public:
    Wheel();
    ~Wheel() override;

    void drawSelf(UIPrograme& ctx) override;
    // Base keys, "gridCount", "maxValue", "bigGrid", "smallGrid", then the value 0 (reported).
    void initLayout(LayoutBase& binder, nlohmann::json& node) override;
    bool onDown(float x, float y) override;
    bool onUp() override;
    bool onMove(float dx, float dy) override;
    bool onFling(float vx, float vy) override;
    bool onClick(float clickCount) override;
    // After the base layout: when the width changed, the current value is set again.
    void updateLayout() override;

    // Rebuilds the scale with `value` under the centre; with notify the callback hears it.
    void setValue(int value, bool notify);
    // Moves the scale by dx pixels, never past the range ends, recycles ticks and reports.
    void scrollBy(float dx, bool haptic, bool notify);
    // Shapes one tick for the value at x pixels from the scale's centre and places it there.
    void placeTick(ColorLabel& tick, float x);
    // The value under the centre, unrounded; 0 before the first layout.
    float position() const;
    // Pixels per cell; 0 before the first layout.
    float cellWidth() const;

    std::function<void(float)> mValueCallback;
    int mGridCount = 60;
    int mMaxValue = 40;
    UIBase mTickBase;
    std::deque<std::unique_ptr<ColorLabel>> mTicks;  // sorted by screen x0
    float mVelocity = 0;                             // pixels per frame
    float mBigGrid[4] = {0, 0, 2, 24};               // unused, vertical offset, width, height (points)
    float mSmallGrid[4] = {0, 0, 1, 12};

private:
    int mValue = 0;           // the last value set, kept for a width that was 0
    float mLaidOutWidth = 0;  // the width the scale's pixels were computed for
};

}  // namespace Editor
