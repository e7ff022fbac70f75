/*
 * Draws a filled rounded rectangle with an optional rim, sized from the widget's rectangle.
 * drawColorShape is shared with Button, which passes no rim.
 */
#include "ui/ColorLabel.h"

#include "base/DeviceInfo.h"
#include "render/UIPrograme.h"
#include "ui/ColorRules.h"

namespace Editor {

ColorLabel::ColorLabel() = default;

ColorLabel::ColorLabel(UIBase* parent, const UIRect& relative, const UIRect& absolutePoints,
                       const std::vector<float>& color)
    : UIBase(parent) {
    this->color = color;
    setRectScaled(relative, absolutePoints);
}

ColorLabel::~ColorLabel() = default;

// outLinePixels is in pixels, so callers scale points first: outLine 1.5 at a UI_SCALE of 2 gives
// 3.
void drawColorShape(UIPrograme& ctx, UIBase& widget, const std::vector<float>& color, float outLinePixels) {
    if (colorDrawsNothing(color)) return;
    const UIRect& r = widget.mRect;
    ctx.mShapeProgram.draw(widget.mMvp.data(), color, {r.x1 - r.x0, r.y1 - r.y0, outLinePixels, 0},
                           widget.mRadius, ctx.mPlane);
}

void ColorLabel::drawSelf(UIPrograme& ctx) {
    drawColorShape(ctx, *this, currentColor(), outLine * UI_SCALE);
}

}  // namespace Editor
