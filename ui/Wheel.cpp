/*
 * Runs a dial whose value is held as the pixel offset of a scale, mTickBase, from the widget's
 * centre. setValue rebuilds the scale and its ticks for a value; scrollBy shifts it within the
 * range, recycles ticks that left the view and reports the rounded pick. Drags call scrollBy
 * directly, flings set a velocity that drawSelf spends frame by frame, and once the dial rests
 * drawSelf snaps it through setValue.
 */
#include "ui/Wheel.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/DeviceInfo.h"
#include "ui/HapticDevice.h"
#include "ui/LayoutManager.h"

namespace Editor {

namespace {
constexpr int kMaxRecycleRounds = 1000;
float centreX(const UIRect& r) {
    return (r.x0 + r.x1) / 2;
}
}  // namespace

Wheel::Wheel() : mTickBase(this) {}

Wheel::~Wheel() = default;

float Wheel::cellWidth() const {
    return mGridCount > 0 ? (mRect.x1 - mRect.x0) / static_cast<float>(mGridCount) : 0.0f;
}

// Moving the scale left raises the value, hence the minus: with 10-pixel cells and a scale centre
// at -30 the position is 3.
float Wheel::position() const {
    const float m = cellWidth();
    if (m <= 0) return static_cast<float>(mValue);
    return -(mTickBase.mAbsoluteRect.x0 + mTickBase.mAbsoluteRect.x1) / 2 / m;
}

void Wheel::initLayout(LayoutBase& binder, nlohmann::json& node) {
    UIBase::initLayout(binder, node);
    mGridCount = node.value("gridCount", 60);
    mMaxValue = node.value("maxValue", 40);
    const std::vector<float> big = LayoutManager::readFloat4(node, "bigGrid", {0, 0, 2, 24});
    const std::vector<float> small = LayoutManager::readFloat4(node, "smallGrid", {0, 0, 1, 12});
    std::copy(big.begin(), big.end(), mBigGrid);
    std::copy(small.begin(), small.end(), mSmallGrid);
    setValue(0, true);
}

// Scrolling does not update mValue, so the pick is read back from the scale: at an old width of
// 600 with 60 cells, a centre of -30 is value 3. The callback is not told.
void Wheel::updateLayout() {
    UIBase::updateLayout();
    const float width = mRect.x1 - mRect.x0;
    if (width == mLaidOutWidth) return;
    // The scale and ticks are pixels of the old width: read the value with the old cell width.
    const int value = mLaidOutWidth > 0 && mGridCount > 0
                          ? static_cast<int>(std::round(-centreX(mTickBase.mAbsoluteRect) /
                                                        (mLaidOutWidth / static_cast<float>(mGridCount))))
                          : mValue;
    setValue(value, false);
}

void Wheel::setValue(int value, bool notify) {
    mVelocity = 0;
    mValue = value;
    const float m = cellWidth();
    mLaidOutWidth = m > 0 ? mRect.x1 - mRect.x0 : 0;
    mTicks.clear();
    if (m <= 0) {
        // Nothing to place before the first layout; the width change builds the scale.
        mTickBase.setRect(UIRect(0.5f, 0.5f, 0, 1), UIRect(0, 0, 0, 0));
        if (notify && mValueCallback) mValueCallback(static_cast<float>(value));
        return;
    }
    // For a range of 40, value 3 and 10-pixel cells the scale spans -430 to 370, putting its
    // centre 30 pixels left.
    mTickBase.setRect(UIRect(0.5f, 0.5f, 0, 1),
                      UIRect(-(mMaxValue + value) * m, (mMaxValue - value) * m, 0, 0));
    for (int i = -(mGridCount / 2); i <= mGridCount / 2; ++i) {
        auto tick = std::make_unique<ColorLabel>(&mTickBase, UIRect(0.5f, 0.5f, 0.5f, 0.5f),
                                                 UIRect(0, 0, 0, 0), std::vector<float>{1, 1, 1, 1});
        tick->mAbsoluteRect.x0 = tick->mAbsoluteRect.x1 = i * m;
        placeTick(*tick, i * m);
        mTicks.push_back(std::move(tick));
    }
    // A zero scroll recycles the ticks, first placed around 0, into the view around the value, and
    // sends the report.
    scrollBy(0, false, notify);
}

void Wheel::placeTick(ColorLabel& tick, float x) {
    const float m = cellWidth();
    const int k = m > 0 ? static_cast<int>(std::round(x / m)) : 0;
    const float* grid = k % 10 == 0 ? mBigGrid : mSmallGrid;
    const float yo = grid[1], w = grid[2], h = grid[3];
    tick.setRadius(w / 2);
    tick.setRect(tick.mRelativeRect, UIRect(x - w / 2 * UI_SCALE, x + w / 2 * UI_SCALE,
                                            (yo - h / 2) * UI_SCALE, (yo + h / 2) * UI_SCALE));
}

void Wheel::scrollBy(float dx, bool haptic, bool notify) {
    const float m = cellWidth();
    if (m <= 0 || mTicks.empty()) return;
    const float c = centreX(mRect);
    float d = dx;
    // The scale's ends may reach the centre but not cross it, so the pick stays within the range.
    if (mTickBase.mRect.x0 + dx > c) d = c - mTickBase.mRect.x0;
    if (c > mTickBase.mRect.x1 + dx) d = c - mTickBase.mRect.x1;
    UIRect a = mTickBase.mAbsoluteRect;
    a.x0 += d;
    a.x1 += d;
    mTickBase.setRect(mTickBase.mRelativeRect, a);

    bool moved = false;
    for (int round = 0; round < kMaxRecycleRounds; ++round) {
        ColorLabel& last = *mTicks.back();
        ColorLabel& first = *mTicks.front();
        if (centreX(last.mRect) > mRect.x1 + m / 2) {
            placeTick(last, centreX(first.mAbsoluteRect) - m);
        } else if (mRect.x0 - m / 2 > centreX(first.mRect)) {
            placeTick(first, centreX(last.mAbsoluteRect) + m);
        } else {
            break;
        }
        moved = true;
        // The next round takes the outermost ticks from the front and back, so the order has to be
        // restored after each move.
        std::stable_sort(mTicks.begin(), mTicks.end(),
                         [](const auto& l, const auto& r) { return l->mRect.x0 < r->mRect.x0; });
    }
    // One pulse per call, however many ticks moved.
    if (haptic && moved) HapticDevice::pulse(20, 0x3000, 0x3000);

    for (auto& tick : mTicks) {
        const float x = centreX(tick->mRect);
        // Ticks beyond the range ends are hidden; the 0.1 pixel margin keeps the end ticks
        // themselves from vanishing through rounding.
        tick->setVisible(!(mTickBase.mRect.x0 - 0.1f > x || x > mTickBase.mRect.x1 + 0.1f));
    }
    if (notify && mValueCallback) {
        mValueCallback(std::round(-centreX(mTickBase.mAbsoluteRect) / m));
    }
}

bool Wheel::onDown(float, float) {
    return true;
}

bool Wheel::onUp() {
    return true;
}

bool Wheel::onMove(float dx, float) {
    scrollBy(-dx, true, true);
    return true;
}

bool Wheel::onFling(float vx, float) {
    mVelocity = 2 * vx;
    return true;
}

bool Wheel::onClick(float) {
    return true;
}

void Wheel::drawSelf(UIPrograme&) {
    // A speed of 20 falls to 18, then 16.2; snapping waits until it is at most 1 and the press has
    // ended.
    if (std::fabs(mVelocity) > 1) {
        scrollBy(mVelocity, true, true);
        mVelocity *= 0.9f;
        return;
    }
    if (mPressed || cellWidth() <= 0) return;
    const float p = position();
    const float k = std::round(p);
    // The tolerance stops a resting dial from rebuilding its ticks every frame; 3.4 snaps to 3.
    if (std::fabs(p - k) > 0.01f) setValue(static_cast<int>(k), true);
}

}  // namespace Editor
