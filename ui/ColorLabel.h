#pragma once
// A rounded rectangle, or only its rim, in the colour of its state: the background of boxes,
// bars, separators and layout containers. UI thread only.
#include <vector>

#include "ui/ColorBase.h"
#include "ui/UIBase.h"

namespace Editor {

class ColorLabel : public UIBase, public ColorBase {
public:
    // The widget factory's label: no parent, white.
    ColorLabel();
    // A label made in code: `absolutePoints` is multiplied by UI_SCALE; laid out at once.
    ColorLabel(UIBase* parent, const UIRect& relative, const UIRect& absolutePoints,
               const std::vector<float>& color);
    ~ColorLabel() override;

    // Fills mRect with the current colour (nothing when it is empty or transparent); with
    // outLine above 0.1 only a rim about outLine / 2 pixels wide remains.
    void drawSelf(UIPrograme& ctx) override;
};

// Draws the rounded shape of `widget` with `color` and rim width `outLinePixels`; shared by the
// colour labels, the layout containers and buttons.
void drawColorShape(UIPrograme& ctx, UIBase& widget, const std::vector<float>& color, float outLinePixels);

}  // namespace Editor
