#pragma once
// The state colours of text labels, buttons, colour labels and image labels, placed after the
// UIBase part. The layout loader fills them; which one a widget draws with follows its disabled,
// checked and hovered state in that priority. UI thread only.
#include <vector>

namespace Editor {

struct ColorBase {
    std::vector<float> color{1, 1, 1, 1};  // RGBA 0..1; "color", overridden by "normalColor"
    std::vector<float> disableColor;       // empty: not used
    std::vector<float> checkColor;
    std::vector<float> hoverColor;
    float outLine = 0;  // pixels ("outLine" in points times UI_SCALE)
};

}  // namespace Editor
