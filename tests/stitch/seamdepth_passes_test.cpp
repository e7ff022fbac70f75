// Each seam-depth pass drawn on small textures and compared with its formula evaluated on the
// CPU from the same inputs. Results are half floats: compared within their precision.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "stitch/OpticalFlowProgram.h"
#include "stitch/OpticalFlowShaders.h"
#include "stitch/OpticalFlowTexture.h"
#include "tests/stitch/seamdepth_support.h"
#include "tests/support/GlTestContext.h"

using seamdepth::CpuImage;
using seamdepth::makeTexture;
using seamdepth::readTexture;
using seamdepth::toHalf;

namespace {

const float kNoSize[4] = {0, 0, 0, 0};

// Half-float precision of a value: 11 significant bits, plus what linear filtering adds.
float halfTolerance(float v) {
    return std::abs(v) / 1024.0f + 1e-5f;
}

class SeamDepthPasses : public seamdepth::GlFixture {
protected:
    // Draws the pass into a new target and reads it back (RGBA floats, row 0 first).
    std::vector<float> run(const char* body, GLenum format, int width, int height,
                           const std::vector<GLuint>& inputs, const float size[4] = kNoSize) {
        algo::OpticalFlowProgram program(body, "");
        EXPECT_NE(program.program(), 0u);
        algo::OpticalFlowTexture target(format, width, height);
        algo::attachTarget(target);
        program.draw(size, inputs);
        return readTexture(target);
    }
    // Values rounded to half floats as a texture keeps them.
    std::vector<float> randomValues(size_t n, float lo, float hi, unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> d(lo, hi);
        std::vector<float> v(n);
        for (float& x : v) x = toHalf(d(rng));
        return v;
    }
};

TEST_F(SeamDepthPasses, LumaIsTheWeightedSumWithAlphaBeside) {
    const int w = 8, h = 4;
    std::vector<uint8_t> rgba(w * h * 4);
    std::mt19937 rng(3);
    for (uint8_t& b : rgba) b = uint8_t(rng() & 0xff);
    const GLuint strip = seamdepth::makeStrip(w, h, rgba);
    const std::vector<float> out = run(algo::kOpticalFlowLumaShader, GL_RGBA, w, h, {strip});
    for (int i = 0; i < w * h; ++i) {
        SCOPED_TRACE(i);
        const float r = rgba[i * 4] / 255.0f, g = rgba[i * 4 + 1] / 255.0f, b = rgba[i * 4 + 2] / 255.0f,
                    a = rgba[i * 4 + 3] / 255.0f;
        const float luma = 0.299f * r + 0.587f * g + 0.114f * b;
        EXPECT_NEAR(out[i * 4], luma, halfTolerance(luma));
        EXPECT_NEAR(out[i * 4 + 1], a, halfTolerance(a));
        EXPECT_NEAR(out[i * 4 + 2], b, halfTolerance(b));
        EXPECT_NEAR(out[i * 4 + 3], a, halfTolerance(a));
    }
    glDeleteTextures(1, &strip);
}

TEST_F(SeamDepthPasses, GradientWrapsAcrossColumnsAndClampsAtTheTopAndBottomRows) {
    const int w = 8, h = 6;
    CpuImage in{w, h, 2, randomValues(w * h * 2, 0.0f, 1.0f, 5)};
    auto texture = makeTexture(GL_RG, w, h, in.values);
    const float size[4] = {1.0f / w, 1.0f / h, 0, 0};
    const std::vector<float> out = run(algo::kOpticalFlowGradientShader, GL_RGB, w, h, {texture->id}, size);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const float gx = in.at(x + 1, y, 0) - in.at(x - 1, y, 0);
            const float gy = in.at(x, y + 1, 0) - in.at(x, y - 1, 0);
            const float* o = &out[(y * w + x) * 4];
            EXPECT_NEAR(o[0], gx, 2e-3);
            EXPECT_NEAR(o[1], gy, 2e-3);
            EXPECT_NEAR(o[2], in.at(x, y, 1), 1e-3);
        }
    // The edges as the sampler's wrap modes make them.
    EXPECT_NEAR(out[0], in.at(1, 0, 0) - in.at(w - 1, 0, 0), 2e-3);
    EXPECT_NEAR(out[1], in.at(0, 1, 0) - in.at(0, 0, 0), 2e-3);
}

