// The seam depth through its C interface and its object: the pyramid and the search's draw
// count, the calls that must do nothing, and strip pairs with a known vertical shift.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "stitch/OpticalFlow.h"
#include "stitch/OpticalFlowApi.h"
#include "stitch/OpticalFlowShaders.h"
#include "tests/stitch/seamdepth_support.h"
#include "tests/support/GlTestContext.h"

using seamdepth::makeStrip;
using seamdepth::readTexture;

namespace {

constexpr float kTwoPi = 6.28318530718f;

// Grey texture periodic across the columns, with structure at several scales in both directions.
float pattern(float x, float y, int width) {
    const float u = x / float(width);
    return 0.5f + 0.12f * std::sin(kTwoPi * (17 * u) + 0.9f * std::sin(kTwoPi * y / 23)) +
           0.12f * std::sin(kTwoPi * (y / 17 + 5 * u)) + 0.08f * std::sin(kTwoPi * (41 * u + y / 11));
}

// A strip whose texel (x, y) shows the pattern at (x, y - shift(x)); alpha(x) per column.
GLuint patternStrip(int width, int height, const std::function<float(int)>& shift,
                    const std::function<uint8_t(int)>& alpha) {
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t grey = uint8_t(std::lround(255 * pattern(float(x), float(y) - shift(x), width)));
            uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            p[0] = p[1] = p[2] = grey;
            p[3] = alpha(x);
        }
    return makeStrip(width, height, rgba);
}

const auto kNoShift = [](int) { return 0.0f; };
const auto kOpaque = [](int) { return uint8_t(255); };

