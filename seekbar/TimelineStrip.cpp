/*
 * Turns a zoom scale into the strip's pixel width and the key-frame snap tolerance. setRanges
 * stores the ranges and limits the scale, applyScale does the arithmetic once the strip has a
 * height, and updateLayout repeats it when that height changes. The tolerance lives in the shared
 * key-frame manager, so the strip scaled last decides it.
 */
#include "seekbar/TimelineStrip.h"

#include <cmath>

#include "base/DeviceInfo.h"
#include "seekbar/TimelineHost.h"
#include "timeline/KeyFrameManager.h"
#include "ui/SeekBarSimple.h"

namespace Editor {

TimelineStrip::TimelineStrip(UIBase* parent, const UIRect& relative, const UIRect& absolute)
    : UIBase(parent),
      mBackground(this, UIRect(0, 1, 0, 1), UIRect(), {0.5f, 0.5f, 0.5f, 1}),
      mLabelLayer(this) {
    mLabelLayer.bringToFront();
    setRectScaled(relative, absolute);
}

TimelineStrip::~TimelineStrip() {
    releaseLabels();
}

void TimelineStrip::releaseLabels() {
    for (KeyFrame& kf : gKeyFrameManager.mKeyFrames) {
        if (!kf.label) continue;
        if (kf.label->mParent != this && kf.label->mParent != &mLabelLayer) continue;
        UIBase* label = kf.label;
        kf.label = nullptr;
        delete label;
    }
}

void TimelineStrip::updateLayout() {
    UIBase::updateLayout();
    const float h = mRect.y1 - mRect.y0;
    if (h > 0 && h != mSizedHeight) applyScale();
}

float TimelineStrip::maxTiles(const KeptRangeVector& ranges, float frameRate) {
    const int64_t sum = SeekBarSimple::total(ranges);
    int fps = static_cast<int>(std::lround(frameRate));
    if (fps == 0) fps = 30;
    return static_cast<float>(static_cast<double>(sum) * fps / 1000000.0);
}

void TimelineStrip::setRanges(const KeptRangeVector& ranges, float scale) {
    mRanges = ranges;
    mScale = scale;
    if (scale == 0) {
        const int64_t seconds = SeekBarSimple::total(ranges) / 1000000;
        // Whole seconds are cut, not rounded: 1.9 s counts as 1 and gives 2 tiles, 90 s gives 20.
        mScale = static_cast<float>(seconds < 2 ? 2 : (seconds > 20 ? 20 : seconds));
    }
    const float most = maxTiles(ranges, TimelineHost::current().frameRate());
    // The frame limit wins even over the minimum of 2: 40000 us at 30 fps allows 1.2 tiles.
    if (mScale > most) mScale = most;
    mSizedHeight = 0;
    applyScale();
}

void TimelineStrip::applyScale() {
    const float h = mRect.y1 - mRect.y0;
    if (!(h > 0) || !(mScale > 0)) return;
    // Recorded before setRect, so a layout that setRect may trigger finds the height unchanged and
    // does not come back here.
    mSizedHeight = h;
    const float x0 = mAbsoluteRect.x0;
    setRect(mRelativeRect, UIRect(x0, x0 + h * mScale, 0, 0));
    const double total = static_cast<double>(SeekBarSimple::total(mRanges));
    // With UI_SCALE 2, h 60, scale 10 and 10 s kept, 30 of 600 pixels cover 500000 us.
    gKeyFrameManager.mSnapTolerance = static_cast<int64_t>(UI_SCALE * 15 * total / (h * mScale));
}

}  // namespace Editor
