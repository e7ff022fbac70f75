// RGBA to I420 / NV12 on the GPU against libswscale's conversion of the same picture
// (BT.709, full range, 2 x 2 area chroma), at the sizes the export offers, scaled down.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "render/PanoramaPrograms.h"
#include "tests/render/RenderTestUtil.h"
#include "tests/render/SwscaleYuv.h"

using orvex::test::GlTest;

namespace {

// The planes of one 4:2:0 picture, top row first.
struct Yuv420 {
    std::vector<uint8_t> y, u, v;
};

int chromaSize(int n) {
    return (n + 1) / 2;
}

// libswscale's reference, from RGBA rows top first.
Yuv420 swscaleReference(const std::vector<uint8_t>& rgba, int w, int h, bool nv12) {
    const AVPixelFormat format = nv12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
    SwsContext* ctx =
        sws_getContext(w, h, AV_PIX_FMT_RGBA, w, h, format, SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP,
                       nullptr, nullptr, nullptr);
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(ctx, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
    const int cw = chromaSize(w), ch = chromaSize(h);
    Yuv420 out;
    out.y.resize(size_t(w) * h);
    out.u.resize(size_t(cw) * ch);
    out.v.resize(size_t(cw) * ch);
    std::vector<uint8_t> uv(nv12 ? out.u.size() * 2 : 0);
    uint8_t* dst[4] = {out.y.data(), nv12 ? uv.data() : out.u.data(), out.v.data()};
    const int dstStride[4] = {w, nv12 ? 2 * cw : cw, cw};
    const uint8_t* src[4] = {rgba.data()};
    const int srcStride[4] = {w * 4};
    orvex::test::swscaleConvert(ctx, src, srcStride, AV_PIX_FMT_RGBA, dst, dstStride, format, w, h);
    sws_freeContext(ctx);
    for (size_t i = 0; nv12 && i < out.u.size(); ++i) {
        out.u[i] = uv[2 * i];
        out.v[i] = uv[2 * i + 1];
    }
    return out;
}

// The GPU conversion's bytes: the picture goes up bottom row first (as a rendered frame holds
// it); the target, W x (H + chroma rows) single-channel or W/4 x 3H/2 RGBA packed, is read back
// row 0 first. I420: two planes of cw x ch samples, row after row; NV12: ch rows of w bytes.
std::vector<uint8_t> gpuBytes(gf::RgbaToYuvProgram& program, const std::vector<uint8_t>& rgba, int w, int h,
                              bool nv12, bool packed) {
    const int cw = chromaSize(w), ch = chromaSize(h);
    std::vector<uint8_t> glRows(rgba.size());
    const size_t row = size_t(w) * 4;
    for (int y = 0; y < h; ++y) std::copy_n(&rgba[y * row], row, &glRows[(h - 1 - y) * row]);
    const GLuint texture = orvex::test::makeTexture(w, h, glRows, GL_RGBA, GL_LINEAR);
    const int chromaRows = nv12 ? ch : (2 * cw * ch + w - 1) / w;
    const int targetHeight = h + chromaRows;
    const int targetWidth = packed ? w / 4 : w;
    FboBuffer target(packed ? GL_RGBA : GL_RED);
    target.begin(targetWidth, targetHeight);
    glViewport(0, 0, targetWidth, targetHeight);
    program.draw(texture);
    auto pixels = orvex::test::readPixels(0, 0, targetWidth, targetHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLuint name = texture;
    releaseTexture(name);
    if (packed) return pixels;
    std::vector<uint8_t> bytes(size_t(w) * targetHeight);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = pixels[i * 4];
    return bytes;
}

// The planes of the converter's bytes.
Yuv420 gpuConvert(gf::RgbaToYuvProgram& program, const std::vector<uint8_t>& rgba, int w, int h, bool nv12,
                  bool packed = false) {
    const int cw = chromaSize(w), ch = chromaSize(h);
    const std::vector<uint8_t> bytes = gpuBytes(program, rgba, w, h, nv12, packed);
    Yuv420 out;
    out.y.assign(bytes.begin(), bytes.begin() + size_t(w) * h);
    const uint8_t* chroma = bytes.data() + size_t(w) * h;
    out.u.resize(size_t(cw) * ch);
    out.v.resize(size_t(cw) * ch);
    for (size_t i = 0; i < out.u.size(); ++i) {
        if (nv12) {
            const size_t r = i / cw, c = i % cw;
            out.u[i] = chroma[r * w + c * 2];
            out.v[i] = chroma[r * w + c * 2 + 1];
        } else {
            out.u[i] = chroma[i];
            out.v[i] = chroma[out.u.size() + i];
        }
    }
    return out;
}

// Largest absolute difference of two planes, and where it is.
int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t& at) {
    int worst = 0;
    at = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int d = std::abs(int(a[i]) - int(b[i]));
        if (d > worst) {
            worst = d;
            at = i;
        }
    }
    return worst;
}

// The GPU planes against libswscale's: Y within 1, U and V within 2 code values.
void expectMatchesSwscale(gf::RgbaToYuvProgram& program, const std::vector<uint8_t>& rgba, int w, int h,
                          bool nv12, bool packed = false) {
    const Yuv420 want = swscaleReference(rgba, w, h, nv12);
    const Yuv420 got = gpuConvert(program, rgba, w, h, nv12, packed);
    size_t at = 0;
    EXPECT_LE(maxDifference(got.y, want.y, at), 1) << "Y at " << at;
    EXPECT_LE(maxDifference(got.u, want.u, at), 2) << "U at " << at;
    EXPECT_LE(maxDifference(got.v, want.v, at), 2) << "V at " << at;
}

enum class Pattern { Stripes, Smooth, Noise };

// Stripes: every source row another colour, so a chroma row read from the wrong source rows
// shows at once. Smooth: gentle gradients. Noise: every pixel random.
std::vector<uint8_t> picture(Pattern pattern, int w, int h) {
    std::vector<uint8_t> p(size_t(w) * h * 4);
    std::mt19937 rng(w * 31 + h);
    static const uint8_t kColors[4][3] = {{230, 20, 20}, {20, 200, 40}, {30, 40, 220}, {240, 240, 30}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* px = &p[(size_t(y) * w + x) * 4];
            switch (pattern) {
                case Pattern::Stripes:
                    for (int c = 0; c < 3; ++c) px[c] = kColors[y % 4][c];
                    break;
                case Pattern::Smooth:
                    px[0] = uint8_t(255.0 * x / (w - 1));
                    px[1] = uint8_t(255.0 * y / (h - 1));
                    px[2] = uint8_t(128 + 100 * std::sin(6.0 * x / w + 3.0 * y / h));
                    break;
                case Pattern::Noise:
                    for (int c = 0; c < 3; ++c) px[c] = uint8_t(rng());
                    break;
            }
            px[3] = 255;
        }
    }
    return p;
}

}  // namespace