class SeamDepthFlow : public testing::Test {
protected:
    void SetUp() override {
        if (!mGl.ok()) GTEST_SKIP() << "no GL context: " << mGl.error();
    }
    void TearDown() override {
        if (!mGl.ok()) return;
        for (GLuint t : mStrips) glDeleteTextures(1, &t);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    GLuint strip(int width, int height, const std::function<float(int)>& shift = kNoShift,
                 const std::function<uint8_t(int)>& alpha = kOpaque) {
        mStrips.push_back(patternStrip(width, height, shift, alpha));
        return mStrips.back();
    }
    orvex::test::GlContext mGl;
    std::vector<GLuint> mStrips;
};

TEST(SeamDepthIterations, TableIsComparedInSinglePrecision) {
    int total = 0;
    for (int e = 0; e < 20; ++e) total += algo::OpticalFlow::iterationsAt(e, 20);
    EXPECT_EQ(total, 252);
    // 8 / 20 in single precision is not above 0.4.
    EXPECT_EQ(algo::OpticalFlow::iterationsAt(8, 20), 4);
    EXPECT_EQ(algo::OpticalFlow::iterationsAt(0, 1), 6);
}

TEST_F(SeamDepthFlow, PyramidOfTheStripSizesAndTheDrawsOfOneSearch) {
    struct Level {
        int width, height;
    };
    struct Case {
        int width, height;
        float scale;
        std::vector<Level> levels;  // all levels, or the first ones and the last when last is set
        Level last;
        size_t count;
        int draws;
    };
    const Case cases[] = {
        {2048, 104, 1.0f, {{2048, 104}, {1843, 94}, {1659, 84}}, {278, 10}, 20, 252},
        // Iterations 20, 15, 2 and 6 from the coarsest level down.
        {320, 16, 1.0f, {{320, 16}, {288, 14}, {259, 12}, {233, 10}}, {233, 10}, 4, 43},
        {320, 8, 1.0f, {{320, 8}}, {320, 8}, 1, 6},
        // The scale applies before the first level: 2048 x 104 at 0.08 is 163 x 8.
        {2048, 104, 0.08f, {{163, 8}}, {163, 8}, 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.scale);
        algo::OpticalFlow flow;
        const GLuint s = strip(c.width, c.height);
        flow.prepare(c.scale, s, s, c.width, c.height);
        const auto& levels = flow.flowLevels();
        ASSERT_EQ(levels.size(), c.count);
        ASSERT_EQ(flow.levelsL().size(), c.count);
        ASSERT_EQ(flow.levelsR().size(), c.count);
        for (size_t i = 0; i < c.levels.size(); ++i) {
            EXPECT_EQ(levels[i]->width, c.levels[i].width) << i;
            EXPECT_EQ(levels[i]->height, c.levels[i].height) << i;
            EXPECT_EQ(flow.levelsL()[i]->width, c.levels[i].width) << i;
            EXPECT_EQ(flow.levelsR()[i]->height, c.levels[i].height) << i;
        }
        EXPECT_EQ(levels.back()->width, c.last.width);
        EXPECT_EQ(levels.back()->height, c.last.height);
        EXPECT_EQ(flow.flowUpdateDraws(), c.draws);
        ASSERT_NE(flow.flowTexture(), nullptr);
        EXPECT_EQ(flow.flowTexture()->width, c.width);
        EXPECT_EQ(flow.flowTexture()->height, c.height);
    }
}

TEST_F(SeamDepthFlow, PairedPyramidIsBitForBitTheSinglePassesOne) {
    // Both strips' gradient pyramids are drawn in pairs; each level must be exactly what the luma,
    // copy and gradient passes make of that strip alone, and the left strip's must not be the right.
    const int w = 320, h = 48;
    const GLuint left = strip(w, h, kNoShift, [](int x) { return uint8_t(x < 100 ? 200 : 255); });
    const GLuint right = strip(w, h, [](int x) { return 1.5f + std::sin(kTwoPi * float(x) / 320); });
    algo::OpticalFlow flow;
    flow.prepare(1.0f, left, right, w, h);
    ASSERT_GT(flow.levelsL().size(), 2u);

    const algo::OpticalFlowProgram luma(algo::kOpticalFlowLumaShader, "");
    const algo::OpticalFlowProgram copy(algo::kOpticalFlowCopyShader, "");
    const algo::OpticalFlowProgram gradient(algo::kOpticalFlowGradientShader, "");
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    const float none[4] = {0, 0, 0, 0};
    for (const auto& [input, levels] :
         {std::pair{left, &flow.levelsL()}, std::pair{right, &flow.levelsR()}}) {
        std::unique_ptr<algo::OpticalFlowTexture> finer;
        for (size_t i = 0; i < levels->size(); ++i) {
            SCOPED_TRACE(testing::Message() << (input == left ? "left" : "right") << " level " << i);
            const algo::OpticalFlowTexture& level = *(*levels)[i];
            auto lumaLevel = std::make_unique<algo::OpticalFlowTexture>(GL_RG, level.width, level.height);
            algo::attachTarget(*lumaLevel);
            if (i == 0)
                luma.draw(none, {input});
            else
                copy.draw(none, {finer->id});
            algo::OpticalFlowTexture expected(level.format, level.width, level.height);
            algo::attachTarget(expected);
            const float size[4] = {1.0f / float(level.width), 1.0f / float(level.height), 0, 0};
            gradient.draw(size, {lumaLevel->id});
            ASSERT_EQ(readTexture(level), readTexture(expected));
            finer = std::move(lumaLevel);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    EXPECT_NE(readTexture(*flow.levelsL()[0]), readTexture(*flow.levelsR()[0]));
}

TEST_F(SeamDepthFlow, CallsWithoutTheirInputsDoNothing) {
    // A null handle.
    opticalFlowPrepare(nullptr, 1.0f, 1, 2, 320, 16);
    EXPECT_EQ(opticalFlowMakeBaseDepth(nullptr), 0u);
    opticalFlowMakeFiledDepth(nullptr, 256, 128);
    EXPECT_EQ(opticalFlowMergeFieldDepth(nullptr), 0u);
    releaseOpticalFlow(nullptr);

    void* handle = createOpticalFlow();
    ASSERT_NE(handle, nullptr);
    auto& flow = *static_cast<algo::OpticalFlow*>(handle);
    GLint bound = -1;
    GLuint outside = 0;
    glGenFramebuffers(1, &outside);
    glBindFramebuffer(GL_FRAMEBUFFER, outside);
    // A field depth before any prepare, and a merge before any field depth.
    opticalFlowMakeFiledDepth(handle, 256, 128);
    EXPECT_EQ(flow.fieldDepth(), nullptr);
    EXPECT_EQ(flow.depthRow(), nullptr);
    EXPECT_EQ(opticalFlowMergeFieldDepth(handle), 0u);
    // A base depth before any prepare keeps its starting value of 0.
    const GLuint base = opticalFlowMakeBaseDepth(handle);
    ASSERT_NE(base, 0u);
    EXPECT_EQ(readTexture(base, 1, 1)[0], 0.0f);
    EXPECT_EQ(flow.depthRow(), nullptr);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), outside);
    releaseOpticalFlow(handle);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &outside);
}

