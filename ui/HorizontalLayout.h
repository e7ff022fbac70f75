#pragma once
// A row: visible children side by side from the inner left, ordered by mLayoutIndex (stable),
// "space" points apart; a "fill" child takes the width the others leave. UI thread only.
#include "ui/UILayout.h"

namespace Editor {

class HorizontalLayout : public UILayout {
public:
    void layoutChildren() override;
};

// Children sorted by mLayoutIndex, equal indices in child order; mChildren is left as it is.
std::vector<UIBase*> childrenByLayoutIndex(const UIBase& layout);
// Nearest integer, halves away from zero.
int roundToInt(float v);

}  // namespace Editor