// The filter as written: 7 x 7 texels, v = mean of the components, four bins each taking every
// texel but its own number, the first bins up to the middle count.
std::pair<float, float> cpuFilter(const CpuImage& in, int x, int y, float s) {
    float vmin = 1.0f, vmax = 0.0f;
    std::vector<std::pair<float, float>> flows;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const float fx = in.at(x + dx, y + dy, 0), fy = in.at(x + dx, y + dy, 1);
            flows.push_back({fx, fy});
            vmin = std::min(vmin, (fx + fy) / 2);
            vmax = std::max(vmax, (fx + fy) / 2);
        }
    float sum[4][3] = {};
    for (auto [fx, fy] : flows) {
        const int k = vmax == vmin ? 0 : int(0.5f + ((fx + fy) / 2 - vmin) * (4.0f / (vmax - vmin)));
        for (int b = 0; b < 4; ++b)
            if (k != b) sum[b][0] += fx, sum[b][1] += fy, sum[b][2] += 1;
    }
    float pos = 0, cx = 0, cy = 0;
    for (auto& bin : sum) {
        if (pos <= 24 && bin[2] > 0) cx = bin[0] / bin[2], cy = bin[1] / bin[2];
        pos += bin[2];
    }
    return {cx * s, cy * s};
}

TEST_F(SeamDepthPasses, FlowFilterOfAConstantFieldIsThatFlowTimesTheScale) {
    const int w = 9, h = 8;
    struct Case {
        float x, y, s;
    };
    // With v within [0, 1] every texel's v equals vmin and vmax ((0.3, 0.7), (0, 0), (0.25, 0.25));
    // (3, 5) and (-2, -6) lie outside and are binned against the range's other end.
    for (const Case& c : {Case{0.3f, 0.7f, 0.9f}, Case{0, 0, 1.0f}, Case{3, 5, 1843.0f / 2048.0f},
                          Case{-2, -6, 1.25f}, Case{0.25f, 0.25f, 2.0f}}) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " s " << c.s);
        std::vector<float> field;
        for (int i = 0; i < w * h; ++i) field.insert(field.end(), {c.x, c.y});
        auto texture = makeTexture(GL_RG, w, h, field);
        const float size[4] = {0, 0, c.s, 0};
        const std::vector<float> out = run(algo::kOpticalFlowFilterShader, GL_RG, w, h, {texture->id}, size);
        for (int i = 0; i < w * h; ++i) {
            ASSERT_NEAR(out[i * 4], c.x * c.s, halfTolerance(c.x * c.s)) << i;
            ASSERT_NEAR(out[i * 4 + 1], c.y * c.s, halfTolerance(c.y * c.s)) << i;
        }
    }
}

// Texels sampled through the linear filter at computed centres may carry a trace of their
// neighbours, so only a field whose neighbours are equal has exactly equal v everywhere; a mixed
// field is binned.
TEST_F(SeamDepthPasses, FlowFilterMatchesItsFormulaOnAMixedField) {
    const int w = 12, h = 10;
    struct Case {
        const char* name;
        std::vector<float> field;
    };
    std::vector<Case> cases;
    cases.push_back({"random", randomValues(w * h * 2, -3.0f, 3.0f, 7)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuImage in{w, h, 2, c.field};
        auto texture = makeTexture(GL_RG, w, h, in.values);
        const float size[4] = {0, 0, 0.75f, 0};
        const std::vector<float> out = run(algo::kOpticalFlowFilterShader, GL_RG, w, h, {texture->id}, size);
        int mismatches = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto [ex, ey] = cpuFilter(in, x, y, 0.75f);
                const float* o = &out[(y * w + x) * 4];
                if (std::abs(o[0] - ex) > halfTolerance(ex) + 1e-3f ||
                    std::abs(o[1] - ey) > halfTolerance(ey) + 1e-3f)
                    ++mismatches, ADD_FAILURE() << x << ", " << y << ": " << o[0] << ", " << o[1]
                                                << " expected " << ex << ", " << ey;
            }
        EXPECT_EQ(mismatches, 0);
    }
}

// The band's rows and columns, sampled through the filter, as the row passes read them.
template <typename Reduce>
std::vector<float> cpuRow(const CpuImage& flow, Reduce reduce) {
    std::vector<float> row(flow.width);
    const float wf = float(flow.width), hf = float(flow.height);
    const int c = flow.width / 64;
    for (int x = 0; x < flow.width; ++x) {
        const float u = (x + 0.5f) / wf;
        std::vector<float> g;
        for (float y = 0.33f * hf; y < 0.66f * hf; y += 1.0f)
            for (int i = -c; i < c; ++i) g.push_back(flow.sample(u + float(i) / wf, (y + 0.5f) / hf, 1));
        row[x] = reduce(g) / wf;
    }
    return row;
}