// What the caller does: prepare, base depth, prepare, field depth at 256 x 128, merge; each
// pass gives back the caller's frame buffer.
struct Depths {
    std::vector<float> flow;      // RGBA per texel of the flow texture
    std::vector<float> baseRow;   // the seam-depth row of the base depth (row maximum)
    std::vector<float> fieldRow;  // the seam-depth row of the field depth (row mean)
    float base = 0;
    std::vector<float> merged;  // 256 x 128
};

Depths runCaller(void* handle, GLuint left, GLuint right, int width, int height) {
    auto& flow = *static_cast<algo::OpticalFlow*>(handle);
    Depths d;
    opticalFlowPrepare(handle, 1.0f, left, right, width, height);
    d.flow = readTexture(*flow.flowTexture());
    const GLuint base = opticalFlowMakeBaseDepth(handle);
    d.baseRow = readTexture(*flow.depthRow());
    d.base = readTexture(base, 1, 1)[0];
    opticalFlowPrepare(handle, 1.0f, left, right, width, height);
    opticalFlowMakeFiledDepth(handle, 256, 128);
    d.fieldRow = readTexture(*flow.depthRow());
    const GLuint merged = opticalFlowMergeFieldDepth(handle);
    EXPECT_NE(merged, 0u);
    d.merged = readTexture(merged, 256, 128);
    return d;
}

float channel(const std::vector<float>& rgba, size_t texel) {
    return rgba[texel * 4];
}

