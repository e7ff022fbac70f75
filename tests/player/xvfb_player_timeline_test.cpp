// The player's timeline in an X window: a player panel over a nine-second synthetic recording
// with two kept ranges, a speed range, an AI range and two point key frames, their labels made as
// an editing state makes them, the strip filled by the thumbnail worker and the view showing the
// frame at 6 s. Judged by pixel samples and kept as screenshots/player_timeline.png.
#include <EGL/egl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <thread>

#include "media/StitchInfo.h"
#include "player/PlayerPanel.h"
#include "seekbar/KeyFrameLabels.h"
#include "seekbar/SeekBar.h"
#include "tests/support/TestSupport.h"
#include "tests/timeline/TimelineTestSupport.h"
#include "tests/ui/UiWindowScreen.h"
#include "timeline/KeyFrameManager.h"
#include "timeline/KeyFrameType.h"
#include "views/ExportView.h"

namespace {

using Editor::KeyFrame;
using orvex::test::nearColour;
using timeline_test::addKeyFrame;

constexpr int64_t S = 1000000;

class PlayerTimelineScreen : public orvex::test::UiWindowScreen {
protected:
    PlayerTimelineScreen() : UiWindowScreen("player timeline") {}
    void TearDown() override {
        mPanel.reset();
        gStitchInfo = StitchVideo::StitchInfo();
        gKeyFrameManager.clear();
        keptRanges.store({{0, 1}});
        currentPlayTime = 0;
        UiWindowScreen::TearDown();
    }
    // A pixel by interface coordinates (origin at the bottom left).
    static cv::Vec3b at(const cv::Mat& img, float x, float y) {
        return img.at<cv::Vec3b>(kH - 1 - static_cast<int>(y), static_cast<int>(x));
    }
    static float centreX(const Editor::UIBase* w) { return (w->mRect.x0 + w->mRect.x1) / 2; }

    std::unique_ptr<Editor::PlayerPanel> mPanel;
    StitchVideo::StitchInfo mMedia;
};

TEST_F(PlayerTimelineScreen, TimelineOverAClipWithRangesAndPoints) {
    // Nine seconds at 10 frames per second, small lenses: quick to make.
    const auto dir = orvex::test::tempDir() / "clip";
    const auto made =
        orvex::test::run(orvex::test::binaryPath("tools/orvex_synthcam").string() +
                         " recording --frames 90 --fps 10 --size 128 --ss 1 --audio none "
                         "--preview-width 256 --tools " +
                         (orvex::test::sourcePath("tools")).string() + " --out-dir " + dir.string());
    ASSERT_EQ(made.exitCode, 0) << made.output;
    mMedia.url = mMedia.workDir = dir.string();
    mMedia.keyFramePath = (orvex::test::tempDir() / "clip.keyframes").string();
    // The program's media record: the strip's thumbnail worker reads its source from it.
    gStitchInfo = mMedia;
    mPanel = std::make_unique<Editor::PlayerPanel>(mRoot.get(), nullptr);
    ASSERT_EQ(mPanel->init(mMedia, eglGetCurrentDisplay(), eglGetCurrentContext()), 0);
    Editor::SeekBar* bar = mPanel->seekBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->mParent, mPanel.get());

