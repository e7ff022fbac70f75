/*
 * Turns a pointer position or a value set by code into a clamped value, a handle position and a
 * fill. Both routes, onMove and setValue, store mValue, then call updateHandle, then the callback,
 * which learns from its flag whether the user moved the slider. Positions are shares of the range,
 * (value - mMin) / (mMax - mMin), so mMax must stay above mMin. The handle size and the slider
 * height each edit their own half of the one track rectangle, the x insets and the y extent.
 */
#include "ui/SliderBase.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/DeviceInfo.h"
#include "ui/HapticDevice.h"
#include "ui/InputBase.h"
#include "ui/LayoutManager.h"
#include "ui/ScrollBarBase.h"
#include "ui/Wheel.h"

namespace Editor {

namespace {
// Keeps a track without width from dividing by zero in onMove.
constexpr float kTrackEpsilon = 1.1920929e-7f;
}  // namespace

// The bars, mark and handle take mTrack as their parent, so mTrack must stay declared before them
// in the class.
SliderBase::SliderBase()
    : mTrack(this),
      mBackgroundBar(&mTrack, UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0), {0, 0, 0, 0.2f}),
      mProgressBar(&mTrack, UIRect(0, 0.5f, 0, 1), UIRect(0, 0, 0, 0), {1, 0.8f, 0, 1}),
      mDefaultMark(&mTrack, UIRect(0.5f, 0.5f, 0.5f, 0.5f), UIRect(-1, 1, -4, 4), {1, 1, 1, 1}),
      mHandleLabel(&mTrack, UIRect(0.5f, 0.5f, 0.5f, 0.5f), UIRect(0, 0, 0, 0), {1, 1, 1, 1}) {
    mTrack.setRect(UIRect(0, 1, 0.5f, 0.5f), UIRect(0, 0, 0, 0));
    // The function is virtual, but no override of a derived class can run while this constructor
    // does.
    SliderBase::setHandleSize(8);
    setSliderHeight(12);
    mDefaultMark.setVisible(false);
}

SliderBase::~SliderBase() = default;

void SliderBase::initLayout(LayoutBase& binder, nlohmann::json& node) {
    UIBase::initLayout(binder, node);
    setHandleSize(static_cast<float>(node.value("handleSize", 16)));
    setSliderHeight(static_cast<float>(node.value("sliderHeight", 12)));
    setDefaultPos(node.value("defaultPos", kNoDefault));
    mIntSlider = node.value("intSlider", false);
    const nlohmann::json range = node.value("range", nlohmann::json::array({0, 1}));
    if (!range.is_array()) (void)range.get<std::vector<float>>();  // the JSON type error
    // A range of zero width would divide every position by zero: refused like a reversed one.
    if (range.size() >= 2 && range[0].is_number() && range[1].is_number() &&
        range[1].get<float>() > range[0].get<float>()) {
        mMin = range[0].get<float>();
        mMax = range[1].get<float>();
        // The mark was placed for the old range above; its share of the track has to be worked out
        // again.
        setDefaultPos(mDefaultPos);
    }
    std::vector<float> c = LayoutManager::readColor(node, "progressColor");
    if (!c.empty()) mProgressBar.color = c;
    c = LayoutManager::readColor(node, "backgroundColor");
    if (!c.empty()) mBackgroundBar.color = c;
    const unsigned image = LayoutManager::readTextureId(node, "backgroundImage");
    if (image != 0) setBackgroundImage(image);
}

// Insets the track by half a handle at both ends, so that the handle stays inside the widget at
// the lowest and highest value: size 16 leaves 8 points on each side.
void SliderBase::setHandleSize(float size) {
    const float b = size / 2;
    mHandleLabel.setRectScaled(mHandleLabel.mRelativeRect, UIRect(-b, b, -b, b));
    UIRect track = mTrack.mAbsoluteRect;
    track.x0 = b * UI_SCALE;
    track.x1 = -b * UI_SCALE;
    mTrack.setRect(mTrack.mRelativeRect, track);
    mHandleLabel.setRadius(b);
    if (size > 10) {
        // The dot leaves a 2 point rim of the handle visible: size 16 gives a handle radius of 8
        // and a dot radius of 6.
        const float r = b - 2;
        auto dot = std::make_unique<ColorLabel>(&mHandleLabel, UIRect(0.5f, 0.5f, 0.5f, 0.5f),
                                                UIRect(-r, r, -r, r), std::vector<float>{1, 0.797f, 0, 1});
        dot->setRadius(r);
        mHandleDot = std::move(dot);
    }
    setDefaultPos(mDefaultPos);
}

