/*
 * Layers the lenses' values over one another at each grid vertex and stores the result as a byte.
 * Each lens covers what lies beneath it in proportion to its weight, so the order of the steps
 * matters and lens 0 ends on top.
 */
#include "stitch/BlendMask.h"

#include <cmath>

#include "base/Log.h"
#include "stitch/MapPanoBase.h"

void getBlendMaskSize(int* width, int* height) {
    *width = algo::kGridColumns;
    *height = algo::kGridRows;
}

namespace {

// Truncated towards zero, keeping the low 8 bits; a value no integer holds gives 0.
uint8_t maskByte(float b) {
    const float scaled = b * 255.0f;
    // Converting NaN, infinity or a value outside the int32 range would be undefined, so these are
    // turned away first.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 2147483520.0f) return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(scaled) & 0xFF);
}

}  // namespace

void buildBlendMask(const std::vector<std::vector<float>>& lensTexcoords, uint8_t* rgba) {
    // Up to four lenses take part; an array of the wrong size is left out rather than read
    // past its end.
    const float* arrays[4] = {nullptr, nullptr, nullptr, nullptr};
    for (size_t i = 0; i < lensTexcoords.size() && i < 4; ++i) {
        const std::vector<float>& a = lensTexcoords[i];
        if (a.empty()) continue;
        if (a.size() < static_cast<size_t>(algo::kGridFloats)) {
            logWarning("blend mask: lens %zu has %zu floats instead of %d; left out", i, a.size(),
                       algo::kGridFloats);
            continue;
        }
        arrays[i] = a.data();
    }
    // Counts the arrays passed in, not the usable ones: two entries keep the two-lens rule even if
    // one is empty.
    const bool twoLenses = lensTexcoords.size() == 2;

    for (int n = 0; n < algo::kGridVertices; ++n) {
        // Requires a positive u, and tests for a missing array before v and w read it.
        const auto counts = [&](int i) { return arrays[i] && arrays[i][3 * n] > 0.0f; };
        const auto v = [&](int i) { return arrays[i][3 * n + 1]; };
        const auto w = [&](int i) { return arrays[i][3 * n + 2]; };
        float b = 0.0f;
        if (twoLenses) {
            // With v = 0.25, w = 1 for lens 1 and v = 0.5, w = 0.5 for lens 0, b goes from 0.75 to
            // 0.625, stored as 159.
            if (counts(1)) b = (1.0f - v(1)) * w(1) + (1.0f - w(1)) * b;
            if (counts(0)) b = (1.0f - v(0)) * w(0) + (1.0f - w(0)) * b;
        } else {
            if (counts(2)) b = (1.0f - v(2)) * w(2) + (1.0f - w(2)) * b;
            if (counts(3)) b = (1.0f - v(3)) * w(3) + (1.0f - w(3)) * b;
            if (counts(1)) b = v(1) * w(1) + (1.0f - w(1)) * b;
            if (counts(0)) b = v(0) * w(0) + (1.0f - w(0)) * b;
        }
        rgba[4 * n] = maskByte(b);
    }
}
