#pragma once
// The inward-facing UV sphere on whose inside the pano views show the equirectangular frame:
// radius 400 about the origin, +Y the north pole, 40 bands x 80 segments of 4.5 degrees, the
// seam column duplicated so u runs from 0 to 1 without a wrapped triangle. Built once with the
// render context on the UI thread.
#include "render/DrawableBase.h"

namespace gf {

class DrawableSphere : public DrawableBase {
public:
    static constexpr int kRings = 40;
    static constexpr int kSegments = 80;
    static constexpr float kRadius = 400.0f;
    static constexpr int kVertexCount = 80 + 39 * 81 + 80;           // 3,319
    static constexpr int kIndexCount = (80 + 38 * 80 * 2 + 80) * 3;  // 18,720

    DrawableSphere();
};

}  // namespace gf