void SliderBase::setSliderHeight(float height) {
    UIRect track = mTrack.mAbsoluteRect;
    track.y0 = -height / 2 * UI_SCALE;
    track.y1 = height / 2 * UI_SCALE;
    mTrack.setRect(mTrack.mRelativeRect, track);
    // Height 12 gives radius 5; heights below 2 would turn it negative without the lower bound.
    const float r = std::max(height / 2 - 1, 0.0f);
    mTrack.setRadius(r);
    mBackgroundBar.setRadius(r);
    mProgressBar.setRadius(r);
}

void SliderBase::setDefaultPos(float v) {
    mDefaultPos = v;
    if (v == kNoDefault) {
        mDefaultMark.setVisible(false);
        return;
    }
    mDefaultMark.setVisible(true);
    mDefaultMark.setRadius(1);
    // The mark is sized from the track height of this moment, which is why initLayout sets the
    // height first. Height 12 gives a mark 6 points wide and 17 high, so it sticks out of the
    // track.
    const float h = (mTrack.mAbsoluteRect.y1 - mTrack.mAbsoluteRect.y0) / UI_SCALE;
    // Only the drawn position is clamped; mDefaultPos keeps the value as given.
    const float p = std::clamp(v, mMin, mMax);
    const float t = (p - mMin) / (mMax - mMin);
    mDefaultMark.setRectScaled(UIRect(t, t, 0.5f, 0.5f), UIRect(-h / 4, h / 4, -(h + 5) / 2, (h + 5) / 2));
}

void SliderBase::setBackgroundImage(unsigned id) {
    if (id != 0) {
        mBackgroundBar.setVisible(false);
        mProgressBar.setVisible(false);
        auto image = std::make_unique<ImageLabel>(&mTrack, UIRect(0, 1, 0, 1), 0, 0, id, 0);
        mBackgroundImage = std::move(image);
        mBackgroundImage->sendToBack();
    } else {
        mBackgroundBar.setVisible(true);
        mProgressBar.setVisible(true);
        mBackgroundImage.reset();
    }
}

void SliderBase::setValue(float v) {
    mValue = v;
    if (mValue < mMin) mValue = mMin;
    if (mValue > mMax) mValue = mMax;
    updateHandle();
    if (mValueCallback) mValueCallback(mValue, false);
}

void SliderBase::updateHandle() {
    // With the range -1 to 1 and the value -0.5, t is 0.25 and the zero point z is 0.5, so the
    // fill covers 0.25 to 0.5 of the track. The min and max below keep its edges in order on both
    // sides of zero.
    const float t = (mValue - mMin) / (mMax - mMin);
    mHandleLabel.setRect(UIRect(t, t, 0.5f, 0.5f), mHandleLabel.mAbsoluteRect);
    const float z = (0 - mMin) / (mMax - mMin);
    mProgressBar.setRect(UIRect(std::min(t, z), std::max(t, z), 0, 1), mProgressBar.mAbsoluteRect);
}

bool SliderBase::onDown(float, float) {
    onMove(0, 0);
    return true;
}

bool SliderBase::onMove(float, float) {
    // The absolute pointer position is used, so a press can jump here with zero deltas and a drag
    // gathers no rounding error.
    const float px = gf::gInputBase.mLastX;
    const float x0 = mTrack.mRect.x0;
    const float x1 = mTrack.mRect.x1;
    // A track from 100 to 300 with the pointer at 150 gives about 0.25, which is 2 in a range of 0
    // to 8. Positions beyond the ends stick to them.
    const float t = std::clamp((px - x0) / (x1 - x0 + kTrackEpsilon), 0.0f, 1.0f);
    const float old = mValue;
    mValue = (mMax - mMin) * t + mMin;
    if (mIntSlider) {
        mValue = std::round(mValue);
        // With a default of 50, pointer values that round to 49, 50 or 51 all land on 50. The
        // pulse below compares with the previous value, so resting on the default does not repeat
        // it.
        if (std::fabs(mValue - std::round(mDefaultPos)) <= 1) mValue = mDefaultPos;
        if (mValue == mDefaultPos && mValue != std::round(old)) HapticDevice::pulse(50, 0x3000, 65535);
    }
    updateHandle();
    if (mValueCallback) mValueCallback(mValue, true);
    return true;
}

bool SliderBase::onClick(float) {
    return true;
}

void SliderBase::setValueCallback(SliderBase& widget, std::function<void(float, bool)> callback) {
    widget.mValueCallback = std::move(callback);
}

void SliderBase::setValueCallback(Wheel& widget, std::function<void(float)> callback) {
    widget.mValueCallback = std::move(callback);
}

void SliderBase::setValueCallback(ScrollBarBase& widget, std::function<void(float, float)> callback) {
    widget.mScrollCallback = std::move(callback);
}

}  // namespace Editor
