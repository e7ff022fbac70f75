/*
 * Finds which grid quads a lens mesh draws and raises blend weights to 1 at the corners of those
 * quads. drawnQuads turns each lens's triangle list into flags, and balanceTwoLensWeights needs
 * the flags of both lenses to choose which lens to raise on each quad.
 */
#include "stitch/BlendCoverage.h"

#include <algorithm>

#include "stitch/MapPanoBase.h"

namespace algo {

namespace {

constexpr int kQuadColumns = kGridColumns - 1;
constexpr int kQuads = kQuadColumns * (kGridRows - 1);

template <typename Index>
std::vector<uint8_t> quadsOf(const Index* indices, size_t count) {
    std::vector<uint8_t> quads(kQuads, 0);
    for (size_t i = 0; indices != nullptr && i + 2 < count; i += 3) {
        // Widening to 64 bits keeps negative and large unsigned indices apart. The triangle (182,
        // 183, 363) has a = 182, so row 1, column 1 and quad 181.
        const int64_t a = std::min({int64_t(indices[i]), int64_t(indices[i + 1]), int64_t(indices[i + 2])});
        const int64_t row = a / kGridColumns, column = a % kGridColumns;
        // Vertices in the last row or column are no quad's top-left corner.
        if (a < 0 || row >= kGridRows - 1 || column >= kQuadColumns) continue;
        quads[size_t(row * kQuadColumns + column)] = 1;
    }
    return quads;
}

// Sets the weight of the quad's four corners to 1; counts the ones that were not.
size_t raiseCorners(std::vector<float>& texcoords, int quad) {
    const int a = (quad / kQuadColumns) * kGridColumns + quad % kQuadColumns;
    size_t changed = 0;
    for (const int v : {a, a + 1, a + kGridColumns, a + kGridColumns + 1}) {
        float& w = texcoords[size_t(3 * v + 2)];
        // Neighbouring quads share corners; one already raised is not counted again.
        if (w != 1.0f) {
            w = 1.0f;
            ++changed;
        }
    }
    return changed;
}

}  // namespace

std::vector<uint8_t> drawnQuads(const int32_t* indices, size_t count) {
    return quadsOf(indices, count);
}

std::vector<uint8_t> drawnQuads(const uint32_t* indices, size_t count) {
    return quadsOf(indices, count);
}

size_t balanceTwoLensWeights(std::vector<float>& lens0Texcoords, const std::vector<uint8_t>& lens0Quads,
                             std::vector<float>& lens1Texcoords, const std::vector<uint8_t>& lens1Quads) {
    if (lens0Texcoords.size() < size_t(kGridFloats) || lens1Texcoords.size() < size_t(kGridFloats) ||
        lens0Quads.size() != size_t(kQuads) || lens1Quads.size() != size_t(kQuads))
        return 0;
    size_t changed = 0;
    for (int q = 0; q < kQuads; ++q) {
        // With w0 = 0.3 and w1 = 0.4 the sum is 0.58; raising w1 to 1 makes it 1 while lens 0
        // keeps its fade.
        if (lens1Quads[size_t(q)])
            changed += raiseCorners(lens1Texcoords, q);
        else if (lens0Quads[size_t(q)])
            changed += raiseCorners(lens0Texcoords, q);
    }
    return changed;
}

}  // namespace algo