TEST_F(SeamDepthFlow, AKnownVerticalShiftGivesItsSeamDepth) {
    const int w = 2048, h = 104, c = w / 64;
    struct Case {
        const char* name;
        std::function<float(int)> shift;
    };
    const Case cases[] = {
        {"unmoved", kNoShift},
        {"1 texel", [](int) { return 1.0f; }},
        {"2 texels", [](int) { return 2.0f; }},
        {"4 texels", [](int) { return 4.0f; }},
        {"smooth", [](int x) { return 2.0f + 1.5f * std::sin(kTwoPi * float(x) / 2048); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        void* handle = createOpticalFlow();
        const Depths d = runCaller(handle, strip(w, h), strip(w, h, k.shift), w, h);
        releaseOpticalFlow(handle);

        // The gradient search steps off an exact match by forward differences, so even an
        // unmoved pair keeps a few tenths of a texel of noise.
        double baseSum = 0, truthSum = 0;
        for (int x = 0; x < w; ++x) {
            double largest = 0, sum = 0;
            for (int i = -c; i < c; ++i) {
                const float s = k.shift(((x + i) % w + w) % w);
                largest = std::max<double>(largest, s);
                sum += s;
            }
            ASSERT_NEAR(channel(d.baseRow, x), -largest / w, 0.4 / w) << x;
            ASSERT_NEAR(channel(d.fieldRow, x), -sum / (2 * c) / w, 0.5 / w) << x;
            if (float(x) / w < 0.15f || float(x) / w > 0.35f) {
                baseSum += channel(d.baseRow, x);
                truthSum -= largest / w;
            }
        }
        // The base depth is the row's sum outside the skipped band over the whole width.
        EXPECT_NEAR(d.base, baseSum / w, std::abs(baseSum / w) / 1024 + 1e-6);
        EXPECT_NEAR(d.base, truthSum / w, 0.2 / w);

        // The first merge is a copy of the field depth: the row mean's two samples plus the base.
        seamdepth::CpuImage row{w, 1, 1, {}};
        for (int x = 0; x < w; ++x) row.values.push_back(channel(d.fieldRow, x));
        for (int y = 0; y < 128; y += 9)
            for (int x = 0; x < 256; x += 5) {
                const float u = (x + 0.5f) / 256, t = 1 - (y + 0.5f) / 128;
                const float c1 = row.sample(1 - t / 2, 0.5f, 0), c2 = row.sample(t / 2, 0.5f, 0);
                const float value = (u > 0.25f && u < 0.75f)
                                        ? c1 + (c2 - c1) * (u - 0.25f) * 2
                                        : c2 + (c1 - c2) * (std::fmod(u + 0.25f, 1.0f) * 2);
                const float expected = value + d.base;
                ASSERT_NEAR(channel(d.merged, size_t(y) * 256 + x), expected, std::abs(expected) / 512 + 1e-6)
                    << x << ", " << y;
            }
    }
}

TEST_F(SeamDepthFlow, ValidColumnsOnlyGiveTheWholeWidthsDepths) {
    // Strips as the seam depth cuts them: transparent black outside the middle columns.
    const int w = 2048, h = 48, x0 = int(float(w) * 0.08f);
    const auto inside = [&](int x) { return uint8_t(x >= x0 && x < w - x0 ? 255 : 0); };
    const auto shift = [](int x) { return 2.0f + 1.5f * std::sin(kTwoPi * float(x) / 2048); };
    auto blackOutside = [&](std::function<float(int)> s) {
        std::vector<uint8_t> rgba(size_t(w) * h * 4, 0);
        for (int y = 0; y < h; ++y)
            for (int x = x0; x < w - x0; ++x) {
                uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
                p[0] = p[1] = p[2] = uint8_t(std::lround(255 * pattern(float(x), float(y) - s(x), w)));
                p[3] = inside(x);
            }
        mStrips.push_back(makeStrip(w, h, rgba));
        return mStrips.back();
    };
    const GLuint left = blackOutside(kNoShift), right = blackOutside(shift);
    void* whole = createOpticalFlow();
    const Depths all = runCaller(whole, left, right, w, h);
    releaseOpticalFlow(whole);
    void* limited = createOpticalFlow();
    opticalFlowSetValidColumns(limited, x0, w - x0);
    const Depths part = runCaller(limited, left, right, w, h);
    releaseOpticalFlow(limited);
    const struct {
        const char* name;
        const std::vector<float>& a;
        const std::vector<float>& b;
    } outputs[] = {{"flow", all.flow, part.flow},
                   {"base row", all.baseRow, part.baseRow},
                   {"field row", all.fieldRow, part.fieldRow},
                   {"merged", all.merged, part.merged}};
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.name);
        ASSERT_EQ(o.a.size(), o.b.size());
        size_t differing = 0;
        for (size_t i = 0; i < o.a.size(); ++i) differing += std::memcmp(&o.a[i], &o.b[i], sizeof(float)) != 0;
        EXPECT_EQ(differing, 0u);
    }
    EXPECT_EQ(std::memcmp(&all.base, &part.base, sizeof(float)), 0);
    // The flow is not all zero: the comparison is of a real search.
    EXPECT_GT(*std::max_element(all.flow.begin(), all.flow.end()), 0.5f);
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);
}

