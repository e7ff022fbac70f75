// Stitching, stabilisation, colour adjustment and blend programs against CPU evaluations, the
// colour adjustments against inputs whose results are known.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <stdexcept>

#include "assets/FilterPresets.h"
#include "media/DecodeToStitch.h"
#include "render/Matrix4.h"
#include "render/PanoramaPrograms.h"
#include "tests/render/HalfFloat.h"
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

// Bilinear filtering worked out on the CPU, as GL_LINEAR does it. Texel centres lie at (i + 0.5) /
// size, hence the shift by half a texel: with tw = 64, u = 0.25 gives x = 15.5, so columns 15 and
// 16 count half each, while u at a texel centre gives fx = 0 and that texel alone.
Color bilinear(const std::vector<uint8_t>& tex, int tw, int th, double u, double v) {
    const double x = u * tw - 0.5, y = v * th - 0.5;
    // floor and not a plain cast, which would round towards zero: u = 0 gives x = -0.5, which has
    // to become column -1 with fx = 0.5. Columns and rows outside the picture are therefore passed
    // to texel.
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    Color out{0, 0, 0, 0};
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            // The four weights are products of fx or 1 - fx and fy or 1 - fy, so they sum to 1 and
            // a flat area keeps its colour.
            const double w = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
            const Color t = texel(tex, tw, th, x0 + i, y0 + j);
            out.r += t.r * w;
            out.g += t.g * w;
            out.b += t.b * w;
            out.a += t.a * w;
        }
    }
    return out;
}

// A smooth equirectangular test picture, periodic in longitude.
std::vector<uint8_t> smoothPanorama(int w, int h) {
    std::vector<uint8_t> p(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Both angles are taken at pixel centres. Longitude runs over a whole turn across the
            // width, so the right edge continues into the left one; latitude runs over half a turn
            // down the rows.
            const double lon = 2 * M_PI * (x + 0.5) / w, lat = M_PI * (y + 0.5) / h;
            uint8_t* px = &p[(size_t(y) * w + x) * 4];
            // The amplitudes of 100 and 90 about 128 keep the values between 28 and 228, so the
            // cast to a byte cannot wrap.
            px[0] = uint8_t(128 + 100 * std::sin(lon));
            px[1] = uint8_t(128 + 100 * std::cos(lat));
            px[2] = uint8_t(128 + 90 * std::sin(lon + lat));
            px[3] = 255;
        }
    }
    return p;
}

// A lens mesh of two triangles over the whole target: texture coordinate (u, v, weight).
struct LensQuad : gf::DrawableBase {
    // The texture coordinates follow from the corners' x positions, so a narrower quad shows the
    // matching part of the lens picture rather than the whole picture squeezed: x0 = -0.5 gives u0
    // = 0.25 and x1 = 0.5 gives u1 = 0.75. All four corners carry the same weight, which is thus
    // constant over the quad.
    explicit LensQuad(float weight, float x0 = -1, float x1 = 1) {
        mPositions = {x0, -1, 0, x1, -1, 0, x1, 1, 0, x0, 1, 0};
        const float u0 = (x0 + 1) / 2, u1 = (x1 + 1) / 2;
        mTexcoords = {u0, 0, weight, u1, 0, weight, u1, 1, weight, u0, 1, weight};
        mIndices = {0, 1, 2, 0, 2, 3};
        // Positions and texture coordinates both hold three floats a vertex, the third texture
        // coordinate being the weight.
        initVAO(3, 3);
    }
};

}  // namespace

class PanoramaTest : public GlTest {
protected:
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GlTest::TearDown();
    }
    // Passed as the position, texture and model matrix alike. The tests count on a
    // default-constructed Matrix4 being the identity, since they expect source texels at their own
    // places.
    Matrix4 mIdentity;
};