class RgbaToYuvTest : public GlTest {};

TEST_F(RgbaToYuvTest, MatchesLibswscaleForI420AndNv12) {
    gf::RgbaToYuvProgram i420("");
    gf::RgbaToYuvProgram nv12("#define NV12");
    ASSERT_NE(i420.mProgram, 0u);
    ASSERT_NE(nv12.mProgram, 0u);
    struct Size {
        int w, h;
    } sizes[] = {// 2:1, widths odd multiples of 16
                 {48, 24},
                 {80, 40},
                 {112, 56},
                 // 16:9 with the height made even (4:2:0 video has even heights); 54 and 118 give an
                 // odd number of chroma rows, so the I420 V plane starts in the middle of a row
                 {64, 36},
                 {96, 54},
                 {144, 80},
                 {208, 118},
                 {4, 4}};
    for (const Size& s : sizes) {
        for (Pattern pattern : {Pattern::Stripes, Pattern::Smooth, Pattern::Noise}) {
            for (bool isNv12 : {false, true}) {
                SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + (isNv12 ? " NV12" : " I420") +
                             " pattern " + std::to_string(int(pattern)));
                expectMatchesSwscale(isNv12 ? nv12 : i420, picture(pattern, s.w, s.h), s.w, s.h, isNv12);
            }
        }
    }
}

