#pragma once
// The state colours of text labels, buttons, colour labels and image labels, placed after the
// UIBase part. The layout loader fills them; which one a widget draws with follows its disabled,
// checked and hovered state in that priority (ui/ColorRules.h). UI thread only.
#include <vector>

namespace Editor {

struct ColorBase {
    virtual ~ColorBase() = default;

    // The colour this widget draws with now: the rule of ui/ColorRules.h applied to the UIBase
    // part of the same object (color alone when the object has none).
    const std::vector<float>& currentColor() const;

    std::vector<float> color{1, 1, 1, 1};  // RGBA 0..1; "color", overridden by "normalColor"
    std::vector<float> disableColor;       // empty: not used
    std::vector<float> checkColor;
    std::vector<float> hoverColor;
    // Rim width in points, as the layout key "outLine" gives it; the code that draws the rim
    // (text rendering, colour labels) multiplies it by UI_SCALE once.
    float outLine = 0;
};

}  // namespace Editor
