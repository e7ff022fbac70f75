/*
 * Places a scroll container when rectangles are given; the default constructor sets none.
 */
#include "ui/ScrollBarBase.h"

namespace Editor {

ScrollBarBase::ScrollBarBase() = default;

ScrollBarBase::ScrollBarBase(UIBase* parent, const UIRect& relative, const UIRect& absolutePoints)
    : UIBase(parent) {
    setRectScaled(relative, absolutePoints);
}

ScrollBarBase::~ScrollBarBase() = default;

}  // namespace Editor
