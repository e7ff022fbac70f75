/*
 * Steadies a tracked box by damping large size changes, then placing the box from one corner. The
 * sides are smoothed separately, the corner that moved least between the raw boxes is chosen, and
 * the position is worked back from it with the smoothed sides.
 */
#include "tracker/BoxSmoothing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// With previous 0.20, rate 0.3 and gate 0.1, a next of 0.30 exceeds the 0.02 allowed and gives
// 0.30 - 0.7 * 0.10 = 0.23; 0.21 passes unchanged.
float smoothSide(float next, float previous, float rate, float gate) {
    if (std::fabs(next - previous) > gate * previous) return next - (1 - rate) * (next - previous);
    return next;
}

}  // namespace

ObjectBox smoothBox(const ObjectBox& n, const ObjectBox& p, float sizeRate, float positionWeight,
                    float sizeGate) {
    const float w = smoothSide(n.w, p.w, sizeRate, sizeGate);
    const float h = smoothSide(n.h, p.h, sizeRate, sizeGate);

    // Corners top-left, top-right, bottom-left, bottom-right: offsets of each along x and y.
    const std::array<float, 4> nx{n.x, n.x + n.w, n.x, n.x + n.w};
    const std::array<float, 4> ny{n.y, n.y, n.y + n.h, n.y + n.h};
    const std::array<float, 4> px{p.x, p.x + p.w, p.x, p.x + p.w};
    const std::array<float, 4> py{p.y, p.y, p.y + p.h, p.y + p.h};
    std::array<float, 4> distance;
    for (int k = 0; k < 4; ++k) distance[k] = std::hypot(nx[k] - px[k], ny[k] - py[k]);

    ObjectBox out;
    out.x = n.x;
    out.y = n.y;
    for (int k = 0; k < 4; ++k) {
        bool nearest = true;
        for (int o = 0; o < 4; ++o)
            if (o != k && !(distance[k] < distance[o])) nearest = false;
        // The comparison is strict, so a tie for least, as in a pure shift, picks no corner and
        // keeps the new x and y.
        if (!nearest) continue;
        const float cornerX = nx[k] + (1 - positionWeight) * (px[k] - nx[k]);
        const float cornerY = ny[k] + (1 - positionWeight) * (py[k] - ny[k]);
        out.x = (k == 1 || k == 3) ? cornerX - w : cornerX;
        out.y = (k == 2 || k == 3) ? cornerY - h : cornerY;
        break;
    }
    if (out.x > 1) out.x -= 1;
    if (out.x < 0) out.x += 1;
    if (out.y > 1) out.y -= 1;
    if (out.y < 0) out.y += 1;
    out.w = std::clamp(w, 0.0f, 1.0f);
    out.h = std::clamp(h, 0.0f, 1.0f);
    out.score = 0;
    out.label = 1;
    return out;
}
