// Float inputs keep single precision through the programs that read them: a ramp in a 32-bit
// float texture comes back from a 32-bit float target to within a few float steps, where a
// sampler of low or medium precision returns half floats (steps of 2^-11 near 1). The seam
// depth and the row-time map are checked at a threshold that only single precision resolves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gl/GlCapabilities.h"
#include "render/Matrix4.h"
#include "render/PanoramaPrograms.h"
#include "tests/render/RenderTestUtil.h"

using orvex::test::GlTest;

namespace {

constexpr int W = 64, H = 32;

// Value i of the ramp: a step of 1/4096 plus an offset of a few 2^-20, which a half float (11
// significant bits) cannot hold for any value above 2^-9.
float rampValue(int i) {
    return float((i % 4096) / 4096.0 + ((i * 7) % 13) * std::ldexp(1.0, -20));
}

// W x H RGBA ramp, every channel its own value, all below 1.
std::vector<float> ramp() {
    std::vector<float> values(size_t(W) * H * 4);
    for (size_t i = 0; i < values.size(); ++i) values[i] = rampValue(int(i * 37 + 1000) % 4090);
    return values;
}

GLuint floatTexture(int w, int h, GLenum internal, GLenum format, const float* data) {
    GLuint texture = createTextureObject(GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, GL_FLOAT, data);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

std::vector<float> readFloats(int w, int h) {
    std::vector<float> out(size_t(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, out.data());
    return out;
}

// Row-major rotation about +Y by degrees.
std::array<float, 9> yaw(double degrees) {
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    return {float(c), 0, float(s), 0, 1, 0, float(-s), 0, float(c)};
}

class FloatPrecisionTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) return;
        if (!gf::glCapabilities().rgba32fTarget) GTEST_SKIP() << "no RGBA32F render target to read back";
        mTarget = std::make_unique<FboBuffer>(GL_RGBA);
        mTarget->mType = GL_FLOAT;
        ASSERT_EQ(mTarget->internalFormat(), GL_RGBA32F);
    }
    void TearDown() override {
        mTarget.reset();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GlTest::TearDown();
    }
    void begin(int w, int h) {
        mTarget->begin(w, h);
        glViewport(0, 0, w, h);
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    std::unique_ptr<FboBuffer> mTarget;
    Matrix4 mIdentity;
};

}  // namespace

TEST_F(FloatPrecisionTest, FloatRampReadsBackAtSinglePrecision) {
    const std::vector<float> values = ramp();
    const GLuint source = floatTexture(W, H, GL_RGBA32F, GL_RGBA, values.data());
    gf::PlaneProgram plane(false, gf::YUV_TYPE_RGBA);
    gf::MakePanoProgram pano(gf::YUV_TYPE_RGBA, true);
    gf::StabilizationProgram stabilization;
    gf::ColorAdjustmentsProgram color;
    gf::DrawableQuad quad;  // v = 1 at the top, so pixel (x, y) samples texel (x, y)
    const auto identity = yaw(0);

    struct Case {
        const char* name;
        std::function<void()> draw;
        bool alphaKept;
        bool skipWrapColumns;  // the longitude seam, where either edge texel is right
    } cases[] = {
        {"plane", [&] { plane.draw(mIdentity.data(), mIdentity.data(), source, 0, 0, quad); }, false, false},
        {"stitching", [&] { pano.draw(mIdentity.data(), mIdentity.data(), source, 0, 0, 0, quad); }, false,
         false},
        {"stabilisation", [&] { stabilization.draw(mIdentity.data(), identity.data(), 1, source, 0, quad); },
         true, true},
        {"colour adjustments at neutral", [&] { color.draw(source); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begin(W, H);
        c.draw();
        const std::vector<float> got = readFloats(W, H);
        double worst = 0;
        int worstAt = -1;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                if (c.skipWrapColumns && (x == 0 || x == W - 1)) continue;
                for (int ch = 0; ch < 4; ++ch) {
                    const size_t i = (size_t(y) * W + x) * 4 + ch;
                    const double want = (ch == 3 && !c.alphaKept) ? 1.0 : values[i];
                    const double d = std::abs(got[i] - want);
                    if (d > worst) {
                        worst = d;
                        worstAt = int(i);
                    }
                }
            }
        }
        // A few float steps at most (2^-24 each near 1); a half-float read is off by up to 2^-12.
        EXPECT_LE(worst, std::ldexp(1.0, -20)) << "at value " << worstAt;
    }
    glActiveTexture(GL_TEXTURE0);
    GLuint name = source;
    releaseTexture(name);
}