TEST_F(SeamDepthPasses, RowMaximumAndRowMeanReduceTheBandPerColumn) {
    const int w = 256, h = 20;
    // Vertical flow of 0.5 to 4 with a few strongly negative columns, so the largest magnitude is
    // never a near tie of two signs.
    std::vector<float> field = randomValues(w * h * 2, 0.5f, 4.0f, 11);
    for (int y = 0; y < h; ++y)
        for (int x : {3, 100, 101, 254}) field[(y * w + x) * 2 + 1] = toHalf(-6.0f - 0.01f * y);
    CpuImage flow{w, h, 2, field};
    auto texture = makeTexture(GL_RG, w, h, field);

    const std::vector<float> maxRow = cpuRow(flow, [](const std::vector<float>& g) {
        float kept = 0;
        for (float v : g)
            if (std::abs(v) > std::abs(kept)) kept = v;
        return -kept;
    });
    const std::vector<float> meanRow = cpuRow(flow, [](const std::vector<float>& g) {
        float sum = 0, count = 0.00001f;
        for (float v : g) sum += v, count += 1;
        return -(sum / count);
    });
    struct Case {
        const char* name;
        const char* body;
        const std::vector<float>& expected;
    };
    for (const Case& c : {Case{"maximum", algo::kOpticalFlowRowMaxShader, maxRow},
                          Case{"mean", algo::kOpticalFlowRowMeanShader, meanRow}}) {
        SCOPED_TRACE(c.name);
        const std::vector<float> out = run(c.body, GL_RED, w, 1, {texture->id});
        for (int x = 0; x < w; ++x)
            ASSERT_NEAR(out[x * 4], c.expected[x], halfTolerance(c.expected[x]) + 2e-4f / w * 8) << x;
    }
    // The columns around 0 read the last columns (S wraps): column 0 sees the spikes at 254 and 3.
    EXPECT_GT(maxRow[0], 6.0f / w);
}

