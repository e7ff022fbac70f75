#pragma once
// Small helpers of the render GL tests: a context per test, textures from pixel arrays, and the
// read-back of an off-screen buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/FboBuffer.h"
#include "render/ProgramBase.h"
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

}  // namespace orvex::test