// The expected colours are computed from the source bytes for three things in turn: the depth's
// pull on the coordinates, blending by weight, and the opaque variant that ignores weights.
TEST_F(PanoramaTest, StitchingPullsLensCoordinatesByDepthAndBlendsByWeight) {
    constexpr int W = 32, H = 16;
    const auto tex = randomPixels(W * H, 21);
    std::vector<uint8_t> opaque = tex;
    // Random alpha would enter the blend and the expected alpha values below, so every source
    // texel is made opaque.
    for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    const GLuint lens = makeTexture(W, H, opaque);
    std::vector<uint8_t> depthPixels(4 * 4 * 4, 0);
    for (size_t i = 0; i < depthPixels.size(); i += 4) depthPixels[i] = 64;  // 0.251
    const GLuint depth = makeTexture(4, 4, depthPixels);
    gf::MakePanoProgram program(gf::YUV_TYPE_RGBA, false);
    ASSERT_NE(program.mProgram, 0u);
    FboBuffer target(GL_RGBA);
    LensQuad full(1.0f);

    // scale is the factor by which coordinates shrink about the picture's centre. A depth byte of
    // 64 gives 1 - 2 * 64 / 255 = 0.498, so the target shows about the middle half of the lens
    // picture in each direction.
    struct Case {
        const char* name;
        GLuint depthTexture;
        double scale;
    } cases[] = {{"no depth", 0, 1.0}, {"depth 0.25", depth, 1.0 - 2.0 * 64.0 / 255.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        beginPass(target, W, H);
        program.draw(mIdentity.data(), mIdentity.data(), lens, 0, 0, c.depthTexture, full);
        const auto pixels = orvex::test::readPixels(0, 0, W, H);
        // The lens coordinate a target pixel reads. For x = 0 it is 0.0156 without depth, which is
        // texel 0; with depth it is -0.484 * 0.498 + 0.5 = 0.259, and 0.259 * 32 = 8.28 picks
        // texel 8.
        auto coord = [&](int x, int y, double& u, double& v) {
            u = ((x + 0.5) / W - 0.5) * c.scale + 0.5;
            v = ((y + 0.5) / H - 0.5) * c.scale + 0.5;
        };
        EXPECT_EQ(compare(
                      pixels, W, H,
                      [&](int x, int y) {
                          double u, v;
                          coord(x, y, u, v);
                          return texel(opaque, W, H, int(std::floor(u * W)), int(std::floor(v * H)));
                      },
                      1,
                      [&](int x, int y) {  // texel boundaries, where rounding picks either side
                          double u, v;
                          coord(x, y, u, v);
                          const double fu = u * W - std::floor(u * W), fv = v * H - std::floor(v * H);
                          return fu < 0.01 || fu > 0.99 || fv < 0.01 || fv > 0.99;
                      }),
                  0);
    }

    // Half weight blends half; a negative weight (the lens does not see it) adds nothing.
    LensQuad half(0.5f), unseen(-1.0f);
    beginPass(target, W, H);
    program.draw(mIdentity.data(), mIdentity.data(), lens, 0, 0, 0, half);
    // Drawn into the same pass after the half-weight quad, so anything the negative weight added
    // would show up in the comparison, whose expected values come from the half-weight draw alone.
    program.draw(mIdentity.data(), mIdentity.data(), lens, 0, 0, 0, unseen);
    auto pixels = orvex::test::readPixels(0, 0, W, H);
    EXPECT_EQ(compare(pixels, W, H,
                      [&](int x, int y) {
                          const Color t = texel(opaque, W, H, x, y);
                          // The blend multiplies the source by its own alpha, here the weight.
                          // Colour becomes t * 0.5 over the cleared target, and alpha becomes 0.5
                          // * 0.5 = 0.25.
                          return Color{t.r * 0.5, t.g * 0.5, t.b * 0.5, 0.25};
                      }),
              0);

    // Post-process: opaque, no blending, so the second lens overwrites the first.
    gf::MakePanoProgram post(gf::YUV_TYPE_RGBA, true);
    // Both pictures keep alpha 0 and the quads below have weight 0.2, so an alpha of 255 in the
    // result can come neither from the texture nor from the weight.
    std::vector<uint8_t> red(W * H * 4, 0), green(W * H * 4, 0);
    for (size_t i = 0; i < red.size(); i += 4) {
        red[i] = 255;
        green[i + 1] = 255;
    }
    const GLuint redTex = makeTexture(W, H, red), greenTex = makeTexture(W, H, green);
    // On 32 columns the left quad covers 0 to 23 and the right one 8 to 31. Column 16 is therefore
    // under both, and column 2 under the left one only.
    LensQuad left(0.2f, -1.0f, 0.5f), right(0.2f, -0.5f, 1.0f);
    beginPass(target, W, H);
    post.draw(mIdentity.data(), mIdentity.data(), redTex, 0, 0, 0, left);
    post.draw(mIdentity.data(), mIdentity.data(), greenTex, 0, 0, 0, right);
    pixels = orvex::test::readPixels(0, 0, W, H);
    const Rgba overlap = pixelAt(pixels, W, W / 2, H / 2);
    // Red must be 0 and not merely weaker: any blending with the first quad would leave some of it
    // here.
    EXPECT_EQ(overlap.r, 0);
    EXPECT_EQ(overlap.g, 255);
    EXPECT_EQ(overlap.a, 255);
    const Rgba leftOnly = pixelAt(pixels, W, 2, H / 2);
    EXPECT_EQ(leftOnly.r, 255);
    EXPECT_EQ(leftOnly.a, 255);
    for (GLuint t : {lens, depth, redTex, greenTex}) {
        GLuint name = t;
        releaseTexture(name);
    }
}

// The chroma planes are as large as the luma plane, so each pixel depends on one Y, one U and one
// V sample. This checks the colour conversion alone, without chroma interpolation.
TEST_F(PanoramaTest, StitchingFromYuvPlanes) {
    constexpr int W = 16, H = 8;
    // A fixed seed gives the same planes on every run, so a failure can be repeated.
    std::mt19937 rng(17);
    std::vector<uint8_t> y(W * H), u(W * H), v(W * H), uv(W * H * 2);
    for (int i = 0; i < W * H; ++i) {
        y[i] = uint8_t(rng());
        // Chroma stays within 64 to 191, around the neutral 128, while luma takes the whole byte
        // range.
        u[i] = uint8_t(64 + rng() % 128);
        v[i] = uint8_t(64 + rng() % 128);
        // The interleaved plane holds the very same samples as the separate ones, so both programs
        // have to meet one expectation.
        uv[i * 2] = u[i];
        uv[i * 2 + 1] = v[i];
    }
    const GLuint yTex = makeTexture(W, H, y, GL_RED), uTex = makeTexture(W, H, u, GL_RED),
                 vTex = makeTexture(W, H, v, GL_RED), uvTex = makeTexture(W, H, uv, GL_RG);
    LensQuad full(1.0f);
    FboBuffer target(GL_RGBA);
    // libswscale's BT.709 full-range conversion of the same planes is the reference.
    const auto reference = orvex::test::swscaleYuv444ToRgba(y, u, v, W, H);
    auto expected = [&](int x, int yy) {
        Color c = texel(reference, W, H, x, yy);
        // With a weight of 1 the stitched pixel is opaque, whatever alpha the reference picture
        // carries.
        c.a = 1;
        return c;
    };
    gf::MakePanoProgram i420(gf::YUV_TYPE_I420, false), nv12(gf::YUV_TYPE_NV12, false);
    beginPass(target, W, H);
    i420.draw(mIdentity.data(), mIdentity.data(), yTex, uTex, vTex, 0, full);
    auto pixels = orvex::test::readPixels(0, 0, W, H);
    EXPECT_EQ(compare(pixels, W, H, expected), 0);
    beginPass(target, W, H);
    // NV12 takes its interleaved chroma in the second texture slot and leaves the third at 0.
    nv12.draw(mIdentity.data(), mIdentity.data(), yTex, uvTex, 0, 0, full);
    pixels = orvex::test::readPixels(0, 0, W, H);
    EXPECT_EQ(compare(pixels, W, H, expected), 0);
    // The draws use several texture units. Unit 0, the GL default, is made active again before the
    // textures are released.
    glActiveTexture(GL_TEXTURE0);
    for (GLuint t : {yTex, uTex, vTex, uvTex}) {
        GLuint name = t;
        releaseTexture(name);
    }
}

namespace {

// Row-major rotation about +Y by degrees.
std::array<float, 9> yaw(double degrees) {
    // With 90 degrees c is 0 and s is 1, so the direction +Z (0, 0, 1) turns into +X (1, 0, 0).
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    return {float(c), 0, float(s), 0, 1, 0, float(-s), 0, float(c)};
}

// The direction a sphere texture coordinate stands for, turned by a row-major matrix, back to
// equirectangular coordinates.
void turn(const std::array<float, 9>& m, double u, double v, double& ou, double& ov) {
    // With the identity the way there and back cancels out: atan2(-sin lon, -cos lon) is lon - pi
    // for lon between 0 and 2 pi, and adding 0.5 turn restores u. With a yaw of 40 degrees the
    // picture's middle, u = 0.5, looks along -Z, ends at -40 degrees and gives u = 0.5 - 40 / 360
    // = 0.389.
    const double lon = u * 2 * M_PI, lat = v * M_PI - M_PI / 2;
    const double d[3] = {-std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon)};
    double p[3];
    for (int r = 0; r < 3; ++r) p[r] = m[r * 3] * d[0] + m[r * 3 + 1] * d[1] + m[r * 3 + 2] * d[2];
    ou = std::atan2(p[0], -p[2]) / (2 * M_PI) + 0.5;
    // Rounding can leave p[1] a hair outside -1 to 1, where asin returns NaN, hence the clamp.
    ov = std::asin(std::clamp(p[1], -1.0, 1.0)) / M_PI + 0.5;
}

}  // namespace

