#pragma once

namespace Editor {

// A rectangle as four floats: left, right, bottom, top. The same record carries a relative
// rectangle (fractions of the parent's inner area), an absolute one (offsets in pixels) and a
// screen rectangle (drawable pixels, origin at the bottom left, y upwards).
struct UIRect {
    float x0 = 0;
    float x1 = 0;
    float y0 = 0;
    float y1 = 0;

    UIRect() = default;
    UIRect(float left, float right, float bottom, float top) : x0(left), x1(right), y0(bottom), y1(top) {}

    bool operator==(const UIRect&) const = default;
};

}  // namespace Editor
