// The blend mask: the two-lens and four-lens rules, lens order, truncation, and lists of one or
// three arrays (read as if the missing lenses were empty).
#include <gtest/gtest.h>

#include "stitch/BlendMask.h"
#include "stitch/MapPanoBase.h"

namespace {

using algo::kGridFloats;
using algo::kGridVertices;

// Gives each grid vertex the same (u, v, weight) triple, so one expected byte holds for the whole
// mask.
std::vector<float> lens(float u, float v, float w) {
    std::vector<float> a(kGridFloats);
    for (int n = 0; n < kGridVertices; ++n) {
        a[3 * n] = u;
        a[3 * n + 1] = v;
        a[3 * n + 2] = w;
    }
    return a;
}

// buildBlendMask gets a bare pointer without a size, so the buffer must already hold four bytes
// for each of the 181 x 91 vertices.
std::vector<uint8_t> mask(const std::vector<std::vector<float>>& lenses) {
    std::vector<uint8_t> rgba(181 * 91 * 4, 0);
    buildBlendMask(lenses, rgba.data());
    return rgba;
}

TEST(BlendMask, SizeIsTheGrid) {
    int w = 0, h = 0;
    getBlendMaskSize(&w, &h);
    EXPECT_EQ(w, 181);
    EXPECT_EQ(h, 91);
}

// Byte 0 is the blended value times 255, truncated: v = 0.25 in a two-lens list gives 0.75 x 255 =
// 191.25, stored as 191. Where both lenses of a pair see the vertex, one weight splits it: lens
// 0's for lenses 0 and 1, lens 3's for lenses 2 and 3. The 159 case is 0.5 x 0.5 + 0.5 x 0.75 =
// 0.625.
TEST(BlendMask, Rules) {
    const std::vector<float> none;
    // A negative u marks a vertex the lens does not see; the "nobody sees it" case shows that u =
    // 0 counts as unseen too.
    const std::vector<float> unseen = lens(-1.0f, 0.3f, 1.0f);
    struct Case {
        const char* label;
        std::vector<std::vector<float>> lenses;
        uint8_t expected;
    } cases[] = {
        {"lens 1 only, v 0.25", {unseen, lens(0.5f, 0.25f, 1.0f)}, 191},
        {"both, lens 0 full weight decides", {lens(0.5f, 0.625f, 1.0f), lens(0.5f, 0.25f, 1.0f)}, 95},
        {"half weights", {lens(0.5f, 0.5f, 0.5f), lens(0.5f, 0.0f, 1.0f)}, 191},  // 0.25 + 0.5 x 1
        {"nobody sees it", {unseen, lens(0.0f, 0.0f, 1.0f)}, 0},
        {"empty lens 1", {lens(0.5f, 0.2f, 1.0f), none}, 204},
        {"four lenses: 0 and 1 use v", {lens(0.5f, 0.25f, 0.5f), lens(0.5f, 0.5f, 1.0f), unseen, unseen}, 95},
        {"four lenses: 2 and 3 use 1 - v",
         {unseen, unseen, lens(0.5f, 0.25f, 1.0f), lens(0.5f, 0.5f, 0.5f)},
         159},
        {"one array: four-lens rule, others empty", {lens(0.5f, 0.2f, 1.0f)}, 51},
        {"three arrays: lens 3 missing", {unseen, unseen, lens(0.5f, 0.2f, 1.0f)}, 204},
        {"no arrays", {}, 0},
        {"negative weight keeps its low 8 bits", {lens(0.5f, 0.0f, -0.5f), none}, 129},  // -127 & 0xFF
        {"short array left out", {std::vector<float>(10, 0.5f), lens(0.5f, 0.5f, 1.0f)}, 127},
    };
    for (const Case& c : cases) {
        const auto rgba = mask(c.lenses);
        // 997 is no multiple of the 181-vertex row, so the samples fall in different columns as
        // well as different rows.
        for (int n = 0; n < kGridVertices; n += 997) {
            ASSERT_EQ(rgba[4 * n], c.expected) << c.label << " vertex " << n;
            ASSERT_EQ(rgba[4 * n + 1], 0);
            ASSERT_EQ(rgba[4 * n + 3], 0);
        }
    }
}

TEST(BlendMask, PixelNIsVertexN) {
    std::vector<float> l0 = lens(-1.0f, 0.0f, 1.0f);
    // Only u changes; v = 0 under the two-lens rule then gives the full 255.
    l0[3 * 200] = 0.5f;  // only vertex 200 (row 1, column 19) is seen, v = 0
    const auto rgba = mask({l0, std::vector<float>()});
    for (int n = 0; n < kGridVertices; ++n) ASSERT_EQ(rgba[4 * n], n == 200 ? 255 : 0) << n;
}

}  // namespace
