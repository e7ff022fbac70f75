#pragma once
// The gesture layer: one pointer-state record that turns single-pointer touch events and the
// mouse reports of the main window into the events widgets understand, delivered through one
// listener. Coordinates are drawable pixels with the origin at the bottom left; times are ns.
// UI thread only.
#include <cstdint>

#include "ui/VelocityTracker.h"

// The event types handed to InputListener::onInput. The widget dispatch also routes 3 (cancel)
// and 6 (scale without rotation), which the gesture layer never produces.
enum InputType {
    INPUT_DOWN = 0,          // x, y press point; v1, v2 press point
    INPUT_UP = 1,            // x, y press point; 0, 0
    INPUT_MOVE = 2,          // x, y press point; previous minus current position
    INPUT_CLICK = 4,         // x, y press point; click count, 0
    INPUT_FLING = 5,         // x, y press point; velocity x, y
    INPUT_GESTURE_END = 7,   // x, y press point; 0, 0
    INPUT_HOVER = 8,         // x, y press point; v1, v2 mouse position
    INPUT_WHEEL = 9,         // x, y mouse position; wheel x, y
    INPUT_SCALE = 10,        // x, y gesture centre; pinch amount, rotation
    INPUT_RIGHT_CLICK = 11,  // x, y mouse position; v1, v2 mouse position
};

namespace gf {

// The receiver of every gesture event; the main window is the one listener.
class InputListener {
public:
    virtual ~InputListener() = default;
    // x, y: the point used for hit testing; v1, v2: the event's values. True when consumed.
    virtual bool onInput(int type, float x, float y, float v1, float v2) = 0;
};

class InputBase {
public:
    virtual ~InputBase() = default;

    // One single-pointer touch event: action 0 down, 1 up, 2 move; point holds x and y.
    void onTouchEvent(int action, int64_t eventTimeNs, const float* point);
    // Mouse motion with no button held, whole pixels.
    void hover(float x, float y);
    void wheel(float x, float y, float wheelX, float wheelY);
    void rightClick(float x, float y);
    // A two-finger (pinch) or three-finger (rotate) gesture step at centre x, y.
    void multiGesture(float x, float y, int fingers, float distanceDelta, float angleDelta);

    InputListener* mListener = nullptr;
    float mLastX = -1;  // current pointer position while a touch is down, else -1
    float mLastY = -1;
    float mDownX = -1;  // press point
    float mDownY = -1;
    float mHoverX = -1;  // mouse position while no button is held
    float mHoverY = -1;
    bool mGesturePending = false;
    VelocityTracker mTracker;
    bool mClickPending = false;
    int64_t mDownTime = 0;  // ns; 0 after a click
    float mLastClickX = -1;
    float mLastClickY = -1;
    int64_t mLastClickTime = 0;  // ns
    int32_t mClickCount = 0;
    float mScale = 1.0f;  // UI scale for the click distance

private:
    void emit(int type, float x, float y, float v1, float v2);
};

// The program's one pointer-state record.
extern InputBase gInputBase;

}  // namespace gf