TEST_F(RgbaToYuvTest, MatchesLibswscaleAtFullExportSizes) {
    // The sizes the export dialogs make, at full size: panoramas 2H x H for H 1280, 1920 and 2880;
    // flat views with a short side of 1080, 1440 or 2160 at 16:9, 9:16, 1:1, 4:3 (4K becomes
    // 3840 x 2880) and 7:3. Widths such as 2160 and 5040 are odd multiples of 16.
    gf::RgbaToYuvProgram i420("");
    gf::RgbaToYuvProgram nv12("#define NV12");
    ASSERT_NE(i420.mProgram, 0u);
    ASSERT_NE(nv12.mProgram, 0u);
    struct Size {
        int w, h;
    } sizes[] = {{2560, 1280}, {3840, 1920}, {5760, 2880}, {1920, 1080}, {2560, 1440}, {3840, 2160},
                 {1080, 1920}, {1440, 2560}, {2160, 3840}, {1080, 1080}, {1440, 1440}, {2160, 2160},
                 {1440, 1080}, {1920, 1440}, {3840, 2880}, {2520, 1080}, {3360, 1440}, {5040, 2160}};
    for (const Size& s : sizes) {
        const auto rgba = picture(Pattern::Noise, s.w, s.h);
        for (bool isNv12 : {false, true}) {
            SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + (isNv12 ? " NV12" : " I420"));
            expectMatchesSwscale(isNv12 ? nv12 : i420, rgba, s.w, s.h, isNv12);
        }
    }
}

TEST_F(RgbaToYuvTest, OddHeightTakesTheLastRowAlone) {
    // libswscale resamples the chroma of an odd height by h / ceil(h / 2) rather than in 2 x 2
    // blocks, so here the reference is the block mean itself: the last chroma row has one row.
    // 1040 x 585 (16:9 at an odd multiple of 16) also has an odd number of chroma rows.
    gf::RgbaToYuvProgram i420("");
    gf::RgbaToYuvProgram nv12("#define NV12");
    struct Size {
        int w, h;
    } sizes[] = {{48, 27}, {1040, 585}};
    for (const Size& s : sizes) {
        const int w = s.w, h = s.h;
        const auto rgba = picture(Pattern::Noise, w, h);
        for (bool isNv12 : {false, true}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (isNv12 ? " NV12" : " I420"));
            const Yuv420 got = gpuConvert(isNv12 ? nv12 : i420, rgba, w, h, isNv12);
            const int cw = chromaSize(w), ch = chromaSize(h);
            int worst = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t* px = &rgba[(size_t(y) * w + x) * 4];
                    const double luma = 0.2126 * px[0] + 0.7152 * px[1] + 0.0722 * px[2];
                    worst = std::max(worst, int(std::abs(got.y[size_t(y) * w + x] - luma) + 0.5));
                }
            for (int k = 0; k < ch; ++k) {
                for (int m = 0; m < cw; ++m) {
                    double sum[3] = {0, 0, 0};
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx) {
                            const int y = std::min(2 * k + dy, h - 1), x = std::min(2 * m + dx, w - 1);
                            for (int c = 0; c < 3; ++c) sum[c] += rgba[(size_t(y) * w + x) * 4 + c] / 4.0;
                        }
                    const double u = -0.1146 * sum[0] - 0.3854 * sum[1] + 0.5 * sum[2] + 127.5;
                    const double v = 0.5 * sum[0] - 0.4542 * sum[1] - 0.0458 * sum[2] + 127.5;
                    worst = std::max(worst, int(std::abs(got.u[size_t(k) * cw + m] - u) + 0.5));
                    worst = std::max(worst, int(std::abs(got.v[size_t(k) * cw + m] - v) + 0.5));
                }
            }
            EXPECT_LE(worst, 1);
        }
    }
}