// A 4:2:0 picture as the decoder thread uploads it (half-size chroma planes, a luma line longer
// than the picture), drawn texel for texel. Against the same planes with chroma interpolated
// from the block centres (libswscale's colour conversion), every pixel is within rounding: the
// siting is right. Against libswscale's own 4:2:0 conversion (whose chroma stands half a row
// low, which a periodic picture averages out) the mean difference is nil: the chroma zero and
// the constants are right.
TEST_F(PanoramaTest, FourTwoZeroSetsMatchLibswscale) {
    constexpr int W = 100, H = 64;  // the 32-byte plane alignment pads the luma line to 128
    cv::Mat bgr(H, W, CV_8UC3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Periods of 11 columns and 7 rows are odd, so the waves meet the 2 x 2 chroma blocks
            // in both alignments instead of repeating one. All three channels stay between 28 and
            // 228 and cannot wrap.
            const double a = 2 * M_PI * x / 11.0, b = 2 * M_PI * y / 7.0;
            bgr.at<cv::Vec3b>(y, x) =
                cv::Vec3b(uint8_t(128 + 90 * std::sin(a + b)), uint8_t(120 + 60 * std::cos(b)),
                          uint8_t(128 + 100 * std::sin(0.7 * a - b)));
        }
    LensQuad full(1.0f);
    FboBuffer target(GL_RGBA);
    struct Case {
        const char* name;
        int yuvType;
    } cases[] = {{"I420", gf::YUV_TYPE_I420}, {"NV12", gf::YUV_TYPE_NV12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = orvex::test::swscaleBgrToYuvFrame(bgr, c.yuvType == gf::YUV_TYPE_NV12);
        // A condition of the test: without padding at the line's end the texture would be exactly
        // as wide as the picture, and the set's matrix would have nothing to cut off.
        ASSERT_GT(frame->linesize[0], W);
        const cv::Mat centred = orvex::test::centredYuvFrameToBgr(*frame);
        const cv::Mat libswscale = orvex::test::swscaleYuvFrameToBgr(*frame);
        StitchVideo::DecodeToStitch set;
        set.lensCount = 1;
        ASSERT_TRUE(set.upload(0, W, H, frame->linesize[0], frame.get()));
        // Planar chroma goes up interleaved: two lookups a pixel instead of three.
        ASSERT_EQ(set.yuvType, gf::YUV_TYPE_NV12);
        ASSERT_EQ(set.textures[2], 0u);
        ASSERT_TRUE(set.isPano);
        // The program's type comes from the set and not from the case, because the I420 frame has
        // become an NV12 set by now.
        gf::MakePanoProgram program(set.yuvType, false);
        beginPass(target, W, H);
        program.draw(mIdentity.data(), set.texMatrices[0].data(), set.textures[0], set.textures[1],
                     set.textures[2], 0, full);
        const auto pixels = orvex::test::readPixels(0, 0, W, H);
        // Only the I420 frame has separate U and V planes from which this second reference can be
        // made.
        if (c.yuvType == gf::YUV_TYPE_I420) {
            // The same planes as three single-channel textures, filtered alike: the very same bytes.
            const int stride = frame->linesize[0];
            // Copies a plane row by row, since the source rows are linesize[p] apart and the
            // texture data must be packed. The width passed in includes the padding, so these
            // textures are as wide as the set's own and the set's matrix fits them unchanged.
            auto plane = [&](int p, int w, int h) {
                std::vector<uint8_t> bytes(size_t(w) * h);
                for (int y = 0; y < h; ++y)
                    std::copy_n(frame->data[p] + size_t(y) * frame->linesize[p], w, bytes.begin() + long(y) * w);
                return makeTexture(w, h, bytes, GL_RED, GL_LINEAR);
            };
            // Chroma has half the luma line length and half the rows: 64 by 32 for a luma line of
            // 128 and 64 rows.
            GLuint planes[3] = {plane(0, stride, H), plane(1, stride / 2, H / 2), plane(2, stride / 2, H / 2)};
            gf::MakePanoProgram threePlanes(gf::YUV_TYPE_I420, false);
            beginPass(target, W, H);
            threePlanes.draw(mIdentity.data(), set.texMatrices[0].data(), planes[0], planes[1], planes[2], 0, full);
            const auto reference = orvex::test::readPixels(0, 0, W, H);
            size_t differing = 0;
            for (size_t i = 0; i < pixels.size(); ++i) differing += pixels[i] != reference[i];
            EXPECT_EQ(differing, 0u) << "bytes differing from the three-plane stitch";
            glActiveTexture(GL_TEXTURE0);
            for (GLuint& t : planes) releaseTexture(t);
        }
        // The last column's chroma is interpolated with the padding past the line's end.
        constexpr int kColumns = W - 1;
        // worst and squared measure the distance from the centred reference. bias adds up signed
        // differences from libswscale's own conversion, so errors to either side cancel and only a
        // constant shift remains.
        double bias[3] = {0, 0, 0}, squared = 0;
        int worst = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < kColumns; ++x) {
                const Rgba p = pixelAt(pixels, W, x, y);  // the set's matrix turns the picture upright
                const cv::Vec3b e = centred.at<cv::Vec3b>(H - 1 - y, x),
                                l = libswscale.at<cv::Vec3b>(H - 1 - y, x);
                const int got[3] = {p.r, p.g, p.b};
                for (int k = 0; k < 3; ++k) {
                    // OpenCV stores blue first while got has red first, so channel k is matched
                    // with 2 - k: red, k = 0, with e[2].
                    const int d = got[k] - e[2 - k];
                    squared += d * d;
                    worst = std::max(worst, std::abs(d));
                    bias[k] += got[k] - l[2 - k];
                }
            }
        for (double& b : bias) b /= kColumns * H;
        std::printf(
            "%s: worst %d levels, rms %.3f from centred chroma; mean R %+.3f G %+.3f B %+.3f from "
            "libswscale\n",
            c.name, worst, std::sqrt(squared / (3.0 * kColumns * H)), bias[0], bias[1], bias[2]);
        // Two levels are allowed for a single pixel but only 0.15 for a channel's mean. A wrong
        // chroma zero would shift all pixels one way and show in the mean even if no pixel was far
        // off.
        EXPECT_LE(worst, 2);
        for (int k = 0; k < 3; ++k) EXPECT_LT(std::abs(bias[k]), 0.15) << "channel " << k;
    }
}

