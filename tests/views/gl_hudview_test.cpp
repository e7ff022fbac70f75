// The HUD view: the HUD object follows the last HUD key frame started by the playback time (its
// style replaced on a change, deleted when none applies); over the motion log of a known GPS lap
// it shows the lap's distance and speed and refreshes the trajectory at most once a second or
// after a seek; the trajectory texture the sensor helper made goes with the view.
#include <gtest/gtest.h>

#include "base/DeviceInfo.h"
#include "render/UIPrograme.h"
#include "tests/render/RenderTestUtil.h"
#include "tests/stitch/motion_support.h"
#include "tests/views/PanoViewTestSupport.h"
#include "ui/ImageLabel.h"
#include "ui/UIRoot.h"
#include "views/HudView.h"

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

TEST_F(HudViewTest, CoversOnlyOnTheCameraScreen) {
    addKeyFrame(KEYFRAME_HUD, -1, 0, 1000000, {3, 1, 1, 1});
    SensorHelperHandle slot = nullptr;
    panoview_test::FakeHost host;
    Editor::HudView view(nullptr, &slot, &host);
    view.mRect = Editor::UIRect(0, 320, 0, 180);
    EXPECT_EQ(view.mTopCover->mRelativeRect, Editor::UIRect(0, 1, 0.7f, 1));
    EXPECT_EQ(view.mBottomCover->mRelativeRect, Editor::UIRect(0, 1, 0, 0.3f));
    drawAt(view, 0);  // the desktop form
    EXPECT_FALSE(view.mTopCover->mVisible);
    EXPECT_FALSE(view.mBottomCover->mVisible);

    DeviceInfo camera;
    camera.form = FORM_CAMERA_SCREEN;
    DeviceInfo* saved = gDeviceInfo;
    gDeviceInfo = &camera;
    struct Case {
        const char* name;
        bool playing, exporting;
        int mode;
        bool hud, top, bottom;
    };
    const Case cases[] = {
        {"paused", false, false, 0, true, true, true},
        {"playing: the top gives way", true, false, 0, true, false, true},
        {"HUD editing mode", false, false, KEYFRAME_HUD, true, false, false},
        {"while exporting", false, true, 0, true, false, false},
        {"no HUD", false, false, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.playing = c.playing;
        host.exporting = c.exporting;
        host.mode = c.mode;
        gKeyFrameManager.clear();
        if (c.hud) addKeyFrame(KEYFRAME_HUD, -1, 0, 1000000, {3, 1, 1, 1});
        drawAt(view, 0);
        EXPECT_EQ(view.mTopCover->mVisible, c.top);
        EXPECT_EQ(view.mBottomCover->mVisible, c.bottom);
    }
    gDeviceInfo = saved;
}

int64_t gNowNs = 50000000000LL;
int64_t fakeSteadyNs() {
    return gNowNs;
}

TEST_F(HudViewTest, AKnownGpsLap) {
    const std::filesystem::path folder = orvex::test::tempDir() / "lap";
    const nlohmann::json truth = motiontest::writeRecording(
        folder, "--duration 30 --gps-rate 1 --gps-speed 5 --gps-radius 30 --preview");
    ASSERT_FALSE(truth.is_null());
    SensorHelperHandle slot = nullptr;
    testing::internal::CaptureStdout();
    createSensorHelper(&slot, folder.c_str(), 1080, 30, true);
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(motiontest::waitLoaded(slot));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(sensorHelperHasGps(slot));

    Editor::setClocksForTest(fakeSteadyNs, nullptr);
    gKeyFrameManager.mDuration = 20000000;  // the media's 20 s
    addKeyFrame(KEYFRAME_HUD, -1, 0, 20000000, {0, 1, 1, 1});
    {
        Editor::HudView view(nullptr, &slot);
        view.mRect = Editor::UIRect(0, 320, 0, 180);
        // The track lags the arc driven by up to two thinned fixes and its chords are a little
        // shorter than the arc (as the track's own tests allow).
        auto expectDistance = [](float km, double arcMetres) {
            EXPECT_LE(km * 1000, arcMetres + 0.01);
            EXPECT_GE(km * 1000, arcMetres * 0.985 - 3 * 5 - 0.5);
        };

        drawAt(view, 10500000);                // half-way between two fixes
        EXPECT_NEAR(view.mSpeed, 18.0, 1e-3);  // 5 m/s
        expectDistance(view.mDistanceNow, 5 * 10.0);
        expectDistance(view.mTotalDistance, 5 * 20.0);
        EXPECT_NE(view.mTrajectoryTexture, 0u);
        EXPECT_EQ(view.mLastRefresh, gNowNs);  // a new HUD object refreshes at once

        const int64_t first = gNowNs;
        gNowNs += 500000000;
        drawAt(view, 11000000);
        EXPECT_EQ(view.mLastRefresh, first);  // half a second: no refresh
        gNowNs += 400000000;
        drawAt(view, 11400000);
        EXPECT_EQ(view.mLastRefresh, first);
        gNowNs += 200000000;  // 1.1 s after the last refresh
        drawAt(view, 11600000);
        EXPECT_EQ(view.mLastRefresh, gNowNs);
        const int64_t second = gNowNs;
        gNowNs += 200000000;
        drawAt(view, 13600000);  // a 2 s seek refreshes at once
        EXPECT_EQ(view.mLastRefresh, gNowNs);
        EXPECT_NE(view.mLastRefresh, second);
        expectDistance(view.mDistanceNow, 5 * 13.0);
        gNowNs += 200000000;
        drawAt(view, 14400000);  // 0.8 s forward is no seek
        EXPECT_EQ(view.mLastRefresh, gNowNs - 200000000);
    }
    Editor::setClocksForTest(nullptr, nullptr);
    releaseSensorHelper(&slot);
}

}  // namespace