TEST_F(RgbaToYuvTest, FourByFourLayout) {
    // A 4 x 4 source fills a 4 x 6 target: rows 0 to 3 luma, row 4 the U plane, row 5 the V plane.
    gf::RgbaToYuvProgram i420("");
    std::vector<uint8_t> rgba(4 * 4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* px = &rgba[(y * 4 + x) * 4];
            px[0] = uint8_t(y < 2 ? 255 : 0);  // red top half, blue bottom half
            px[2] = uint8_t(y < 2 ? 0 : 255);
            px[3] = 255;
        }
    const Yuv420 got = gpuConvert(i420, rgba, 4, 4, false);
    EXPECT_NEAR(got.y[0], 54, 1);  // 0.2126 x 255, top row first
    EXPECT_NEAR(got.y[15], 18, 1);
    // U: chroma row 0 from red, row 1 from blue; V the other way round.
    EXPECT_NEAR(got.u[0], 99, 1);
    EXPECT_NEAR(got.u[2], 255, 1);
    EXPECT_NEAR(got.v[0], 255, 1);
    EXPECT_NEAR(got.v[2], 116, 1);
}

TEST_F(RgbaToYuvTest, PackedLayoutWritesTheSameBytes) {
    // Four bytes a fragment only where no fragment would straddle two plane rows.
    struct Layout {
        int w, h;
        bool nv12, packs;
    } layouts[] = {{64, 32, false, true}, {64, 32, true, true},  {68, 36, false, false}, {68, 36, true, true},
                   {66, 34, true, false}, {64, 33, true, false}, {64, 33, false, false}, {0, 0, true, false}};
    for (const Layout& l : layouts)
        EXPECT_EQ(gf::RgbaToYuvProgram::packs(l.w, l.h, l.nv12), l.packs)
            << l.w << "x" << l.h << (l.nv12 ? " NV12" : " I420");

    gf::RgbaToYuvProgram i420("");
    gf::RgbaToYuvProgram nv12("#define NV12");
    gf::RgbaToYuvProgram i420Packed("#define PACKED");
    gf::RgbaToYuvProgram nv12Packed("#define NV12\n#define PACKED");
    ASSERT_NE(i420Packed.mProgram, 0u);
    ASSERT_NE(nv12Packed.mProgram, 0u);
    // 72 x 38 has an odd number of chroma rows, so the I420 V plane starts in the right half of
    // a target row; 68 x 36 packs for NV12 only; the panorama export's two sizes at full size.
    struct Size {
        int w, h;
    } sizes[] = {{64, 32}, {72, 38}, {68, 36}, {3840, 1920}, {1920, 960}};
    for (const Size& s : sizes) {
        for (Pattern pattern : {Pattern::Stripes, Pattern::Noise}) {
            const auto rgba = picture(pattern, s.w, s.h);
            for (bool isNv12 : {false, true}) {
                if (!gf::RgbaToYuvProgram::packs(s.w, s.h, isNv12)) continue;
                SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + (isNv12 ? " NV12" : " I420") +
                             " pattern " + std::to_string(int(pattern)));
                const auto want = gpuBytes(isNv12 ? nv12 : i420, rgba, s.w, s.h, isNv12, false);
                const auto got = gpuBytes(isNv12 ? nv12Packed : i420Packed, rgba, s.w, s.h, isNv12, true);
                ASSERT_EQ(got.size(), want.size());
                size_t at = 0;
                EXPECT_EQ(maxDifference(got, want, at), 0) << "largest at byte " << at;
                expectMatchesSwscale(isNv12 ? nv12Packed : i420Packed, rgba, s.w, s.h, isNv12, true);
            }
        }
    }
}