// Three identity matrices and no row map: each pixel looks up its own centre, so even linear
// filtering should return the source texel. The coordinates pass through angles and back, and the
// picture is smooth so that their rounding costs no more than the two levels allowed.
TEST_F(PanoramaTest, StabilisationWithIdentityReturnsTheSource) {
    constexpr int W = 64, H = 32;
    const auto pano = smoothPanorama(W, H);
    const GLuint texture = makeTexture(W, H, pano, GL_RGBA, GL_LINEAR);
    gf::StabilizationProgram program;
    ASSERT_NE(program.mProgram, 0u);
    gf::DrawableQuad quad;  // texture coordinate (u, v) = pixel centre, v = 1 at the north pole
    FboBuffer target(GL_RGBA);
    const auto identity = yaw(0);
    std::vector<float> three;
    // The matrices are packed one after the other, nine floats each, 27 in all.
    for (int i = 0; i < 3; ++i) three.insert(three.end(), identity.begin(), identity.end());
    beginPass(target, W, H);
    program.draw(mIdentity.data(), three.data(), 3, texture, 0, quad);
    const auto pixels = orvex::test::readPixels(0, 0, W, H);
    EXPECT_EQ(compare(
                  pixels, W, H, [&](int x, int y) { return texel(pano, W, H, x, y); }, 2,
                  [&](int x, int) { return x == 0 || x == W - 1; }),  // the longitude wrap
              0);
    GLuint name = texture;
    releaseTexture(name);
}

