#pragma once
// The clickable widget: a rounded rectangle in the colour of its state whose children (usually
// an icon and a caption) give it its look. Every click flips its checked flag. UI thread only.
#include "ui/ColorBase.h"
#include "ui/UIBase.h"

namespace Editor {

class Button : public UIBase, public ColorBase {
public:
    // The widget factory's button: transparent, fits its visible children.
    Button();
    ~Button() override;

    void drawSelf(UIPrograme& ctx) override;
    // Flips mChecked, then runs mOnClick, else mClickCallback with the button; false (not
    // consumed) with neither.
    bool onClick(float clickCount) override;
    // Desktop form only: hovered while visible, in a visible parent, with the point inside mRect.
    // Never consumes, so hover reaches every widget.
    bool onHover(float x, float y) override;
    // Nothing when the flag already has that value; else sets it and, with notify, calls
    // mClickCallback (never mOnClick).
    void setCheck(bool checked, bool notify) override;
};

}  // namespace Editor