TEST_F(SeamDepthFlow, FlowStaysZeroWhereEitherAlphaIsAtMostPointNine) {
    const int w = 2048, h = 104;
    // 229 / 255 lies just below 0.9: the right strip's columns 600 to 899 and the left strip's
    // columns 1400 to 1699 are weighted out.
    const auto shift = [](int) { return 2.0f; };
    const GLuint left =
        strip(w, h, kNoShift, [](int x) { return uint8_t(x >= 1400 && x < 1700 ? 229 : 255); });
    const GLuint right = strip(w, h, shift, [](int x) { return uint8_t(x >= 600 && x < 900 ? 229 : 255); });
    algo::OpticalFlow flow;
    flow.prepare(1.0f, left, right, w, h);
    const std::vector<float> out = readTexture(*flow.flowTexture());
    double inside = 0, outside = 0;
    int outsideCount = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* f = &out[(size_t(y) * w + x) * 4];
            // The last filter reaches three texels, the copy at the same size none.
            if ((x >= 604 && x < 896) || (x >= 1404 && x < 1696)) {
                inside = std::max<double>(inside, std::abs(f[0]) + std::abs(f[1]));
            } else if (y > 30 && y < 70 && !(x >= 590 && x < 910) && !(x >= 1390 && x < 1710)) {
                outside += f[1];
                ++outsideCount;
            }
        }
    EXPECT_EQ(inside, 0.0);
    EXPECT_NEAR(outside / outsideCount, 2.0, 0.3);
}

// The search's update as first written, every error of the search looked up on its own: the
// reference that the update in use, which shares lookups between errors, must equal bit for bit.
const char* const kLookupPerErrorUpdate = R"(#define smoothnessCoef 0.001
#define verticalRegularizationCoef 0.01
#define horizontalRegularizationCoef 0.01
#define kGradEpsilon 0.001
#define gradientStepSize 0.5
#define kUpdateAlphaThreshold 0.9
precision highp float;
precision highp sampler2D;
in vec2 vTextureCoord;
out vec4 fragColor;
uniform sampler2D uTexture0;
uniform sampler2D uTexture1;
uniform sampler2D uTexture2;

vec2 size;

// How badly the right level at p + f matches the left level's gradient i0, plus the
// regularisation of f.
float flowError(vec2 p, vec2 f, vec2 i0) {
    vec2 m = clamp(size * p + f, vec2(0.0), size - 2.0);
    vec2 m0 = floor(m);
    mediump vec2 r = m - m0;
    mediump vec2 f00 = texture(uTexture1, m0 / size).rg;
    mediump vec2 f01 = texture(uTexture1, (m0 + vec2(0.0, 1.0)) / size).rg;
    mediump vec2 f10 = texture(uTexture1, (m0 + vec2(1.0, 0.0)) / size).rg;
    mediump vec2 f11 = texture(uTexture1, (m0 + vec2(1.0, 1.0)) / size).rg;
    mediump vec2 i1 = f00 + (f10 - f00) * r.x + (f01 - f00) * r.y + (f00 + f11 - f10 - f01) * r.x * r.y;
    return length(i0 - i1) + smoothnessCoef * length(f) + verticalRegularizationCoef * abs(f.y) / size.x +
           horizontalRegularizationCoef * abs(f.x) / size.y;
}

