// Each interface program drawn into an off-screen buffer and compared, pixel by pixel, with a
// CPU evaluation of its formula; YUV planes with libswscale's conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "render/InterfacePrograms.h"
#include "render/Matrix4.h"
#include "tests/render/RenderTestUtil.h"
#include "tests/render/SwscaleYuv.h"

using orvex::test::beginPass;
using orvex::test::Color;
using orvex::test::compare;
using orvex::test::GlTest;
using orvex::test::makeTexture;
using orvex::test::pixelAt;
using orvex::test::randomPixels;
using orvex::test::Rgba;
using orvex::test::texel;
using orvex::test::toByte;

namespace {

// What SRC_ALPHA / ONE_MINUS_SRC_ALPHA blending leaves on a cleared (transparent) target.
Color blendOnClear(Color c) {
    // The blend factors apply to alpha as well, so it ends up squared: a source alpha of 0.5
    // leaves 0.25. Forgetting this would make the expected values wrong wherever the output is
    // partly transparent.
    return {c.r * c.a, c.g * c.a, c.b * c.a, c.a * c.a};
}

double smoothstep(double e0, double e1, double x) {
    // Same curve as GLSL's smoothstep. With edges 0 and 2, a distance of 1 gives t = 0.5 and a
    // result of 0.5. The edges must differ, or the division fails.
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

double roundedBox(double px, double py, double hx, double hy, const float r[4]) {
    // Since v grows downwards, py > 0 is the lower half. The radii therefore run bottom left,
    // bottom right, top right, top left.
    const double radius = px <= 0 ? (py > 0 ? r[0] : r[3]) : (py > 0 ? r[1] : r[2]);
    // Clamping at 0 makes the result -radius throughout the core of the box, not the true distance
    // to the edge. Example with half sizes 23 and 15 and radius 8: at (-23.5, 15.5) both terms are
    // 8.5, so the distance is 12.02 - 8 = 4.02, outside the 2 pixel fade.
    const double qx = std::max(std::abs(px) - hx + radius, 0.0),
                 qy = std::max(std::abs(py) - hy + radius, 0.0);
    return std::sqrt(qx * qx + qy * qy) - radius;
}

// The render context's unit plane, mapped by its matrix onto the whole target.
class InterfaceTest : public GlTest {
protected:
    void SetUp() override {
        // The base goes first because the plane and quad below need its GL set-up. If it skipped
        // the test, there is nothing to build them on.
        GlTest::SetUp();
        if (IsSkipped()) return;
        mPlane = std::make_unique<gf::DrawablePlane>(0.5f, 0.5f, 0.5f, 0.5f);
        mQuad = std::make_unique<gf::DrawableQuad>();
        // Maps 0..1 on both axes to the full clip range, so the unit plane covers the target and
        // each pixel has a predictable texture coordinate.
        mMvp.setOrtho(0, 1, 0, 1, -1, 1);
    }
    void TearDown() override {
        // The drawables go before the base TearDown, while the GL set-up they were built under
        // still stands.
        mPlane.reset();
        mQuad.reset();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GlTest::TearDown();
    }

    // Plane texture coordinate of the centre of pixel (x, y): v = 0 at the top.
    static void planeCoord(int x, int y, int w, int h, double& u, double& v) {
        // The 0.5 picks the pixel centre, where the rasteriser samples. In a target 32 high, row 0
        // gives v = 1 - 0.5 / 32 = 0.984: GL's bottom row reads the end of the texture.
        u = (x + 0.5) / w;
        v = 1.0 - (y + 0.5) / h;
    }

    std::unique_ptr<gf::DrawablePlane> mPlane;
    std::unique_ptr<gf::DrawableQuad> mQuad;
    Matrix4 mMvp;
    Matrix4 mIdentity;
};

// Nearest sample at (u, v) in GL texture space.
Color nearest(const std::vector<uint8_t>& tex, int tw, int th, double u, double v) {
    // Scales to texel units and rounds down: v = 0.984 in a texture 32 high is 31.5, so row 31.
    // Equal texture and target sizes thus pair pixels with texels one to one, flipped vertically.
    return texel(tex, tw, th, int(std::floor(u * tw)), int(std::floor(v * th)));
}

}  // namespace

TEST_F(InterfaceTest, RoundedShapesMatchTheDistanceFormula) {
    constexpr int W = 48, H = 32;
    gf::ShapeProgram shape(gf::kShapeColorBody);
    ASSERT_NE(shape.mProgram, 0u);
    FboBuffer target(GL_RGBA);
    struct Case {
        const char* name;
        // size holds width, height, rim width and the opacity of the inside; a rim of 0 means a
        // filled shape. radius follows the corner order of roundedBox.
        std::vector<float> size, radius;
    } cases[] = {
        {"filled", {W, H, 0, 0}, {8, 8, 8, 8}},
        {"square corners", {W, H, 0, 0}, {0, 0, 0, 0}},
        {"one radius per corner", {W, H, 0, 0}, {0, 4, 8, 12}},
        {"rim", {W, H, 4, 0}, {6, 6, 6, 6}},
        {"rim over a half-opaque inside", {W, H, 6, 0.5f}, {3, 3, 3, 3}},
    };
    const std::vector<float> color = {1.0f, 0.5f, 0.25f, 0.8f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        beginPass(target, W, H);
        shape.draw(mMvp.data(), color, c.size, c.radius, *mPlane);
        const auto pixels = orvex::test::readPixels(0, 0, W, H);
        EXPECT_EQ(compare(pixels, W, H,
                          [&](int x, int y) {
                              double u, v;
                              planeCoord(x, y, W, H, u, v);
                              const double px = c.size[0] * (u - 0.5), py = c.size[1] * (v - 0.5);
                              // The box is inset by one pixel per side, 48 x 32 becoming half
                              // sizes 23 and 15, which leaves room within the target for part of
                              // the 2 pixel fade that smoothstep applies from d = 0 outwards.
                              const double d = roundedBox(px, py, (c.size[0] - 2) / 2, (c.size[1] - 2) / 2,
                                                          c.radius.data());
                              double alpha = 1 - smoothstep(0, 2, d);
                              if (c.size[2] > 0.1) {
                                  // The inner box shrinks by half the rim width per side: a rim of
                                  // 4 on a width of 48 gives a half width of 22.
                                  const double di = roundedBox(px, py, (c.size[0] - c.size[2]) / 2,
                                                               (c.size[1] - c.size[2]) / 2, c.radius.data());
                                  const double inner = 1 - smoothstep(0, 2, di);
                                  // Moves alpha towards the inside opacity as inner goes to 1. At
                                  // the centre of the half-opaque case alpha is 1 + (0.5 - 1) * 1
                                  // = 0.5; times the colour's 0.8 it is 0.4, and blending stores
                                  // 0.16.
                                  alpha = alpha + (c.size[3] - alpha) * inner;
                              }
                              return blendOnClear({color[0], color[1], color[2], alpha * color[3]});
                          }),
                  0);
    }
    // The bottom-left corner is the first radius: with (12, 0, 0, 0) only that corner is cut.
    beginPass(target, W, H);
    shape.draw(mMvp.data(), {1, 1, 1, 1}, {W, H, 0, 0}, {12, 0, 0, 0}, *mPlane);
    const auto pixels = orvex::test::readPixels(0, 0, W, H);
    EXPECT_EQ(pixelAt(pixels, W, 0, 0).a, 0);        // GL row 0 is the bottom
    // Probes one pixel in from the corner, because the corner pixel itself is softened even with
    // radius 0: its distance is 0.71, its alpha about 0.71, and blending stores 0.51, or 130,
    // below the limit of 200.
    EXPECT_GT(pixelAt(pixels, W, W - 2, 1).a, 200);  // bottom right stays square
    EXPECT_GT(pixelAt(pixels, W, 1, H - 2).a, 200);  // top left too
}

TEST_F(InterfaceTest, TexturedShapeSectorAndCrop) {
    constexpr int W = 32, H = 32;
    const auto tex = randomPixels(W * H, 7, true);
    const GLuint texture = makeTexture(W, H, tex);
    FboBuffer target(GL_RGBA);

    gf::ShapeProgram rounded(gf::kShapeTextureBody);
    beginPass(target, W, H);
    const std::vector<float> radius = {10, 10, 10, 10};
    rounded.drawTexture(mMvp.data(), mIdentity.data(), texture, {W, H, 0, 0}, radius, *mPlane);
    auto pixels = orvex::test::readPixels(0, 0, W, H);
    EXPECT_EQ(compare(pixels, W, H,
                      [&](int x, int y) {
                          double u, v;
                          planeCoord(x, y, W, H, u, v);
                          const double d = roundedBox(W * (u - 0.5), H * (v - 0.5), (W - 2) / 2.0,
                                                      (H - 2) / 2.0, radius.data());
                          Color t = nearest(tex, W, H, u, v);
                          t.a *= 1 - smoothstep(0, 2, d);
                          return blendOnClear(t);
                      }),
              0);

    gf::ShapeProgram sector(gf::kShapeSectorBody);
    const double fraction = 0.3;
    beginPass(target, W, H);
    sector.drawTexture(mMvp.data(), texture, {float(fraction), 0, 0, 0}, *mPlane);
    pixels = orvex::test::readPixels(0, 0, W, H);
    // Angles start at -pi, on the left, and grow clockwise over the top, since v points down. A
    // fraction of 0.3 ends at -0.4 pi, 18 degrees past the top.
    const double limit = -M_PI + fraction * 2 * M_PI;
    auto angle = [&](int x, int y) {
        double u, v;
        planeCoord(x, y, W, H, u, v);
        return std::atan2(v - 0.5, u - 0.5);
    };
    EXPECT_EQ(compare(
                  pixels, W, H,
                  [&](int x, int y) {
                      double u, v;
                      planeCoord(x, y, W, H, u, v);
                      return angle(x, y) > limit ? Color{0, 0, 0, 0} : blendOnClear(nearest(tex, W, H, u, v));
                  },
                  2, [&](int x, int y) { return std::abs(angle(x, y) - limit) < 0.02; }),
              0);

    gf::ShapeProgram crop(gf::kShapeCropBody);
    // Left, right, then the two vertical limits, which count from the bottom because they are
    // compared with 1 - v. At 32 x 32 this keeps columns 8 to 23 and GL rows 3 to 18.
    const float window[4] = {0.25f, 0.75f, 0.1f, 0.6f};
    beginPass(target, W, H);
    crop.drawTexture(mMvp.data(), texture, {window[0], window[1], window[2], window[3]}, *mPlane);
    pixels = orvex::test::readPixels(0, 0, W, H);
    EXPECT_EQ(compare(pixels, W, H,
                      [&](int x, int y) {
                          double u, v;
                          planeCoord(x, y, W, H, u, v);
                          const bool kept =
                              u >= window[0] && u <= window[1] && 1 - v >= window[2] && 1 - v <= window[3];
                          return kept ? blendOnClear(nearest(tex, W, H, u, v)) : Color{0, 0, 0, 0};
                      }),
              0);
    GLuint name = texture;
    releaseTexture(name);
}

TEST_F(InterfaceTest, ImageAndNinePatch) {
    constexpr int TW = 8, TH = 8;
    const auto tex = randomPixels(TW * TH, 11, true);
    const GLuint texture = makeTexture(TW, TH, tex);
    const std::vector<float> tint = {0.5f, 1.0f, 0.25f, 1.0f};
    FboBuffer target(GL_RGBA);

    gf::ImageProgram image(false);
    beginPass(target, 16, 16);
    image.draw(mMvp.data(), mIdentity.data(), texture, tint, {}, *mPlane);
    auto pixels = orvex::test::readPixels(0, 0, 16, 16);
    EXPECT_EQ(compare(pixels, 16, 16,
                      [&](int x, int y) {
                          double u, v;
                          planeCoord(x, y, 16, 16, u, v);
                          const Color t = nearest(tex, TW, TH, u, v);
                          // Alpha is 1 whatever the texel's own alpha, so blending changes nothing
                          // and blendOnClear is not needed.
                          return Color{t.r * tint[0], t.g * tint[1], t.b * tint[2], 1};
                      }),
              0);

    gf::ImageProgram nine(true);
    struct Size {
        // The first size has no middle part. The second has 12 columns and 4 rows between the
        // corners, where the coordinate must hold still.
        int w, h;
    } sizes[] = {{TW, TH}, {20, 12}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.w);
        beginPass(target, s.w, s.h);
        nine.draw(mMvp.data(), mIdentity.data(), texture, tint, {float(s.w), float(s.h), 0, 0}, *mPlane);
        pixels = orvex::test::readPixels(0, 0, s.w, s.h);
        auto axis = [](double f, double size, double t) {
            // f is a pixel position, size the target's extent and t the texture's. Both ends run
            // at one texel per pixel and the far end counts back from its edge, so it reuses the
            // first half of the texture. For size 20 and t = 8, f = 2.5 gives texel 2, f = 10.5
            // the fixed 0.5 or texel 4, and f = 18.5 gives 1.5 / 8, texel 1.
            return f < t / 2 ? f / t : (f > size - t / 2 ? (size - f) / t : 0.5);
        };
        EXPECT_EQ(compare(pixels, s.w, s.h,
                          [&](int x, int y) {
                              double u, v;
                              planeCoord(x, y, s.w, s.h, u, v);
                              const Color t =
                                  nearest(tex, TW, TH, axis(u * s.w, s.w, TW), axis(v * s.h, s.h, TH));
                              return Color{t.r * tint[0], t.g * tint[1], t.b * tint[2], 1};
                          }),
                  0);
    }
    // At the texture's own size the right half mirrors the left half.
    beginPass(target, TW, TH);
    nine.draw(mMvp.data(), mIdentity.data(), texture, {1, 1, 1, 1}, {TW, TH, 0, 0}, *mPlane);
    pixels = orvex::test::readPixels(0, 0, TW, TH);
    // Pixel x lies as far from the left edge as pixel 7 - x from the right: centres 1.5 and 6.5
    // both give 1.5 / 8.
    for (int y = 0; y < TH; ++y)
        for (int x = 0; x < TW / 2; ++x)
            EXPECT_EQ(pixelAt(pixels, TW, x, y).r, pixelAt(pixels, TW, TW - 1 - x, y).r);
    GLuint name = texture;
    releaseTexture(name);
}