// Each matrix turns by a different yaw, so the rotation seen in the result tells which matrix was
// used. The expected picture is the source looked up on the CPU at the turned coordinates.
TEST_F(PanoramaTest, StabilisationPicksTheMatrixOfTheRowTime) {
    constexpr int W = 64, H = 32;
    const auto pano = smoothPanorama(W, H);
    const GLuint texture = makeTexture(W, H, pano, GL_RGBA, GL_LINEAR);
    // A row map of exactly 0.5 everywhere (half float): with nine matrices the fifth alone.
    std::vector<uint16_t> half(4 * 4, orvex::test::toHalf(0.5f));
    // The value 0.5 is exact in half float and the filter is nearest, so the lookup brings no
    // rounding that could mix in a neighbouring matrix.
    GLuint rowMap = createTextureObject(GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R16F, 4, 4, 0, GL_RED, GL_HALF_FLOAT, half.data());
    gf::DrawableQuad quad;
    FboBuffer target(GL_RGBA);

    struct Case {
        const char* name;
        int count;
        GLuint stabTexture;
        // The yaw of the matrix that should apply. Halfway through indices 0 to 8 is index 4, so 4
        // * 10 = 40 degrees; without a row map the first matrix counts, at 0 degrees.
        double expectedYaw;
    } cases[] = {
        {"one matrix", 1, 0, 0.0}, {"nine, row map 0.5", 9, rowMap, 40.0}, {"three, no row map", 3, 0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gf::StabilizationProgram program;  // fresh: no sampler set by an earlier draw
        // Matrix i turns by 10 i degrees about +Y.
        std::vector<float> matrices;
        for (int i = 0; i < c.count; ++i) {
            const auto m = yaw(10.0 * i);
            matrices.insert(matrices.end(), m.begin(), m.end());
        }
        beginPass(target, W, H);
        program.draw(mIdentity.data(), matrices.data(), c.count, texture, c.stabTexture, quad);
        const auto pixels = orvex::test::readPixels(0, 0, W, H);
        const auto m = yaw(c.expectedYaw);
        EXPECT_EQ(compare(
                      pixels, W, H,
                      [&](int x, int y) {
                          double u, v;
                          turn(m, (x + 0.5) / W, (y + 0.5) / H, u, v);
                          return bilinear(pano, W, H, u, v);
                      },
                      3,
                      [&](int x, int y) {
                          double u, v;
                          turn(m, (x + 0.5) / W, (y + 0.5) / H, u, v);
                          // Within one texel of the longitude seam the filter mixes the picture's
                          // first and last columns, so these pixels are left out. The test is on
                          // the turned coordinate, as the seam moves with the yaw.
                          return u < 1.0 / W || u > 1.0 - 1.0 / W;
                      }),
                  0);
    }
    GLuint name = texture;
    releaseTexture(name);
    releaseTexture(rowMap);
}

// Renders once through the row map and once with the shortcut for equal matrices. The two must
// agree byte for byte, without tolerance, so the shortcut may not change a rounding anywhere.
TEST_F(PanoramaTest, EqualRotationsSkipTheRowMapWithTheSameBytes) {
    constexpr int W = 96, H = 48;
    const auto pano = smoothPanorama(W, H);
    const GLuint texture = makeTexture(W, H, pano, GL_RGBA, GL_LINEAR);
    // A row map that varies over the frame, so that the full path mixes two matrices everywhere.
    std::vector<uint16_t> half(16 * 8);
    // The values run from 0 to 12 / 12.3 = 0.976, so they stay within 0 to 1.
    for (size_t i = 0; i < half.size(); ++i) half[i] = orvex::test::toHalf(float(i % 13) / 12.3f);
    GLuint rowMap = createTextureObject(GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R16F, 16, 8, 0, GL_RED, GL_HALF_FLOAT, half.data());
    gf::DrawableQuad quad;
    FboBuffer target(GL_RGBA);
    const auto turned = yaw(23.0);
    std::vector<float> nine;
    for (int i = 0; i < 9; ++i) nine.insert(nine.end(), turned.begin(), turned.end());
    // A small pitch as well, so that no matrix entry is 0 or 1 alone.
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    for (int i = 0; i < 9; ++i) {
        float* m = &nine[size_t(9 * i)];
        // Both rows are copied first, because each new row is built from both old ones; writing in
        // place would feed already turned values into the second row. Every matrix gets the same
        // arithmetic, so the nine stay equal to the bit.
        const float r1[3] = {m[3], m[4], m[5]}, r2[3] = {m[6], m[7], m[8]};
        for (int k = 0; k < 3; ++k) {
            m[3 + k] = c * r1[k] - s * r2[k];
            m[6 + k] = s * r1[k] + c * r2[k];
        }
    }
    // Without this the shortcut would not apply and the comparison below would prove nothing.
    ASSERT_TRUE(gf::StabilizationProgram::allEqual(nine.data(), 9));
    // Each run makes a fresh program, so the single-matrix program of one run cannot be left over
    // in the other.
    auto render = [&](bool skip) {
        gf::StabilizationProgram program;
        program.mSkipRowMapWhenEqual = skip;
        beginPass(target, W, H);
        program.draw(mIdentity.data(), nine.data(), 9, texture, rowMap, quad);
        // mSingle must exist exactly when the shortcut is on. This shows that the two runs really
        // took different paths.
        EXPECT_EQ(program.mSingle != nullptr && program.mSingle->mProgram != 0, skip);
        return orvex::test::readPixels(0, 0, W, H);
    };
    const auto full = render(false);
    const auto skipped = render(true);
    ASSERT_EQ(full.size(), skipped.size());
    size_t differing = 0;
    for (size_t i = 0; i < full.size(); ++i) differing += full[i] != skipped[i];
    EXPECT_EQ(differing, 0u);
    // One matrix apart from the rest and the row map is read again.
    nine[9 * 4 + 1] += 0.01f;
    EXPECT_FALSE(gf::StabilizationProgram::allEqual(nine.data(), 9));
    GLuint name = texture;
    releaseTexture(name);
    releaseTexture(rowMap);
}

// Holds one program and one source picture for each test. The render functions draw the source
// through the program with whatever parameters and table are set at that moment, and mSource keeps
// the bytes that the expected values are computed from.
class ColorAdjustmentsTest : public PanoramaTest {
protected:
    static constexpr int W = 16, H = 16;
    void SetUp() override {
        PanoramaTest::SetUp();
        // The base fixture has skipped the test, so no GL object is made. GoogleTest still calls
        // TearDown then, which finds mProgram null and mTexture 0.
        if (IsSkipped()) return;
        mSource = randomPixels(W * H, 33);
        mTexture = makeTexture(W, H, mSource);
        mProgram = std::make_unique<gf::ColorAdjustmentsProgram>();
        // The step from one texel to the next. It stays right for other sources too, since they
        // all have to be W x H.
        mProgram->setTexelSize(1.0f / W, 1.0f / H);
    }
    void TearDown() override {
        // As a member the program would otherwise live until after the base TearDown. It is
        // released here, ahead of it.
        mProgram.reset();
        releaseTexture(mTexture);
        PanoramaTest::TearDown();
    }
    // The target lives only for this call, so the pixels are read before it goes and the default
    // framebuffer is bound again before its destructor runs.
    std::vector<uint8_t> render() {
        FboBuffer target(GL_RGBA);
        beginPass(target, W, H);
        mProgram->draw(mTexture);
        auto pixels = orvex::test::readPixels(0, 0, W, H);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return pixels;
    }
    // The adjusted picture of another W x H source, which replaces mSource.
    std::vector<uint8_t> renderImage(const std::vector<uint8_t>& rgba) {
        // mSource changes together with the texture, so expected values computed from it always
        // belong to the picture drawn.
        mSource = rgba;
        releaseTexture(mTexture);
        mTexture = makeTexture(W, H, mSource);
        return render();
    }
    // The adjusted picture of an opaque source of one colour, given to the nearest byte.
    std::vector<uint8_t> renderUniform(Color c) {
        std::vector<uint8_t> rgba(size_t(W) * H * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            // An input of 0.5 becomes byte 128, not exactly half. Comparisons with the ideal
            // colour therefore need a tolerance of one level.
            rgba[i] = toByte(c.r);
            rgba[i + 1] = toByte(c.g);
            rgba[i + 2] = toByte(c.b);
            rgba[i + 3] = 255;
        }
        return renderImage(rgba);
    }
    std::vector<uint8_t> mSource;
    GLuint mTexture = 0;
    std::unique_ptr<gf::ColorAdjustmentsProgram> mProgram;
};

TEST_F(ColorAdjustmentsTest, AdjustmentsOfInputsWithKnownResults) {
    // Uniform inputs whose adjusted colour follows from what each control means, not from the
    // shader's arithmetic: exposure in half stops, contrast about mid grey, gamma as a gain,
    // saturation towards BT.709 luma, and the tone controls leaving what they do not reach.
    // A second control in a case checks the order of the steps: the reverse order gives another
    // colour (0, 0 and a non-grey colour in the three order cases).
    using P = gf::ColorAdjustmentsProgram;
    // For the order cases, 0.2 with exposure first becomes 0.4, then 0.5 - 2 * 0.1 = 0.3; contrast
    // first would give 0.5 - 0.6, clipped to 0. In the same way black with brightness first
    // becomes 0.3 and then 0.1.
    struct Case {
        const char* name;
        std::vector<std::pair<int, float>> params;
        // Results above 1 are clipped, as in the gamma case where 0.8 * 1.3 = 1.04 gives 1. The
        // 0.50702 of the temperature case is 0.5 + 0.05 * (0.2126 - 0.0722): red raised and blue
        // lowered by 0.05, weighed by their luma shares.
        Color in, out;
    } cases[] = {
        {"exposure +2 doubles", {{P::EXPOSURE, 2}}, {0.2, 0.4, 0}, {0.4, 0.8, 0}},
        {"exposure -2 halves", {{P::EXPOSURE, -2}}, {0.8, 0.4, 0.2}, {0.4, 0.2, 0.1}},
        {"exposure keeps black", {{P::EXPOSURE, 3}}, {0, 0, 0}, {0, 0, 0}},
        {"contrast -2 flattens to mid grey", {{P::CONTRAST, -2}}, {0.1, 0.8, 0.5}, {0.5, 0.5, 0.5}},
        {"contrast +2 doubles the distance from mid grey",
         {{P::CONTRAST, 2}},
         {0.4, 0.5, 0.8},
         {0.3, 0.5, 1}},
        {"contrast keeps mid grey", {{P::CONTRAST, 0.6f}}, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}},
        {"brightness lifts black to grey", {{P::BRIGHTNESS, 1}}, {0, 0, 0}, {0.3, 0.3, 0.3}},
        {"gamma keeps black", {{P::GAMMA, 1}}, {0, 0, 0}, {0, 0, 0}},
        {"gamma 1 is a gain of 1.3", {{P::GAMMA, 1}}, {0.4, 0.2, 0.8}, {0.52, 0.26, 1}},
        {"saturation -1 turns red into its luma", {{P::SATURATION, -1}}, {1, 0, 0}, {0.2126, 0.2126, 0.2126}},
        {"saturation -1 turns green into its luma",
         {{P::SATURATION, -1}},
         {0, 1, 0},
         {0.7152, 0.7152, 0.7152}},
        {"saturation -1 turns blue into its luma",
         {{P::SATURATION, -1}},
         {0, 0, 1},
         {0.0722, 0.0722, 0.0722}},
        {"saturation keeps grey", {{P::SATURATION, 1}}, {0.35, 0.35, 0.35}, {0.35, 0.35, 0.35}},
        {"vibrance keeps grey", {{P::VIBRANCE, 0.8f}}, {0.35, 0.35, 0.35}, {0.35, 0.35, 0.35}},
        {"highlights -1 darken white by a quarter", {{P::HIGHLIGHTS, -1}}, {1, 1, 1}, {0.75, 0.75, 0.75}},
        {"highlights leave grey at or below half", {{P::HIGHLIGHTS, 1}}, {0.4, 0.4, 0.4}, {0.4, 0.4, 0.4}},
        {"shadows +1 lift black to mid grey", {{P::SHADOWS, 1}}, {0, 0, 0}, {0.5, 0.5, 0.5}},
        {"shadows leave grey above 0.4", {{P::SHADOWS, -1}}, {0.6, 0.6, 0.6}, {0.6, 0.6, 0.6}},
        {"clarity and sharpness keep a flat picture",
         {{P::CLARITY, 1}, {P::SHARPNESS, 1}},
         {0.25, 0.5, 0.75},
         {0.25, 0.5, 0.75}},
        {"exposure before contrast", {{P::EXPOSURE, 2}, {P::CONTRAST, 2}}, {0.2, 0.2, 0.2}, {0.3, 0.3, 0.3}},
        {"brightness before contrast", {{P::BRIGHTNESS, 1}, {P::CONTRAST, 2}}, {0, 0, 0}, {0.1, 0.1, 0.1}},
        {"temperature before saturation: the luma of the warmed grey",
         {{P::TEMPERATURE, 1}, {P::SATURATION, -1}},
         {0.5, 0.5, 0.5},
         {0.50702, 0.50702, 0.50702}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The program is shared by all cases and keeps its values, so the controls of the case
        // before have to be cleared.
        for (int i = 0; i < P::PARAMETER_COUNT; ++i) mProgram->setParameter(i, 0);
        for (const auto& [index, value] : c.params) mProgram->setParameter(index, value);
        const auto pixels = renderUniform(c.in);
        EXPECT_EQ(compare(
                      pixels, W, H,
                      [&](int, int) {
                          return Color{c.out.r, c.out.g, c.out.b, 1};
                      },
                      1),
                  0);
    }
}

// No parameter, table or intensity is set here, so the program's initial state itself has to be
// neutral.
TEST_F(ColorAdjustmentsTest, NeutralReturnsTheSource) {
    ASSERT_NE(mProgram->mProgram, 0u);
    const auto pixels = render();
    EXPECT_EQ(compare(
                  pixels, W, H, [&](int x, int y) { return texel(mSource, W, H, x, y); }, 1),
              0);
}

TEST_F(ColorAdjustmentsTest, WarmthTintAndVibranceMoveTheRightChannels) {
    using P = gf::ColorAdjustmentsProgram;
    // The source is uniform, so one pixel stands for the whole picture.
    auto centre = [&](Color in) { return pixelAt(renderUniform(in), W, W / 2, H / 2); };
    // Temperature moves red and blue by equal and opposite amounts; tint moves green alone.
    mProgram->setParameter(P::TEMPERATURE, 1);
    Rgba warm = centre({0.5, 0.5, 0.5});
    EXPECT_GT(warm.r, 128);
    // Red and blue are rounded to bytes separately, so the two equal shifts may differ by one
    // level.
    EXPECT_NEAR(warm.r - 128, 128 - warm.b, 1);
    EXPECT_EQ(warm.g, 128);
    // Each control is put back to 0 before the next is tried, so that every result belongs to one
    // control alone.
    mProgram->setParameter(P::TEMPERATURE, 0);
    mProgram->setParameter(P::TINT, -1);
    const Rgba tinted = centre({0.5, 0.5, 0.5});
    EXPECT_LT(tinted.g, 127);
    EXPECT_EQ(tinted.r, 128);
    EXPECT_EQ(tinted.b, 128);
    mProgram->setParameter(P::TINT, 0);
    // Positive vibrance keeps the strongest channel and pushes the others away from it.
    mProgram->setParameter(P::VIBRANCE, 0.5f);
    const Rgba vivid = centre({200 / 255.0, 100 / 255.0, 50 / 255.0});
    EXPECT_EQ(vivid.r, 200);
    // The source has 100 here and 50 in blue. The bounds ask for at least two levels less, which
    // rounding alone could not produce.
    EXPECT_LT(vivid.g, 99);
    EXPECT_LT(vivid.b, 49);
}

TEST_F(ColorAdjustmentsTest, ClarityAndSharpnessRaiseContrastAtAnEdgeOnly) {
    // Dark grey left of x = 8, light grey from it: sharpening darkens the dark side and brightens
    // the light side next to the edge, keeps the picture grey and leaves pixels whose
    // neighbourhood does not reach the edge (3 x 3 texels for sharpness, 5 x 5 at steps of two
    // for clarity) as they were.
    using P = gf::ColorAdjustmentsProgram;
    // Filled with 255 so that alpha is opaque already; the loop writes the three colour channels
    // only.
    std::vector<uint8_t> edge(size_t(W) * H * 4, 255);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int ch = 0; ch < 3; ++ch) edge[(size_t(y) * W + x) * 4 + ch] = x < 8 ? 64 : 191;
    struct Case {
        const char* name;
        int parameter;
        // For clarity, 5 samples at steps of two lie at -4, -2, 0, 2 and 4, so the reach is 4
        // texels.
        int reach;  // texels from the pixel the neighbourhood extends
    } cases[] = {{"sharpness", P::SHARPNESS, 1}, {"clarity", P::CLARITY, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < P::PARAMETER_COUNT; ++i) mProgram->setParameter(i, 0);
        mProgram->setParameter(c.parameter, 0.8f);
        const auto pixels = renderImage(edge);
        for (int x = 0; x < W; ++x) {
            const Rgba p = pixelAt(pixels, W, x, H / 2);
            EXPECT_EQ(p.r, p.g) << x;
            EXPECT_EQ(p.g, p.b) << x;
            const int source = x < 8 ? 64 : 191;
            // The neighbourhood lies wholly on one side of the edge. For sharpness these are
            // columns up to 6 and from 9, for clarity up to 3 and from 12. In between only columns
            // 7 and 8, next to the edge, are checked for a change; the others must just stay grey.
            if (x + c.reach < 8 || x - c.reach >= 8) {
                EXPECT_NEAR(p.r, source, 1) << x;
            } else if (x == 7) {
                EXPECT_LT(p.r, source - 4) << x;
            } else if (x == 8) {
                EXPECT_GT(p.r, source + 4) << x;
            }
        }
    }
}

