#pragma once
// The pop-up that turns the current window's view about its viewing axis (the roll of its
// camera) in steps of 2 degrees: a wheel of integer values v from -180 to 180, the angle 2v shown
// as text, the camera's roll set to -2v, and a reset button, checked while the view is turned.
// The angle lives in the window's camera; each new panel reads it back. A press and a move or
// release on the transparent layer around the box closes the panel through its close callable.
//
// Threads: UI thread only. The window is reached through the panels' host (the open player's
// current window); without one the panel turns nothing.
#include "ui/LayoutBase.h"
#include "ui/PopMenuBlockEvent.h"

namespace Editor {

class Button;
class TextLabel;
class Wheel;

class RotationZPanel : public PopMenuBlockEvent {
public:
    struct RotationZPanelLayout : LayoutBase {
        RotationZPanelLayout();
        TextLabel* degreesLabel = nullptr;
        Button* resetButton = nullptr;
        Wheel* wheel = nullptr;
    };

    explicit RotationZPanel(UIBase* parent);
    ~RotationZPanel() override;

    // The pop-up's own clicks are not consumed, so the box's controls take theirs.
    bool onClick(float clickCount) override;
    bool onFling(float vx, float vy) override;
    bool onScale(float scale, float rotation) override;
    bool onGestureEnd() override;
    bool onCancel() override;
    bool onWheel(float delta) override;

    // The wheel's value callable: label 2v followed by "°", roll and roll target -2v, reset
    // button checked while the angle is not 0.
    void onWheelValue(float v);
    // Levels the view and sets the wheel to 0.
    void onReset();

    // The wheel value that shows a camera roll of `rollDegrees`: the roll rounded, then halved
    // toward zero and negated, within -180..180. A roll beyond a whole turn is first taken modulo
    // 360 degrees (the same view); a roll that is not a finite number reads as 0 with a log line.
    static int wheelValueOfRoll(float rollDegrees);

    RotationZPanelLayout mLayout;
};

}  // namespace Editor