TEST_F(InterfaceTest, PlaneFromRgbaAndYuvPlanes) {
    constexpr int W = 16, H = 8;
    FboBuffer target(GL_RGBA);
    // RGBA without the alpha flag: opaque output.
    const auto rgba = randomPixels(W * H, 3);
    const GLuint rgbaTexture = makeTexture(W, H, rgba);
    gf::PlaneProgram opaque(false, gf::YUV_TYPE_RGBA);
    // A texture on unit 1 that a draw without U and V planes must leave alone.
    const GLuint other = makeTexture(1, 1, {1, 2, 3, 4});
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, other);
    // Unit 0 becomes active again, so makeTexture's and the draw's plain binds do not disturb unit
    // 1.
    glActiveTexture(GL_TEXTURE0);
    beginPass(target, W, H);
    opaque.draw(mMvp.data(), mIdentity.data(), rgbaTexture, 0, 0, *mPlane);
    auto pixels = orvex::test::readPixels(0, 0, W, H);
    EXPECT_EQ(compare(pixels, W, H,
                      [&](int x, int y) {
                          double u, v;
                          planeCoord(x, y, W, H, u, v);
                          Color t = nearest(rgba, W, H, u, v);
                          t.a = 1;
                          return t;
                      }),
              0);
    GLint onUnit1 = 0;
    // GL reports the 2D binding of the active unit, so unit 1 has to be selected for the query and
    // unit 0 restored after it.
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &onUnit1);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(GLuint(onUnit1), other);

    // YUV planes, here all at full size so that each output pixel has its own Y, U and V.
    std::mt19937 rng(5);
    std::vector<uint8_t> yPlane(W * H), uPlane(W * H), vPlane(W * H), uvPlane(W * H * 2);
    // Luma covers the full byte range and chroma 64 to 191. uvPlane interleaves the same U and V
    // values, so the I420 and NV12 draws share one expected picture.
    for (int i = 0; i < W * H; ++i) {
        yPlane[i] = uint8_t(rng());
        uPlane[i] = uint8_t(64 + rng() % 128);
        vPlane[i] = uint8_t(64 + rng() % 128);
        uvPlane[i * 2] = uPlane[i];
        uvPlane[i * 2 + 1] = vPlane[i];
    }
    const GLuint yTex = makeTexture(W, H, yPlane, GL_RED), uTex = makeTexture(W, H, uPlane, GL_RED),
                 vTex = makeTexture(W, H, vPlane, GL_RED), uvTex = makeTexture(W, H, uvPlane, GL_RG);
    // libswscale's BT.709 full-range conversion of the same planes is the reference.
    const auto reference = orvex::test::swscaleYuv444ToRgba(yPlane, uPlane, vPlane, W, H);
    auto yuvExpected = [&](int x, int y) {
        double u, v;
        planeCoord(x, y, W, H, u, v);
        // The conversion returns rows in plane order while v falls as y grows, so the reference is
        // looked up through planeCoord like the textures.
        Color c = texel(reference, W, H, int(std::floor(u * W)), int(std::floor(v * H)));
        c.a = 1;
        return c;
    };
    gf::PlaneProgram i420(true, gf::YUV_TYPE_I420);
    beginPass(target, W, H);
    i420.draw(mMvp.data(), mIdentity.data(), yTex, uTex, vTex, *mPlane);
    pixels = orvex::test::readPixels(0, 0, W, H);
    EXPECT_EQ(compare(pixels, W, H, yuvExpected), 0);

    gf::PlaneProgram nv12(true, gf::YUV_TYPE_NV12);
    beginPass(target, W, H);
    // The interleaved texture takes the U place, and V is 0 because both chroma values come from
    // that one texture.
    nv12.draw(mMvp.data(), mIdentity.data(), yTex, uvTex, 0, *mPlane);
    pixels = orvex::test::readPixels(0, 0, W, H);
    EXPECT_EQ(compare(pixels, W, H, yuvExpected), 0);

    glActiveTexture(GL_TEXTURE0);
    for (GLuint t : {rgbaTexture, other, yTex, uTex, vTex, uvTex}) {
        GLuint name = t;
        releaseTexture(name);
    }
}

