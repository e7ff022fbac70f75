// The shared render context: built without a GL error, every program linked, replaced by a
// second build, and released while its context is current.
#include <gtest/gtest.h>

#include <memory>

#include "render/Matrix4.h"
#include "render/UIPrograme.h"
#include "tests/render/RenderTestUtil.h"

using orvex::test::GlTest;

class UIProgrameTest : public GlTest {};

TEST_F(UIProgrameTest, BuildsEveryMemberWithoutGlError) {
    testing::internal::CaptureStdout();
    auto context = std::make_unique<Editor::UIPrograme>();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(out.find("glError"), std::string::npos) << out;
    EXPECT_EQ(out.find("Could not"), std::string::npos) << out;
    EXPECT_EQ(out.find("Unable to create program"), std::string::npos) << out;
    EXPECT_NE(out.find("GL formats on "), std::string::npos) << out;

    const gf::ProgramBase* programs[] = {&context->mShapeProgram,         &context->mShapeTextureProgram,
                                         &context->mPlaneProgram,         &context->mImageProgram,
                                         &context->mImage9Program,        &context->mClearProgram,
                                         &context->mTextProgram,          &context->mMakePanoProgram,
                                         &context->mStabilizationProgram, &context->mColorAdjustmentsProgram,
                                         &context->mGaussianProgram};
    for (const gf::ProgramBase* p : programs) EXPECT_NE(p->mProgram, 0u);
    EXPECT_EQ(context->mPlane.mPositions, (std::vector<float>{1, 0, 1, 1, 0, 1, 0, 0}));
    EXPECT_EQ(context->mSphere.mIndexCount, 18720);
    EXPECT_EQ(context->mQuad.mIndexCount, 6);
    EXPECT_EQ(context->mFboRgba.mFormat, GLenum(GL_RGBA));
    EXPECT_EQ(context->mFboRgb.mFormat, GLenum(GL_RGB));
    EXPECT_TRUE(context->mPanoList.empty());

    // A widget-style draw through the context: a filled box on the unit plane.
    FboBuffer target(GL_RGBA);
    orvex::test::beginPass(target, 8, 8);
    Matrix4 mvp;
    mvp.setOrtho(0, 1, 0, 1, -1, 1);
    context->mShapeProgram.draw(mvp.data(), {0, 1, 0, 1}, {8, 8, 0, 0}, {0, 0, 0, 0}, context->mPlane);
    const auto pixels = orvex::test::readPixels(0, 0, 8, 8);
    EXPECT_EQ(orvex::test::pixelAt(pixels, 8, 4, 4).g, 255);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // Building again replaces the first context; its GL objects go away with it.
    const GLuint firstProgram = context->mTextProgram.mProgram;
    const GLuint firstSphere = context->mSphere.mVAO;
    const GLuint firstFbo = context->mFboRgba.mFramebuffer;
    context = std::make_unique<Editor::UIPrograme>();
    EXPECT_NE(context->mTextProgram.mProgram, 0u);
    EXPECT_TRUE(glIsProgram(context->mTextProgram.mProgram));
    // The second was built while the first still lived, so the names differ.
    EXPECT_NE(context->mTextProgram.mProgram, firstProgram);
    EXPECT_FALSE(glIsProgram(firstProgram));
    EXPECT_FALSE(glIsVertexArray(firstSphere));
    EXPECT_FALSE(glIsFramebuffer(firstFbo));

    const GLuint program = context->mGaussianProgram.mProgram;
    const GLuint texture = context->mFboRgb.mTexture;
    context.reset();  // destroyed while the context is current
    EXPECT_FALSE(glIsProgram(program));
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