// One valid value is stored first. After the refused calls the whole table is compared, so a call
// that throws but has already written somewhere in it would be noticed.
TEST_F(ColorAdjustmentsTest, IndexOutsideTheTableIsRefused) {
    mProgram->setParameter(3, 0.25f);
    // 12 is the first index past the end and -1 the last before the start.
    for (int index : {12, 100, -1, -1000}) {
        EXPECT_THROW(mProgram->setParameter(index, 9.0f), std::out_of_range) << index;
    }
    for (int i = 0; i < 12; ++i) EXPECT_EQ(mProgram->mValues[i], i == 3 ? 0.25f : 0.0f);
    try {
        mProgram->setParameter(-1, 1.0f);
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Parameter index out of range");
    }
}

// Trilinear lookup of channel ch of an n^3 RGB half-float table (red fastest) at texel centres.
double sampleTable(const uint16_t* lut, int n, double r, double g, double b, int ch) {
    // Node i stands for the value i / (n - 1), so 0 and 1 fall on the first and last nodes. With n
    // = 5, r = 0.3 gives x = 1.2: node 1 with weight 0.8 and node 2 with 0.2.
    const double x[3] = {r * (n - 1), g * (n - 1), b * (n - 1)};
    int i0[3];
    double fr[3];
    for (int a = 0; a < 3; ++a) {
        // An input of 1 lands on the last node, which has no upper neighbour. Limiting the cell to
        // n - 2 gives fr = 1 instead, so the last node gets the full weight and nothing is read
        // past the table. This needs n to be at least 2.
        i0[a] = std::min(int(std::floor(x[a])), n - 2);
        fr[a] = x[a] - i0[a];
    }
    double sum = 0;
    for (int corner = 0; corner < 8; ++corner) {
        double w = 1;
        int idx[3];
        for (int a = 0; a < 3; ++a) {
            // The bits of corner choose the lower or upper node on each axis: bit 0 for red, bit 1
            // for green, bit 2 for blue.
            const int bit = (corner >> a) & 1;
            idx[a] = i0[a] + bit;
            w *= bit ? fr[a] : 1 - fr[a];
        }
        // Red varies fastest and blue slowest, with three values a node. For n = 5 the node (1, 2,
        // 3) is number (3 * 5 + 2) * 5 + 1 = 86, so its values start at 258.
        sum += w * orvex::test::fromHalf(lut[((size_t(idx[2]) * n + idx[1]) * n + idx[0]) * 3 + ch]);
    }
    return sum;
}