    for (auto [t0, t1] : KeptRangeVector{{0, 2 * S}, {5 * S, 8 * S}}) {
        addKeyFrame(gKeyFrameManager, KEYFRAME_CUT_VIDEO, 0, t0, t1);
    }
    gKeyFrameManager.getKeptRanges(keptRanges);
    mPanel->setRangesChanged();
    KeyFrame& speed = addKeyFrame(gKeyFrameManager, KEYFRAME_CHANGE_SPEED, 0, 500000, 1800000, {2});
    KeyFrame& track = addKeyFrame(gKeyFrameManager, KEYFRAME_AI_TRACK, 0, 5500000, 7 * S);
    KeyFrame& point = addKeyFrame(gKeyFrameManager, KEYFRAME_STABILIZATION, 0, 6400000, 6400000 + 1001);
    KeyFrame& view = addKeyFrame(gKeyFrameManager, KEYFRAME_MAKE_POINT, 0, 7500000, 7500000 + 1001);
    bar->refresh();
    for (KeyFrame* kf : {&speed, &track, &point, &view}) {
        kf->label = Editor::createKeyFrameLabel(&bar->mStrip.mLabelLayer, kf);
        if (kf->label) kf->label->updateLayout();
    }
    ASSERT_NE(speed.label, nullptr);
    ASSERT_NE(track.label, nullptr);
    ASSERT_NE(point.label, nullptr);
    ASSERT_NE(view.label, nullptr);
    mPanel->requestSeek(6 * S);

    // Until the frame at 6 s is shown and every visible slot has its picture.
    auto filled = [&] {
        for (const auto& slot : bar->mStrip.mSlots) {
            if (slot->label.mVisible && slot->label.texture != &slot->picture) return false;
        }
        return true;
    };
    auto shownUs = [&] { return mPanel->exportView()->stitchedFrame()->mContentTime / 1000; };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((!filled() || shownUs() < 6 * S || shownUs() > 6 * S + S / 10) &&
           std::chrono::steady_clock::now() < deadline) {
        drawFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(filled());
    EXPECT_NEAR(double(shownUs()), 6.0 * S, S / 10.0);
    const cv::Mat img = shot("player_timeline");
    ASSERT_FALSE(img.empty());

    // The pill: 6 s is 3 s into the output (2 s of the first range, then 1 s of the second).
    EXPECT_EQ(bar->mLayout.timerText->mSourceText, "00:03");
    ASSERT_TRUE(bar->mLayout.timerTextBack->mVisible);
    // The strip spans the 5 kept seconds with the play head (3 s) under the window's middle.
    const Editor::UIBase& strip = bar->mStrip;
    const float w = strip.mRect.x1 - strip.mRect.x0;
    EXPECT_NEAR(strip.mRect.x0 + w * 3 / 5, kW / 2.0f, 1.5f);
    // Labels in place: each at its output time (the point at 3.4 s, the view at 4.5 s, the AI
    // range from 2.5 to 4 s, the speed range from 0.5 to 1.8 s).
    EXPECT_NEAR(centreX(point.label), strip.mRect.x0 + w * 3.4f / 5, 2);
    EXPECT_NEAR(centreX(view.label), strip.mRect.x0 + w * 4.5f / 5, 2);
    EXPECT_NEAR(track.label->mRect.x0, strip.mRect.x0 + w * 2.5f / 5, 2);
    EXPECT_NEAR(track.label->mRect.x1, strip.mRect.x0 + w * 4.0f / 5, 2);
    EXPECT_NEAR(speed.label->mRect.x0, strip.mRect.x0 + w * 0.5f / 5, 2);
    EXPECT_NEAR(speed.label->mRect.x1, strip.mRect.x0 + w * 1.8f / 5, 2);
    // The strip shows pictures, not the grey background or the dark default image, where no
    // label covers it (the second slot's middle, 1.5 s of output).
    const float y = (strip.mRect.y0 + strip.mRect.y1) / 2;
    const cv::Vec3b picture = at(img, strip.mRect.x0 + w * 1.25f / 5, y);
    EXPECT_FALSE(nearColour(picture, 128, 128, 128, 12)) << picture;
    EXPECT_GT(int(picture[0]) + picture[1] + picture[2], 120) << picture;
    // The view above the bar shows the frame: the scene or the frame-index mark's white cells,
    // which fill much of this close view, across its row at 0.6 of the height.
    int brightest = 0;
    for (int x = 0; x < kW; ++x) {
        const cv::Vec3b p = at(img, float(x), kH * 0.6f);
        brightest = std::max(brightest, int(p[0]) + p[1] + p[2]);
    }
    EXPECT_GT(brightest, 120);
}

}  // namespace