TEST_F(InterfaceTest, TextIsTintedInAllChannels) {
    constexpr int W = 16, H = 8;
    const auto tex = randomPixels(W * H, 9);
    const GLuint texture = makeTexture(W, H, tex);
    gf::TextProgram text;
    FboBuffer target(GL_RGBA);
    beginPass(target, W, H);
    const std::vector<float> color = {1.0f, 0.5f, 0.75f, 0.9f};
    text.draw(mMvp.data(), texture, color, *mPlane);
    const auto pixels = orvex::test::readPixels(0, 0, W, H);
    EXPECT_EQ(
        compare(pixels, W, H,
                [&](int x, int y) {
                    double u, v;
                    planeCoord(x, y, W, H, u, v);
                    const Color t = nearest(tex, W, H, u, v);
                    // The tint's alpha takes part too: an opaque texel gets 0.9, and blending
                    // stores 0.81.
                    return blendOnClear({t.r * color[0], t.g * color[1], t.b * color[2], t.a * color[3]});
                }),
        0);
    GLuint name = texture;
    releaseTexture(name);
}

TEST_F(InterfaceTest, BlurIsTheNearFlatTenByTenKernel) {
    constexpr int W = 24, H = 16;
    const auto tex = randomPixels(W * H, 13, true);
    const GLuint texture = makeTexture(W, H, tex, GL_RGBA, GL_LINEAR);
    gf::GaussianProgram blur;
    ASSERT_NE(blur.mProgram, 0u);
    // A location of -1 is GL's answer for a uniform the program does not use. The blur takes no
    // matrix, which is why its draw gets just a texture and the quad.
    EXPECT_EQ(blur.mMVPMatrixLoc, -1);
    EXPECT_EQ(blur.mTexMatrixLoc, -1);
    // An RGB target stores no alpha, and GL reads it back as 1, the alpha expected below.
    FboBuffer target(GL_RGB);
    beginPass(target, W, H);
    blur.draw(texture, *mQuad);
    const auto pixels = orvex::test::readPixels(0, 0, W, H);
    const double sigma = 2.5;
    EXPECT_EQ(compare(pixels, W, H,
                      [&](int x, int y) {
                          Color sum{0, 0, 0, 1};
                          double total = 0;
                          // Ten taps per axis, from -5 to 4, so the kernel is not symmetric: it
                          // leans half a texel towards lower x and y. Changing the bounds to a
                          // centred range would break the match.
                          for (int i = -5; i < 5; ++i) {
                              for (int j = -5; j < 5; ++j) {
                                  // Adding 1 nearly drowns the Gaussian: the centre weighs 0.0255
                                  // + 1 and the corner (-5, -5) about 1.0005. Dividing by total
                                  // then gives almost a plain mean of 100 texels.
                                  const double w = 1.0 / (2 * M_PI * sigma * sigma) *
                                                       std::exp(-(i * i + j * j) / (2 * sigma * sigma)) +
                                                   1.0;
                                  // Near the border x + i and y + j leave the image, so texel's
                                  // handling of such positions has to agree with the texture's
                                  // wrap mode.
                                  const Color t =
                                      texel(tex, W, H, x + i, y + j);  // the quad has v = 1 at the top
                                  sum.r += t.r * w;
                                  sum.g += t.g * w;
                                  sum.b += t.b * w;
                                  total += w;
                              }
                          }
                          return Color{sum.r / total, sum.g / total, sum.b / total, 1};
                      }),
              0);
    GLuint name = texture;
    releaseTexture(name);
}

