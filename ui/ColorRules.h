#pragma once
// The colour rules every drawing widget applies to its ColorBase part: which of its state colours
// it draws with, and whether that colour draws anything at all. UI thread only.
#include <vector>

#include "ui/ColorBase.h"

namespace Editor {

class UIBase;

// The colour `widget` draws with: disableColor while it or an ancestor is disabled, else
// checkColor while one is checked, else hoverColor while one is hovered (each only when set),
// else color. No widget: color.
const std::vector<float>& currentColor(const ColorBase& colors, const UIBase* widget);

// True when nothing is to be drawn with `color`: empty, fewer than four components, or an alpha
// not above 1e-5.
bool colorDrawsNothing(const std::vector<float>& color);

}  // namespace Editor