void main() {
    vec2 p = vTextureCoord;
    size = vec2(textureSize(uTexture2, 0));
    vec4 left = texture(uTexture0, p);
    vec4 right = texture(uTexture1, p);
    if (!(left.b > kUpdateAlphaThreshold) || !(right.b > kUpdateAlphaThreshold)) {
        fragColor = vec4(0.0);
        return;
    }
    vec2 i0 = left.rg;
    vec2 f = texture(uTexture2, p).rg;
    float e = flowError(p, f, i0);
    vec2 texel = 1.0 / size;
    vec2 offsets[4] = vec2[4](vec2(0.0, -texel.y), vec2(-texel.x, 0.0), vec2(0.0, texel.y), vec2(texel.x, 0.0));
    for (int i = 0; i < 4; ++i) {
        vec2 proposal = texture(uTexture2, p + offsets[i]).rg;
        float pe = flowError(p, proposal, i0);
        if (pe <= e) {
            f = proposal;
            e = pe;
        }
    }
    float gx = (flowError(p, f + vec2(kGradEpsilon, 0.0), i0) - e) / kGradEpsilon;
    float gy = (flowError(p, f + vec2(0.0, kGradEpsilon), i0) - e) / kGradEpsilon;
    f = clamp(f - gradientStepSize * vec2(gx, gy), vec2(-32.0), vec2(32.0));
    fragColor = vec4(f, 0.0, 0.0);
}
)";