TEST_F(InterfaceTest, DigitsFromTheAtlas) {
    // Ten one-pixel cells: digit d has red 20 d + 10.
    std::vector<uint8_t> atlas(10 * 4);
    for (int d = 0; d < 10; ++d) {
        atlas[d * 4] = uint8_t(20 * d + 10);
        atlas[d * 4 + 3] = 255;
    }
    const GLuint texture = makeTexture(10, 1, atlas);
    gf::NumberProgram number;
    FboBuffer target(GL_RGBA);
    constexpr int kCell = 8;
    struct Case {
        // n is the number, count how many digits to show and point how many of them precede the
        // gap; 4 gives no gap here. Short numbers are padded with zeros, and 12345 with a count of
        // 4 loses its leading 1.
        int n, count, point;
        std::vector<int> shown;  // the digit of each cell in order, -1 for the half-cell gap
    } cases[] = {{1234, 4, 2, {1, 2, -1, 3, 4}},
                 {56, 3, 4, {0, 5, 6}},
                 {12345, 4, 4, {2, 3, 4, 5}},
                 {7, 2, 0, {-1, 0, 7}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        int width = 0;
        // The target is sized so that a cell is exactly 8 pixels and the gap 4: the first case
        // needs 4 * 8 + 4 = 36. Cell borders then fall between pixels, and the checks below can
        // demand exact values.
        for (int d : c.shown) width += d < 0 ? kCell / 2 : kCell;
        beginPass(target, width, 2);
        number.draw(mMvp.data(), texture, {c.n, c.count, c.point, 0}, *mPlane);
        const auto pixels = orvex::test::readPixels(0, 0, width, 2);
        int x = 0;
        for (int d : c.shown) {
            const int span = d < 0 ? kCell / 2 : kCell;
            // x runs on across the cells while i restarts, so the loops visit the whole width,
            // border pixels included.
            for (int i = 0; i < span; ++i, ++x) {
                const Rgba p = pixelAt(pixels, width, x, 1);
                if (d < 0) {
                    EXPECT_EQ(p.a, 0) << "gap at " << x;
                } else {
                    EXPECT_EQ(p.r, 20 * d + 10) << "pixel " << x;
                    EXPECT_EQ(p.a, 255) << "pixel " << x;
                }
            }
        }
    }
    GLuint name = texture;
    releaseTexture(name);
}
