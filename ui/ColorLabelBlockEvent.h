#pragma once
// A colour label that consumes all pointer input except hover and right click: the backdrop of
// modal screens. A click runs its click function (else its click callback) and is consumed even
// without either. UI thread only.
#include "ui/ColorLabel.h"

namespace Editor {

class ColorLabelBlockEvent : public ColorLabel {
public:
    ColorLabelBlockEvent() = default;
    ColorLabelBlockEvent(UIBase* parent, const UIRect& relative, const UIRect& absolutePoints,
                         const std::vector<float>& color)
        : ColorLabel(parent, relative, absolutePoints, color) {}

    bool onDown(float x, float y) override;
    bool onUp() override;
    bool onMove(float dx, float dy) override;
    bool onFling(float vx, float vy) override;
    bool onClick(float clickCount) override;
    bool onScale(float scale, float rotation) override;
    bool onGestureEnd() override;
    bool onCancel() override;
    bool onWheel(float delta) override;
    bool onHover(float x, float y) override;
    bool onRightClick(float x, float y) override;
    bool onKeyDown(SDL_Scancode key) override;
};

// The click of every modal layer: the widget's click function, else its click callback with the
// widget; consumed in every case.
bool modalClick(UIBase& widget);

}  // namespace Editor
