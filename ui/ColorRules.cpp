/*
 * Picks a widget's state colour by fixed priority and hands back a reference into its ColorBase,
 * so the result lives only as long as that object.
 */
#include "ui/ColorRules.h"

#include "ui/UIBase.h"

namespace Editor {

const std::vector<float>& currentColor(const ColorBase& colors, const UIBase* widget) {
    if (!widget) return colors.color;
    if (!colors.disableColor.empty() && widget->isDisabledInTree()) return colors.disableColor;
    if (!colors.checkColor.empty() && widget->isCheckedInTree()) return colors.checkColor;
    if (!colors.hoverColor.empty() && widget->isHoveredInTree()) return colors.hoverColor;
    return colors.color;
}

const std::vector<float>& ColorBase::currentColor() const {
    // ColorBase is not a UIBase, so the cast looks across the whole object; it gives null for a
    // non-widget, which then gets the plain color.
    return Editor::currentColor(*this, dynamic_cast<const UIBase*>(this));
}

bool colorDrawsNothing(const std::vector<float>& color) {
    // Written as a negated comparison so that a NaN alpha also counts as drawing nothing.
    return color.size() < 4 || !(color[3] > 1e-5f);
}

}  // namespace Editor
