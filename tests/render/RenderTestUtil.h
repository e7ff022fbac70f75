#pragma once
// Small helpers of the render GL tests: a context per test, textures from pixel arrays, and the
// read-back of an off-screen buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "gl/FboBuffer.h"
#include "gl/ProgramBase.h"
#include "tests/support/GlTestContext.h"

namespace orvex::test {

// A GL test: a current context, no errors pending at the end.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVEX_REQUIRE_GL(mGl);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        if (mGl.ok()) {
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
    }
    GlContext mGl;
};

// A texture with the given pixels; rows in GL order (row 0 is t = 0).
inline GLuint makeTexture(int width, int height, const std::vector<uint8_t>& pixels, GLenum format = GL_RGBA,
                          GLint filter = GL_NEAREST) {
    GLuint texture = createTextureObject(filter);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLint internal = format == GL_RGBA ? GL_RGBA8 : format == GL_RG ? GL_RG8 : GL_R8;
    glTexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, format, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// Binds the buffer at that size with a matching viewport, cleared to transparent black.
inline void beginPass(FboBuffer& fbo, int width, int height) {
    fbo.begin(width, height);
    glViewport(0, 0, width, height);
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

// RGBA of pixel (x, y) of a read-back (rows bottom first).
struct Rgba {
    int r, g, b, a;
};
inline Rgba pixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y) {
    const size_t i = (size_t(y) * width + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

inline uint8_t toByte(double v) {
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    return uint8_t(v * 255.0 + 0.5);
}

// A colour with channels in 0 to 1.
struct Color {
    double r, g, b, a;
};

// Pixel (x, y) of tightly packed RGBA rows, the position clamped to the edges.
inline Color texel(const std::vector<uint8_t>& tex, int tw, int th, int x, int y) {
    x = std::clamp(x, 0, tw - 1);
    y = std::clamp(y, 0, th - 1);
    const size_t i = (size_t(y) * tw + x) * 4;
    return {tex[i] / 255.0, tex[i + 1] / 255.0, tex[i + 2] / 255.0, tex[i + 3] / 255.0};
}

// Random RGBA pixels; opaque ones when asked.
inline std::vector<uint8_t> randomPixels(int count, unsigned seed, bool opaque = false) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> p(size_t(count) * 4);
    for (auto& v : p) v = uint8_t(rng() & 0xff);
    if (opaque)
        for (size_t i = 3; i < p.size(); i += 4) p[i] = 255;
    return p;
}

// Compares a read-back with expected(x, y) channel by channel; returns the number of pixels off
// by more than the tolerance, reporting the first few. skip(x, y) leaves pixels out.
inline int compare(const std::vector<uint8_t>& pixels, int w, int h,
                   const std::function<Color(int, int)>& expected, int tolerance = 2,
                   const std::function<bool(int, int)>& skip = nullptr) {
    int bad = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (skip && skip(x, y)) continue;
            const Color e = expected(x, y);
            const Rgba p = pixelAt(pixels, w, x, y);
            const int want[4] = {toByte(e.r), toByte(e.g), toByte(e.b), toByte(e.a)};
            const int got[4] = {p.r, p.g, p.b, p.a};
            for (int c = 0; c < 4; ++c) {
                if (std::abs(want[c] - got[c]) > tolerance) {
                    if (bad < 5)
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": got "
                                      << got[c] << ", want " << want[c];
                    ++bad;
                    break;
                }
            }
        }
    }
    return bad;
}

}  // namespace orvex::test