TEST_F(SeamDepthPasses, BaseDepthSkipsAFifthOfTheColumnsButDividesByAll) {
    struct Case {
        const char* name;
        std::vector<float> row;
        float expected;
    };
    std::vector<Case> cases;
    cases.push_back({"constant 2048", std::vector<float>(2048, 0.01f), 0.01f * 1639 / 2048});
    // Columns 0 to 47 and 113 to 319.
    cases.push_back({"constant 320", std::vector<float>(320, -0.02f), -0.02f * 255 / 320});
    // Only the skipped band holds a value: nothing of it counts.
    std::vector<float> band(2048, 0.0f);
    for (int i = 308; i <= 716; ++i) band[i] = 0.5f;
    cases.push_back({"skipped band", band, 0.0f});
    std::vector<float> random = randomValues(2048, -0.01f, 0.02f, 13);
    double sum = 0;
    for (int i = 0; i < 2048; ++i)
        if (float(i) / 2048 < 0.15f || float(i) / 2048 > 0.35f) sum += random[i];
    cases.push_back({"random", random, float(sum / 2048)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = makeTexture(GL_RED, int(c.row.size()), 1, c.row);
        const std::vector<float> out = run(algo::kOpticalFlowBaseDepthShader, GL_RED, 1, 1, {row->id});
        EXPECT_NEAR(out[0], c.expected, halfTolerance(c.expected) + 1e-6f);
    }
}

TEST_F(SeamDepthPasses, FieldDepthRunsBetweenTwoSamplesOfTheRowPlusTheBase) {
    const int rowWidth = 64, w = 256, h = 128;
    std::vector<float> values(rowWidth);
    for (int i = 0; i < rowWidth; ++i)
        values[i] = toHalf(0.02f + 0.01f * std::sin(6.2831853f * (i + 0.5f) / rowWidth) +
                           0.004f * std::cos(3 * 6.2831853f * i / rowWidth));
    CpuImage row{rowWidth, 1, 1, values};
    const float base = toHalf(0.003f);
    auto rowTexture = makeTexture(GL_RED, rowWidth, 1, values);
    auto baseTexture = makeTexture(GL_RED, 1, 1, {base});
    const std::vector<float> out =
        run(algo::kOpticalFlowFieldDepthShader, GL_RED, w, h, {rowTexture->id, baseTexture->id});

    auto field = [&](float u, float v) {
        const float y = 1 - v;
        const float c1 = row.sample(1 - y / 2, 0.5f, 0), c2 = row.sample(y / 2, 0.5f, 0);
        const float value = (u > 0.25f && u < 0.75f)
                                ? c1 + (c2 - c1) * (u - 0.25f) * 2
                                : c2 + (c1 - c2) * (std::fmod(u - 0.75f + 1.0f, 1.0f) * 2);
        return value + base;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float expected = field((x + 0.5f) / w, (y + 0.5f) / h);
            ASSERT_NEAR(out[(y * w + x) * 4], expected, halfTolerance(expected) + 1e-4f) << x << ", " << y;
        }
    // Beside u = 0.25 the field is the row's sample c1, beside u = 0.75 its sample c2; the top
    // row reads the row's ends, the bottom row its centre.
    auto at = [&](int x, int y) { return out[(y * w + x) * 4]; };
    const float ends = row.sample(0.0f, 0.5f, 0) + base, centre = row.sample(0.5f, 0.5f, 0) + base;
    for (int x : {63, 64, 191, 192}) EXPECT_NEAR(at(x, h - 1), ends, 2e-4) << x;
    for (int x : {0, 63, 128, 191, 255}) EXPECT_NEAR(at(x, 0), centre, 2e-4) << x;
    const float v = 64.5f / h, y = 1 - v;
    EXPECT_NEAR(0.5f * (at(63, 64) + at(64, 64)), row.sample(1 - y / 2, 0.5f, 0) + base, 2e-4);
    EXPECT_NEAR(0.5f * (at(191, 64) + at(192, 64)), row.sample(y / 2, 0.5f, 0) + base, 2e-4);
}

TEST_F(SeamDepthPasses, MergeTakesNewValuesFadesLostOnesAndBlendsByRow) {
    const int w = 4, h = 128;
    auto mergeOf = [&](float last, float current) {
        auto a = makeTexture(GL_RED, w, h, std::vector<float>(w * h, last));
        auto b = makeTexture(GL_RED, w, h, std::vector<float>(w * h, current));
        return run(algo::kOpticalFlowMergeShader, GL_RED, w, h, {a->id, b->id});
    };
    auto at = [&](const std::vector<float>& out, int y) { return out[y * w * 4]; };
    struct Case {
        float last, current;
        int row;
        float expected;
    };
    for (const Case& c :
         {Case{0.5f, 0.0f, 10, 0.49f}, Case{0.0f, 0.3f, 10, 0.3f}, Case{0.2f, 0.4f, 0, 0.2020f},
          Case{0.2f, 0.4f, 127, 0.2020f}, Case{0.2f, 0.4f, 63, 0.3004f}, Case{0.2f, 0.4f, 64, 0.3004f},
          // A negative last value is not faded but blended, by 0.5022 next to the middle.
          Case{-0.2f, 0.0f, 64, -0.2f + 0.2f * 0.50222f}}) {
        SCOPED_TRACE(testing::Message() << c.last << " -> " << c.current << " row " << c.row);
        EXPECT_NEAR(at(mergeOf(c.last, c.current), c.row), c.expected, 2e-4);
    }

    // Against the formula on random pairs, small values and negative ones included.
    CpuImage last{w, h, 1, randomValues(w * h, -0.01f, 0.03f, 17)};
    CpuImage current{w, h, 1, randomValues(w * h, -0.01f, 0.03f, 19)};
    for (int i = 0; i < w * h; i += 5) current.values[i] = 0;
    for (int i = 0; i < w * h; i += 7) last.values[i] = 0;
    auto a = makeTexture(GL_RED, w, h, last.values);
    auto b = makeTexture(GL_RED, w, h, current.values);
    const std::vector<float> out = run(algo::kOpticalFlowMergeShader, GL_RED, w, h, {a->id, b->id});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float l = last.at(x, y, 0), c = current.at(x, y, 0), v = (y + 0.5f) / h;
            float expected;
            if (std::abs(l) < 0.001f && c > 0.001f)
                expected = c;
            else if (std::abs(c) < 0.001f && l > 0.001f)
                expected = l * 0.98f;
            else {
                float weight = 1 - std::abs(v - 0.5f) * 2;
                weight = weight * weight * 0.5f + 0.01f;
                expected = l + (c - l) * weight;
            }
            ASSERT_NEAR(out[(y * w + x) * 4], expected, halfTolerance(expected)) << x << ", " << y;
        }
}

}  // namespace
