// The half-float render targets of the seam depth: checked once per process, when the first
// texture is made, with one log line, and every format the passes use renders.
#include <gtest/gtest.h>

#include <string>

#include "gl/GlCapabilities.h"
#include "stitch/OpticalFlowTexture.h"
#include "tests/support/GlTestContext.h"

namespace {

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// Alone in its executable: the check runs once per process, so nothing may have made a texture
// before this test.
TEST(SeamDepthFormats, CompletenessIsLoggedOnceAndEveryFormatRenders) {
    orvex::test::GlContext gl;
    ORVEX_REQUIRE_GL(gl);
    testing::internal::CaptureStdout();
    {
        for (int round = 0; round < 2; ++round)
            for (GLenum format : {GL_RED, GL_RG, GL_RGB, GL_RGBA})
                algo::OpticalFlowTexture texture(format, 4, 2);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const auto& caps = gf::glCapabilities();
    auto yes = [](bool b) { return std::string(b ? "yes" : "no"); };
    EXPECT_EQ(countOf(out, "GL half-float targets: "), 1u) << out;
    EXPECT_NE(out.find("GL half-float targets: R16F " + yes(caps.r16fTarget) + ", RG16F " +
                       yes(caps.rg16fTarget) + ", RGB16F " + yes(caps.rgb16fTarget)),
              std::string::npos)
        << out;
    EXPECT_EQ(caps.rgb16fTargetFormat, caps.rgb16fTarget ? GL_RGB16F : GL_RGBA16F);
    EXPECT_EQ(countOf(out, "RGB16F textures: they use RGBA16F storage"), caps.rgb16fTarget ? 0u : 1u) << out;

    // Whatever the driver lacks, each record the passes draw into is a complete target.
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    for (GLenum format : {GL_RED, GL_RG, GL_RGB}) {
        SCOPED_TRACE(format);
        algo::OpticalFlowTexture texture(format, 8, 4);
        algo::attachTarget(texture);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], 8);
        EXPECT_EQ(viewport[3], 4);
    }
    // The search's corner table, where the driver renders into float textures: fetched, so not
    // filtered (a filtered float texture is incomplete, and reads as zero, without float linear).
    if (caps.rgba32fTarget) {
        algo::OpticalFlowTexture table(GL_RGBA32F, 8, 4);
        algo::attachTarget(table);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        GLint filters[2] = {};
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filters[0]);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filters[1]);
        EXPECT_EQ(filters[0], GL_NEAREST);
        EXPECT_EQ(filters[1], GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(SeamDepthFormats, AnUnknownFormatIsAProgrammingError) {
    orvex::test::GlContext gl;
    ORVEX_REQUIRE_GL(gl);
    EXPECT_THROW(algo::OpticalFlowTexture(GL_LUMINANCE, 4, 4), std::out_of_range);
}
