#include "render/DrawableSphere.h"

#include <cmath>

namespace gf {

namespace {

// Grid numbering: ring 0 (north pole) and ring 40 (south pole) have one vertex per segment,
// rings 1 to 39 have 81 columns (column 80 repeats column 0 with u = 1).
int gridIndex(int r, int s) {
    if (r == 0) return s;
    if (r == DrawableSphere::kRings) return 80 + 39 * 81 + s;
    return 80 + (r - 1) * 81 + s;
}

}  // namespace

DrawableSphere::DrawableSphere() {
    constexpr double kStep = 4.5 * M_PI / 180.0;
    std::vector<float> gridPositions(kVertexCount * 3);
    std::vector<float> gridTexcoords(kVertexCount * 2);
    for (int r = 0; r <= kRings; ++r) {
        const int columns = (r == 0 || r == kRings) ? kSegments : kSegments + 1;
        const double t = r * kStep;
        for (int s = 0; s < columns; ++s) {
            const double f = s * kStep;
            const int k = gridIndex(r, s);
            double x = kRadius * std::sin(t) * std::sin(f);
            double y = kRadius * std::cos(t);
            double z = -kRadius * std::sin(t) * std::cos(f);
            if (r == 0 || r == kRings) x = z = 0.0;  // exactly on the poles
            gridPositions[k * 3 + 0] = float(x);
            gridPositions[k * 3 + 1] = float(y);
            gridPositions[k * 3 + 2] = float(z);
            gridTexcoords[k * 2 + 0] = float(double(s) / kSegments);
            gridTexcoords[k * 2 + 1] = float(1.0 - double(r) / kRings);
        }
    }

    // Triangles wound counter-clockwise as seen from the centre.
    std::vector<int> triangles;
    triangles.reserve(kIndexCount);
    auto add = [&](int r0, int s0, int r1, int s1, int r2, int s2) {
        triangles.insert(triangles.end(), {gridIndex(r0, s0), gridIndex(r1, s1), gridIndex(r2, s2)});
    };
    for (int s = 0; s < kSegments; ++s) add(0, s, 1, s, 1, s + 1);
    for (int r = 1; r <= kRings - 2; ++r) {
        for (int s = 0; s < kSegments; ++s) {
            add(r, s, r + 1, s, r + 1, s + 1);
            add(r, s, r + 1, s + 1, r, s + 1);
        }
    }
    for (int s = 0; s < kSegments; ++s) add(kRings - 1, s, kRings, s, kRings - 1, s + 1);

    // Vertices are numbered in the order the triangle list first uses them.
    std::vector<int> renumber(kVertexCount, -1);
    mPositions.reserve(kVertexCount * 3);
    mTexcoords.reserve(kVertexCount * 2);
    mIndices.reserve(triangles.size());
    for (int k : triangles) {
        if (renumber[k] < 0) {
            renumber[k] = int(mPositions.size() / 3);
            mPositions.insert(mPositions.end(), &gridPositions[k * 3], &gridPositions[k * 3] + 3);
            mTexcoords.insert(mTexcoords.end(), &gridTexcoords[k * 2], &gridTexcoords[k * 2] + 2);
        }
        mIndices.push_back(uint32_t(renumber[k]));
    }
    initVAO(3, 2);
}

}  // namespace gf
