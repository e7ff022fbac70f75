#pragma once
// Helpers of the seam-depth tests: half-float textures filled from floats and read back as
// floats through a frame buffer, and a CPU sampler that filters like the GL one (S repeats,
// T clamps), to evaluate a pass's formula on the CPU.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "gl/GlCapabilities.h"
#include "stitch/OpticalFlowTexture.h"
#include "tests/support/GlTestContext.h"

namespace seamdepth {

inline int channelsOf(GLenum format) {
    switch (format) {
        case GL_RED:
            return 1;
        case GL_RG:
            return 2;
        case GL_RGB:
            return 3;
        default:
            return 4;
    }
}

// A texture of that format filled with the values (channelsOf(format) per texel, row 0 first).
inline std::unique_ptr<algo::OpticalFlowTexture> makeTexture(GLenum format, int width, int height,
                                                             const std::vector<float>& values) {
    auto texture = std::make_unique<algo::OpticalFlowTexture>(format, width, height);
    // A three-channel texture may be stored as RGBA; upload four channels then.
    std::vector<float> upload = values;
    GLenum uploadFormat = format;
    if (format == GL_RGB && gf::glCapabilities().rgb16fTargetFormat == GL_RGBA16F) {
        upload.clear();
        for (size_t i = 0; i + 2 < values.size(); i += 3)
            upload.insert(upload.end(), {values[i], values[i + 1], values[i + 2], 1.0f});
        uploadFormat = GL_RGBA;
    }
    glBindTexture(GL_TEXTURE_2D, texture->id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, uploadFormat, GL_FLOAT, upload.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return texture;
}

// An RGBA8 texture (a strip) from bytes, row 0 first.
inline GLuint makeStrip(int width, int height, const std::vector<uint8_t>& rgba) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

// RGBA floats of a texture, row 0 first, read through a frame buffer of its own.
inline std::vector<float> readTexture(GLuint texture, int width, int height) {
    GLint saved = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    std::vector<float> values(size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, values.data());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(saved));
    glDeleteFramebuffers(1, &fbo);
    return values;
}
inline std::vector<float> readTexture(const algo::OpticalFlowTexture& t) {
    return readTexture(t.id, t.width, t.height);
}

// The nearest half float of a value: what a half-float texture keeps of it.
inline float toHalf(float v) {
    if (v == 0 || !std::isfinite(v)) return v;
    int exponent = 0;
    std::frexp(v, &exponent);
    const float step = std::ldexp(1.0f, std::max(exponent, -13) - 11);
    return std::nearbyint(v / step) * step;
}

// A channel-interleaved image sampled like a linear GL texture with S repeating and T clamped.
struct CpuImage {
    int width = 0;
    int height = 0;
    int channels = 1;
    std::vector<float> values;

    float at(int x, int y, int c) const {
        x = ((x % width) + width) % width;
        y = std::clamp(y, 0, height - 1);
        return values[(size_t(y) * width + x) * channels + c];
    }
    float sample(float s, float t, int c) const {
        const float x = s * width - 0.5f, y = t * height - 0.5f;
        const float x0 = std::floor(x), y0 = std::floor(y);
        const float fx = x - x0, fy = y - y0;
        const int ix = int(x0), iy = int(y0);
        return (at(ix, iy, c) * (1 - fx) + at(ix + 1, iy, c) * fx) * (1 - fy) +
               (at(ix, iy + 1, c) * (1 - fx) + at(ix + 1, iy + 1, c) * fx) * fy;
    }
};

// A surfaceless GL context with one frame buffer bound for the passes to draw into; no GL error
// may be left at the end of a test.
class GlFixture : public testing::Test {
protected:
    void SetUp() override {
        if (!mGl.ok()) GTEST_SKIP() << "no GL context: " << mGl.error();
        glGenFramebuffers(1, &mFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, mFbo);
    }
    void TearDown() override {
        if (!mGl.ok()) return;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &mFbo);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    orvex::test::GlContext mGl;
    GLuint mFbo = 0;
};

}  // namespace seamdepth