// The search as plain passes into fresh textures with that update (or another given one, reading
// no corner table): the flow the object's own search must give.
std::vector<float> referenceSearch(const algo::OpticalFlow& flow, int width, int height,
                                   const char* updateShader = kLookupPerErrorUpdate) {
    const algo::OpticalFlowProgram update(updateShader, "");
    const algo::OpticalFlowProgram filter(algo::kOpticalFlowFilterShader, "");
    const algo::OpticalFlowProgram copy(algo::kOpticalFlowCopyShader, "");
    std::vector<std::unique_ptr<algo::OpticalFlowPingPong>> pairs;
    for (const auto& level : flow.flowLevels())
        pairs.push_back(std::make_unique<algo::OpticalFlowPingPong>(level->width, level->height, GL_RG));
    algo::OpticalFlowTexture out(GL_RG, width, height);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    const float none[4] = {0, 0, 0, 0};
    const int n = int(pairs.size());
    pairs[size_t(n - 1)]->attach();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    for (int e = n - 1; e >= 0; --e) {
        algo::OpticalFlowPingPong& pair = *pairs[size_t(e)];
        for (int i = 0; i < algo::OpticalFlow::iterationsAt(e, n); ++i) {
            pair.attach();
            update.draw(none,
                        {flow.levelsL()[size_t(e)]->id, flow.levelsR()[size_t(e)]->id, pair.other().id});
        }
        pair.attach();
        const float finer = float(e > 0 ? pairs[size_t(e - 1)]->width : width);
        const float size[4] = {0, 0, finer / float(pair.width), 0};
        filter.draw(size, {pair.other().id});
        if (e > 0)
            pairs[size_t(e - 1)]->attach();
        else
            algo::attachTarget(out);
        copy.draw(none, {pair.written().id});
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return readTexture(out);
}

TEST_F(SeamDepthFlow, SearchIsBitForBitTheLookupPerErrorOne) {
    // Strips as the export cuts them (the ends empty), a band weighted out in each, shifts whole,
    // fractional and varying, on levels wide and narrow: the flow crosses texel corners both ways
    // and reaches the clamped edges. A second prepare of another pair starts on the first's flow.
    struct Case {
        int width, height;
    };
    for (const Case& c : {Case{2048, 104}, Case{320, 48}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const int w = c.width, x0 = int(float(w) * 0.08f);
        const auto weight = [&](int from, int to) {
            return [=](int x) {
                return uint8_t(x < x0 || x >= w - x0 ? 0 : x >= from && x < to ? 229 : 255);
            };
        };
        const GLuint pairs[2][2] = {
            {strip(w, c.height, kNoShift, weight(w / 3, w / 2)),
             strip(
                 w, c.height, [](int) { return 2.0f; }, weight(w / 4, w / 3))},
            {strip(
                 w, c.height, [w](int x) { return 1.3f * std::sin(kTwoPi * float(x) / float(w)); },
                 weight(0, 0)),
             strip(
                 w, c.height, [w](int x) { return 3.0f + 2.5f * std::cos(kTwoPi * 3 * float(x) / float(w)); },
                 weight(w / 2, 2 * w / 3))},
        };
        algo::OpticalFlow flow;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            flow.prepare(1.0f, pairs[round][0], pairs[round][1], w, c.height);
            const std::vector<float> got = readTexture(*flow.flowTexture());
            const std::vector<float> expected = referenceSearch(flow, w, c.height);
            ASSERT_EQ(got.size(), expected.size());
            size_t differing = 0;
            for (size_t i = 0; i < got.size(); ++i)
                differing += std::memcmp(&got[i], &expected[i], sizeof(float)) != 0;
            EXPECT_EQ(differing, 0u);
            // The search as a driver without float targets runs it, every corner looked up.
            const std::vector<float> lookedUp =
                referenceSearch(flow, w, c.height, algo::kOpticalFlowUpdateShader);
            ASSERT_EQ(lookedUp.size(), expected.size());
            EXPECT_EQ(std::memcmp(lookedUp.data(), expected.data(), expected.size() * sizeof(float)), 0);
            // Not a pair that gives no flow at all.
            EXPECT_GT(*std::max_element(expected.begin(), expected.end()), 0.5f);
        }
    }
}

TEST_F(SeamDepthFlow, ASecondPrepareAtAnotherSizeKeepsThePyramid) {
    const auto shift = [](int) { return 4.0f; };
    const GLuint left = strip(2048, 104), right = strip(2048, 104, shift);
    algo::OpticalFlow flow;
    flow.prepare(1.0f, left, right, 2048, 104);
    std::vector<GLuint> ids;
    for (const auto& level : flow.flowLevels()) ids.insert(ids.end(), {level->tex[0].id, level->tex[1].id});
    for (const auto& level : flow.levelsL()) ids.push_back(level->id);
    for (const auto& level : flow.levelsR()) ids.push_back(level->id);

    // Half the size: the search runs on the old pyramid, and the last copy scales the flow by
    // 1024 / 2048 into the new flow texture.
    flow.prepare(1.0f, left, right, 1024, 52);
    std::vector<GLuint> after;
    for (const auto& level : flow.flowLevels())
        after.insert(after.end(), {level->tex[0].id, level->tex[1].id});
    for (const auto& level : flow.levelsL()) after.push_back(level->id);
    for (const auto& level : flow.levelsR()) after.push_back(level->id);
    EXPECT_EQ(after, ids);
    EXPECT_EQ(flow.flowLevels().size(), 20u);
    EXPECT_EQ(flow.flowLevels()[0]->width, 2048);
    ASSERT_EQ(flow.flowTexture()->width, 1024);
    ASSERT_EQ(flow.flowTexture()->height, 52);
    const std::vector<float> out = readTexture(*flow.flowTexture());
    double sum = 0;
    int count = 0;
    for (int y = 17; y < 35; ++y)
        for (int x = 0; x < 1024; ++x) sum += out[(size_t(y) * 1024 + x) * 4 + 1], ++count;
    EXPECT_NEAR(sum / count, 2.0, 0.25);
}

TEST_F(SeamDepthFlow, MergedDepthAlternatesBetweenThePairsTextures) {
    void* handle = createOpticalFlow();
    const GLuint s = strip(320, 16), moved = strip(320, 16, [](int) { return 1.0f; });
    opticalFlowPrepare(handle, 1.0f, s, moved, 320, 16);
    opticalFlowMakeFiledDepth(handle, 256, 128);
    const GLuint first = opticalFlowMergeFieldDepth(handle);
    const GLuint second = opticalFlowMergeFieldDepth(handle);
    const GLuint third = opticalFlowMergeFieldDepth(handle);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(third, first);
    // The base depth is the same texture every time.
    EXPECT_EQ(opticalFlowMakeBaseDepth(handle), opticalFlowMakeBaseDepth(handle));
    releaseOpticalFlow(handle);
}

}  // namespace