TEST_F(FloatPrecisionTest, OpaqueGreyRampThroughBlendAndLuma) {
    // Opaque grey, so that blending passes the source through and the luma of a pixel is its
    // level (the weights sum to 1): both outputs are the ramp itself.
    std::vector<float> values(size_t(W) * H * 4);
    for (size_t p = 0; p < size_t(W) * H; ++p) {
        const float v = rampValue(int(p * 37 + 1000) % 4090);
        values[p * 4] = values[p * 4 + 1] = values[p * 4 + 2] = v;
        values[p * 4 + 3] = 1;
    }
    const GLuint source = floatTexture(W, H, GL_RGBA32F, GL_RGBA, values.data());
    Editor::BlendPlaneProgram blend;
    gf::RgbaToYuvProgram yuv("");
    gf::DrawableQuad quad;

    // The mean of the same frame twice.
    begin(W, H);
    blend.draw(mIdentity.data(), {source, source}, quad);
    std::vector<float> got = readFloats(W, H);
    double worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(double(got[i]) - values[i]));
    EXPECT_LE(worst, std::ldexp(1.0, -20)) << "blend";

    // The luma rows of the converter, top row first: row j is source row H - 1 - j.
    begin(W, H + H / 2);
    yuv.draw(source);
    got = readFloats(W, H + H / 2);
    worst = 0;
    for (int j = 0; j < H; ++j)
        for (int x = 0; x < W; ++x)
            worst = std::max(worst, std::abs(double(got[(size_t(j) * W + x) * 4]) -
                                             values[(size_t(H - 1 - j) * W + x) * 4]));
    EXPECT_LE(worst, std::ldexp(1.0, -20)) << "luma";
    glActiveTexture(GL_TEXTURE0);
    GLuint name = source;
    releaseTexture(name);
}

TEST_F(FloatPrecisionTest, SeamDepthAndRowTimeResolveBelowHalfFloatSteps) {
    // Each value sits 2^-14 from 0.5, far closer than the half-float step of 2^-11 there, so a
    // half-float read makes both cases 0.5 and at least one of them comes out wrong.
    const float eps = std::ldexp(1.0f, -14);
    // A lens of two texels, red on the left and green on the right.
    const float lensPixels[8] = {1, 0, 0, 1, 0, 1, 0, 1};
    const GLuint lens = floatTexture(2, 1, GL_RGBA32F, GL_RGBA, lensPixels);
    gf::MakePanoProgram pano(gf::YUV_TYPE_RGBA, true);
    gf::DrawableQuad quad;
    for (float sign : {-1.0f, 1.0f}) {
        SCOPED_TRACE(sign < 0 ? "depth just below 0.5" : "depth just above 0.5");
        // Depth d scales lens coordinates about the centre by 1 - 2d: a tiny factor whose sign
        // says on which side of the centre (the texel boundary) every coordinate lands.
        std::vector<float> depth(4 * 4, 0.5f + sign * eps);
        const GLuint depthTexture = floatTexture(4, 4, GL_R32F, GL_RED, depth.data());
        begin(8, 2);
        pano.draw(mIdentity.data(), mIdentity.data(), lens, 0, 0, depthTexture, quad);
        const std::vector<float> got = readFloats(8, 2);
        // Below 0.5 the picture keeps its sides; above 0.5 it is mirrored about the centre.
        for (int x = 0; x < 8; ++x) {
            const bool right = x >= 4;
            const bool green = sign < 0 ? right : !right;
            EXPECT_EQ(got[size_t(8 + x) * 4 + 1], green ? 1.0f : 0.0f) << "column " << x;
        }
        GLuint name = depthTexture;
        releaseTexture(name);
    }
    GLuint lensName = lens;
    releaseTexture(lensName);

    // Row time r with two matrices, the identity and a half turn: every direction is the mix of
    // itself and its opposite in longitude, so r below 0.5 keeps the longitude and r above 0.5
    // turns it by 180 degrees.
    std::vector<float> frame(size_t(W) * H * 4, 0.0f);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            frame[(size_t(y) * W + x) * 4] = float(x) / W;
            frame[(size_t(y) * W + x) * 4 + 3] = 1;
        }
    const GLuint frameTexture = floatTexture(W, H, GL_RGBA32F, GL_RGBA, frame.data());
    std::vector<float> matrices;
    for (double degrees : {0.0, 180.0}) {
        const auto m = yaw(degrees);
        matrices.insert(matrices.end(), m.begin(), m.end());
    }
    for (float sign : {-1.0f, 1.0f}) {
        SCOPED_TRACE(sign < 0 ? "row time just below 0.5" : "row time just above 0.5");
        std::vector<float> rowTime(4 * 4, 0.5f + sign * eps);
        const GLuint rowMap = floatTexture(4, 4, GL_R32F, GL_RED, rowTime.data());
        gf::StabilizationProgram program;
        begin(W, H);
        program.draw(mIdentity.data(), matrices.data(), 2, frameTexture, rowMap, quad);
        const std::vector<float> got = readFloats(W, H);
        int wrong = 0;
        for (int y = 2; y < H - 2; ++y)  // away from the poles, where longitude is loose
            for (int x = 1; x < W - 1; ++x) {
                if (x == W / 2 || x == W / 2 - 1) continue;  // the seam of the turned picture
                const int shown = (sign < 0 ? x : (x + W / 2) % W);
                if (got[(size_t(y) * W + x) * 4] != float(shown) / W) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        GLuint name = rowMap;
        releaseTexture(name);
    }
    glActiveTexture(GL_TEXTURE0);
    GLuint frameName = frameTexture;
    releaseTexture(frameName);
}