TEST_F(ColorAdjustmentsTest, LookupTableIsAppliedAsTrilinearInterpolation) {
    constexpr int n = 5;
    // f(r, g, b) = (g^2, b, 1 - r) sampled at i / (n - 1) on each axis, red fastest.
    std::vector<uint16_t> lut(size_t(n) * n * n * 3);
    // Each output channel depends on a different input axis than its own, so swapped axes or
    // channels cannot cancel out unnoticed. The square tells interpolation between the nodes apart
    // from evaluating the function itself.
    auto f = [](double r, double g, double b, int ch) { return ch == 0 ? g * g : ch == 1 ? b : 1 - r; };
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                for (int ch = 0; ch < 3; ++ch)
                    lut[((size_t(b) * n + g) * n + r) * 3 + ch] =
                        orvex::test::toHalf(float(f(r / (n - 1.0), g / (n - 1.0), b / (n - 1.0), ch)));
    auto sampleLut = [&](double r, double g, double b, int ch) { return sampleTable(lut.data(), n, r, g, b, ch); };
    for (float intensity : {1.0f, 0.7f}) {
        SCOPED_TRACE(intensity);
        mProgram->setFilterIntensity(intensity);
        mProgram->setLut(lut.data(), n);
        const GLuint uploaded = mProgram->mTextrueLUTID;
        ASSERT_NE(uploaded, 0u);
        const auto pixels = render();
        EXPECT_EQ(compare(pixels, W, H,
                          [&](int x, int y) {
                              const Color s = texel(mSource, W, H, x, y);
                              // Starts as the source colour, so alpha passes through; only the
                              // three colour channels are replaced below.
                              Color out = s;
                              double* ch[3] = {&out.r, &out.g, &out.b};
                              for (int k = 0; k < 3; ++k) {
                                  // The result lies between source and table by the intensity:
                                  // source 0.2 and table value 0.8 at 0.7 give 0.2 + 0.6 * 0.7 =
                                  // 0.62.
                                  const double base = k == 0 ? s.r : k == 1 ? s.g : s.b;
                                  *ch[k] = base + (sampleLut(s.r, s.g, s.b, k) - base) * intensity;
                              }
                              return out;
                          }),
                  0);
        // The same table again uploads nothing.
        mProgram->setLut(lut.data(), n);
        EXPECT_EQ(mProgram->mTextrueLUTID, uploaded);
        mProgram->setLut(nullptr, 0);
        EXPECT_EQ(mProgram->mTextrueLUTID, 0u);
        // Clearing the table has to delete the GL texture too, not only forget its name; that is
        // why the name was kept in uploaded. It also makes the next intensity start with a new
        // upload.
        EXPECT_FALSE(glIsTexture(uploaded));
    }
    // Without a table the filter step is off: the source comes back.
    const auto pixels = render();
    // The intensity is still 0.7 from the last round, so the missing table alone must switch the
    // step off.
    EXPECT_EQ(compare(pixels, W, H, [&](int x, int y) { return texel(mSource, W, H, x, y); }), 0);
}

