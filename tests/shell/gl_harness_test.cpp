// The headless GL context every GL test draws in.
#include <gtest/gtest.h>

#include "tests/support/GlTestContext.h"

TEST(GlHarness, ClearsAndReadsBack) {
    orvex::test::GlContext gl;
    // The other GL tests skip without a context; this one fails, so a machine whose GL stack is
    // missing cannot pass the test run with every GL test skipped.
    ASSERT_TRUE(gl.ok()) << gl.error();
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 8, 4);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glClearColor(1.0f, 0.5f, 0.25f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const auto pixels = orvex::test::readPixels(0, 0, 8, 4);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_NEAR(pixels[1], 128, 1);
    EXPECT_NEAR(pixels[2], 64, 1);
    EXPECT_EQ(pixels[3], 255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
}
