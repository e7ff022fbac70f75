#pragma once
// A column: visible children stacked downwards from the inner top, ordered by mLayoutIndex
// (stable), touching ("space" is not used); a "fill" child takes the height the others leave.
// UI thread only.
#include "ui/UILayout.h"

namespace Editor {

class VerticalLayout : public UILayout {
public:
    void layoutChildren() override;
};

}  // namespace Editor