// The same check as for the made-up table, with tables from the presets at their own size. An
// intensity of 0.5 makes each channel the mean of source and table value.
TEST_F(ColorAdjustmentsTest, BuiltInPresetsAtHalfMatchTheCpuMix) {
    for (int id : {5003, 1005, 4003}) {
        SCOPED_TRACE(id);
        const FilterPreset* preset = findFilterPreset(id);
        // Stops the test here, since the preset is dereferenced next.
        ASSERT_NE(preset, nullptr);
        mProgram->setFilterIntensity(0.5f);
        mProgram->setLut(preset->lutData, preset->lutSize);
        const auto pixels = render();
        EXPECT_EQ(compare(pixels, W, H,
                          [&](int x, int y) {
                              const Color s = texel(mSource, W, H, x, y);
                              Color out = s;
                              double* ch[3] = {&out.r, &out.g, &out.b};
                              const double in[3] = {s.r, s.g, s.b};
                              for (int k = 0; k < 3; ++k)
                                  *ch[k] = in[k] + (sampleTable(preset->lutData, preset->lutSize, s.r, s.g, s.b, k) -
                                                    in[k]) * 0.5;
                              return out;
                          }),
                  0);
        mProgram->setLut(nullptr, 0);
    }
}

TEST_F(ColorAdjustmentsTest, IdentityTableReturnsTheSource) {
    // With 33 nodes the spacing is 1 / 32, so every node value is a multiple of 1 / 32 and exact
    // in half float. Interpolating a linear function is exact as well, which leaves the lookup
    // itself as the only source of error.
    constexpr int n = 33;
    std::vector<uint16_t> lut(size_t(n) * n * n * 3);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                uint16_t* e = &lut[((size_t(b) * n + g) * n + r) * 3];
                e[0] = orvex::test::toHalf(r / float(n - 1));
                e[1] = orvex::test::toHalf(g / float(n - 1));
                e[2] = orvex::test::toHalf(b / float(n - 1));
            }
    mProgram->setFilterIntensity(1.0f);
    mProgram->setLut(lut.data(), n);
    const auto pixels = render();
    EXPECT_EQ(compare(pixels, W, H, [&](int x, int y) { return texel(mSource, W, H, x, y); }), 0);
    mProgram->setLut(nullptr, 0);
}

// Two textures must give their plain mean. Three are weighted with 0.3333 each, and their slightly
// lower alpha then enters the blend.
TEST_F(PanoramaTest, BlendPlaneAveragesTwoOrThree) {
    constexpr int W = 8, H = 8;
    auto a = randomPixels(W * H, 1), b = randomPixels(W * H, 2), c = randomPixels(W * H, 3);
    for (auto* t : {&a, &b, &c})
        for (size_t i = 3; i < t->size(); i += 4) (*t)[i] = 255;
    const GLuint ta = makeTexture(W, H, a), tb = makeTexture(W, H, b), tc = makeTexture(W, H, c);
    Editor::BlendPlaneProgram program;
    ASSERT_NE(program.mProgram, 0u);
    gf::DrawableQuad quad;
    FboBuffer target(GL_RGBA);
    Matrix4 mvp;
    beginPass(target, W, H);
    program.draw(mvp.data(), {ta, tb}, quad);
    auto pixels = orvex::test::readPixels(0, 0, W, H);
    EXPECT_EQ(compare(pixels, W, H,
                      [&](int x, int y) {
                          const Color p = texel(a, W, H, x, y), q = texel(b, W, H, x, y);
                          return Color{(p.r + q.r) / 2, (p.g + q.g) / 2, (p.b + q.b) / 2, 1};
                      }),
              0);
    beginPass(target, W, H);
    program.draw(mvp.data(), {ta, tb, tc}, quad);
    pixels = orvex::test::readPixels(0, 0, W, H);
    EXPECT_EQ(compare(pixels, W, H,
                      [&](int x, int y) {
                          const Color p = texel(a, W, H, x, y), q = texel(b, W, H, x, y),
                                      r = texel(c, W, H, x, y);
                          const double k = 0.3333;
                          // The sum of the three weights, 0.9999, is the alpha of the drawn pixel,
                          // and blending multiplies colour and alpha by it once more. For three
                          // white texels this gives 0.9999 * 0.9999 = 0.9998, which still rounds
                          // to 255.
                          const double alpha = 3 * k;
                          return Color{k * (p.r + q.r + r.r) * alpha, k * (p.g + q.g + r.g) * alpha,
                                       k * (p.b + q.b + r.b) * alpha, alpha * alpha};
                      }),
              0);
    // The refusal shows only as a message on standard output, so capturing has to start before the
    // draw; fetching the text ends it.
    testing::internal::CaptureStdout();
    program.draw(mvp.data(), {}, quad);  // refused, no GL call on a missing texture
    EXPECT_NE(testing::internal::GetCapturedStdout().find("without textures"), std::string::npos);
    glActiveTexture(GL_TEXTURE0);
    for (GLuint t : {ta, tb, tc}) {
        GLuint name = t;
        releaseTexture(name);
    }
}
