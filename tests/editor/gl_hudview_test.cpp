// The HUD view: the HUD object follows the last HUD key frame started by the playback time (its
// style replaced on a change, deleted when none applies), and the trajectory texture the sensor
// helper made goes with the view.
#include <gtest/gtest.h>

#include "editor/HudView.h"
#include "render/UIPrograme.h"
#include "tests/editor/PanoViewTestSupport.h"
#include "tests/render/RenderTestUtil.h"

using panoview_test::addKeyFrame;

namespace {

class HudViewTest : public orvex::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) return;
        gKeyFrameManager.clear();
        ctx = std::make_unique<Editor::UIPrograme>();
    }
    void TearDown() override {
        gKeyFrameManager.clear();
        ctx.reset();
        GlTest::TearDown();
    }
    void drawAt(Editor::HudView& view, int64_t timeUs) {
        currentPlayTime = timeUs;
        orvex::test::beginPass(target, 320, 180);
        view.drawSelf(*ctx);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    std::unique_ptr<Editor::UIPrograme> ctx;
    FboBuffer target{GL_RGBA};
};

TEST_F(HudViewTest, FollowsTheHudKeyFrames) {
    addKeyFrame(KEYFRAME_HUD, -1, 1000000, 2000000, {2, 1, 1, 1});
    addKeyFrame(KEYFRAME_HUD, -1, 3000000, 4000000, {0, 1, 0, 1});
    addKeyFrame(KEYFRAME_HUD, -1, 5000000, 6000000, {7, 1, 1, 1});
    SensorHelperHandle slot = nullptr;
    Editor::HudView view(nullptr, &slot);
    view.mRect = Editor::UIRect(0, 320, 0, 180);

    drawAt(view, 0);
    EXPECT_EQ(view.mHud, nullptr);
    drawAt(view, 999500);  // starts within a millisecond: applies
    ASSERT_NE(view.mHud, nullptr);
    EXPECT_EQ(view.mHud->mStyle, 2);
    drawAt(view, 2500000);  // the end time is not consulted
    ASSERT_NE(view.mHud, nullptr);
    EXPECT_EQ(view.mHud->mStyle, 2);
    drawAt(view, 3000000);
    ASSERT_NE(view.mHud, nullptr);
    EXPECT_EQ(view.mHud->mStyle, 0);
    drawAt(view, 5500000);  // a style outside 0 to 3: no HUD
    EXPECT_EQ(view.mHud, nullptr);
    gKeyFrameManager.clear();
    addKeyFrame(KEYFRAME_HUD, -1, 0, 1000, {1, 1, 1, 1});
    drawAt(view, 0);
    ASSERT_NE(view.mHud, nullptr);
    gKeyFrameManager.clear();
    drawAt(view, 0);
    EXPECT_EQ(view.mHud, nullptr);
}

TEST_F(HudViewTest, TheTrajectoryTextureGoesWithTheView) {
    SensorHelperHandle slot = nullptr;
    GLuint texture = 0;
    {
        Editor::HudView view(nullptr, &slot);
        glGenTextures(1, &view.mTrajectoryTexture);
        glBindTexture(GL_TEXTURE_2D, view.mTrajectoryTexture);
        glBindTexture(GL_TEXTURE_2D, 0);
        texture = view.mTrajectoryTexture;
        ASSERT_TRUE(glIsTexture(texture));
    }
    EXPECT_FALSE(glIsTexture(texture));
}

}  // namespace
