// The player panel over the synthetic recordings, its draw driven as the window would with an
// injected pacing clock: opening (and failing to open) a media, the frames the clock shows while
// paused, stepping, playing, seeking and at the end, with and without loop.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "editor/EditorStateBase.h"
#include "editor/ExportView.h"
#include "editor/PlayerPanel.h"
#include "render/UIPrograme.h"
#include "tests/editor/PlayerHarness.h"
#include "tests/media/RecordingFolder.h"
#include "tests/support/GlTestContext.h"
#include "timeline/KeptRanges.h"

namespace {

using orvex::test::PlayerHarness;

// Counts this process's own threads by the names the kernel reports in /proc. A thread that ends
// between the listing and the read leaves an empty name, which matches no non-empty prefix.
int threadsNamed(const std::string& prefix) {
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "comm");
        std::string name;
        std::getline(in, name);
        if (name.rfind(prefix, 0) == 0) ++n;
    }
    return n;
}

// The panels made here read the pacing clock through the fixture, so they must be destroyed before
// it; the tests hold them as locals. Time stands still for a panel except where drawFrames
// advances mNowNs.
class PlayerPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(orvex::test::loadRecording("h264", mRec));
        ORVEX_REQUIRE_GL(mGl);
        mMedia.url = mMedia.workDir = mRec.dir.string();
    }

    std::unique_ptr<Editor::PlayerPanel> makePanel() {
        return std::make_unique<Editor::PlayerPanel>(nullptr, nullptr, [this] { return mNowNs; });
    }

    // Draws (one UI frame each, the clock moving by `tickNs`) until the panel has shown `count`
    // more frames or `seconds` passed; the times of the frames shown, in order.
    std::vector<int64_t> drawFrames(Editor::PlayerPanel& panel, int count, int64_t tickNs = 34'000'000,
                                    double seconds = 20) {
        // Two clocks are at work: the injected one paces the panel, while the deadline runs on
        // real time, so a panel that shows nothing more ends the loop with a short list instead of
        // hanging.
        std::vector<int64_t> shown;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // Taken at the start of each call, so frames shown by earlier calls are not counted again.
        int64_t before = panel.shownFrames();
        mShownAtNs.clear();
        while (int(shown.size()) < count && std::chrono::steady_clock::now() < deadline) {
            // The clock moves on every draw, also on those that show nothing. At 30 frames a
            // second the default tick of 34 ms is just over one frame (33.3 ms), so each draw
            // finds the next frame due.
            mNowNs += tickNs;
            panel.drawSelf(mCtx);
            if (panel.shownFrames() != before) {
                before = panel.shownFrames();
                // Nanoseconds to microseconds, the unit of the seek times and of durationUs.
                shown.push_back(panel.exportView()->stitchedFrame()->mContentTime / 1000);
                mShownAtNs.push_back(mNowNs);
            } else {
                // Gives the decoding real time to deliver, which moving the injected clock does
                // not.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return shown;
    }

    static int64_t lastShown(Editor::PlayerPanel& panel) {
        return panel.exportView()->stitchedFrame()->mContentTime / 1000;
    }
    int indexOf(int64_t pts) const { return PlayerHarness::firstIndexAtOrAfter(pts, mRec.fps); }

    orvex::test::RecordingFolder mRec;
    orvex::test::GlContext mGl;
    Editor::UIPrograme mCtx;
    StitchVideo::StitchInfo mMedia;
    int64_t mNowNs = 1'000'000'000;
    std::vector<int64_t> mShownAtNs;  // the pacing clock at each frame drawFrames saw shown
};

}  // namespace

TEST_F(PlayerPanelTest, AMediaThatCannotBeOpenedFailsInitAndLeavesNoThread) {
    struct Case {
        const char* name;
        bool probes;  // the media itself opens
    };
    // The second case keeps the valid recording but passes no EGL display, so init gets past the
    // media and has to fail later.
    for (const Case c : {Case{"missing folder", false}, Case{"decoder without a context", true}}) {
        SCOPED_TRACE(c.name);
        StitchVideo::StitchInfo media = mMedia;
        if (!c.probes) media.url = media.workDir = (mRec.dir / "no such folder").string();
        auto panel = makePanel();
        EXPECT_EQ(gPlayerPanel, panel.get());
        const EGLDisplay display = c.probes ? EGL_NO_DISPLAY : mGl.display();
        EXPECT_EQ(panel->init(media, display, mGl.context()), 1);
        // Checked while the panel still exists: init itself must have ended its threads, not the
        // destructor.
        EXPECT_EQ(threadsNamed("decorder"), 0);
        EXPECT_EQ(panel->exportView(), nullptr);
        panel.reset();
        EXPECT_EQ(gPlayerPanel, nullptr);
        EXPECT_EQ(gEditorState, nullptr);
    }
}

// The blocks share one panel and each starts from the frame the previous one left on screen, so
// their order matters.
TEST_F(PlayerPanelTest, ShowsTheSeekTargetPausedThenStepsPlaysAndSeeks) {
    auto panel = makePanel();
    ASSERT_EQ(panel->init(mMedia, mGl.display(), mGl.context()), 0);
    ASSERT_NE(gExportView, nullptr);
    EXPECT_EQ(gExportView, panel->exportView());
    EXPECT_FALSE(panel->isPlaying());
    {
        SCOPED_TRACE("paused after open: the first frame once");
        const auto first = drawFrames(*panel, 1);
        ASSERT_EQ(first.size(), 1u);
        // The first frame shown has the index lens1FrameOffset, which need not be 0; restarting
        // and looping come back to the same index.
        EXPECT_EQ(indexOf(first[0]), mRec.lens1FrameOffset);
        // The clock keeps moving for half a second of real time, so only the pause can be holding
        // the frame.
        EXPECT_TRUE(drawFrames(*panel, 1, 34'000'000, 0.5).empty());
    }
    {
        SCOPED_TRACE("F steps one frame although paused");
        const int64_t before = lastShown(*panel);
        EXPECT_TRUE(panel->onKeyDown(SDL_SCANCODE_F));
        const auto step = drawFrames(*panel, 1);
        ASSERT_EQ(step.size(), 1u);
        EXPECT_EQ(indexOf(step[0]), indexOf(before) + 1);
    }
    {
        SCOPED_TRACE("Space plays: one frame per nominal frame of the clock, in order");
        EXPECT_TRUE(panel->onKeyDown(SDL_SCANCODE_SPACE));
        EXPECT_TRUE(panel->isPlaying());
        const int64_t before = lastShown(*panel);
        const auto played = drawFrames(*panel, 10);
        ASSERT_EQ(played.size(), 10u);
        // Comparing each index with its expected position catches a skipped, repeated or reordered
        // frame.
        for (size_t i = 0; i < played.size(); ++i)
            EXPECT_EQ(indexOf(played[i]), indexOf(before) + 1 + int(i)) << i;
        EXPECT_TRUE(panel->onKeyDown(SDL_SCANCODE_SPACE));
        EXPECT_FALSE(panel->isPlaying());
    }
    {
        SCOPED_TRACE("clock ticks shorter than a frame hold the frame");
        panel->setPlayState(true);
        // At 30 frames a second a frame spans more than four of these 8 ms ticks, so most draws
        // must leave the picture alone.
        const auto held = drawFrames(*panel, 8, 8'000'000);
        panel->setPlayState(false);
        ASSERT_EQ(held.size(), 8u);
        for (size_t i = 1; i < held.size(); ++i) EXPECT_EQ(indexOf(held[i]), indexOf(held[i - 1]) + 1);
        // Play restarts the pacing, which moves the clock on at once: the first two frames come
        // together. From the second on, frame k comes no earlier than k - 1 nominal frames later,
        // less the draw tick by which the clock sees a due time late.
        const int64_t nominalNs = 1'000'000'000 / mRec.fps, tickNs = 8'000'000;
        // With 30 frames a second and k = 2 the gap must be at least 33.3 - 8 = 25.3 ms. There is
        // no upper bound, since a slow decoder may delay a frame.
        for (size_t k = 2; k < mShownAtNs.size(); ++k)
            EXPECT_GE(mShownAtNs[k] - mShownAtNs[1], int64_t(k - 1) * nominalNs - tickNs) << k;
    }
    {
        SCOPED_TRACE("a seek while paused shows the frame asked for");
        const int target = 40;
        panel->requestSeek(PlayerHarness::frameTime(target, mRec.fps));
        const auto seek = drawFrames(*panel, 1);
        ASSERT_EQ(seek.size(), 1u);
        EXPECT_EQ(indexOf(seek[0]), target);
        EXPECT_EQ(currentPlayTime.load(), PlayerHarness::frameTime(target, mRec.fps));
    }
}

TEST_F(PlayerPanelTest, TheEndPausesOrLoopsWithL) {
    auto panel = makePanel();
    ASSERT_EQ(panel->init(mMedia, mGl.display(), mGl.context()), 0);
    const bool loopAtStart = panel->loops();
    EXPECT_TRUE(panel->onKeyDown(SDL_SCANCODE_L));
    EXPECT_NE(panel->loops(), loopAtStart);
    EXPECT_TRUE(panel->onKeyDown(SDL_SCANCODE_L));
    EXPECT_EQ(panel->loops(), loopAtStart);
    EXPECT_FALSE(panel->onKeyDown(SDL_SCANCODE_Q));
    // The first half of the test needs loop off; the last block turns it on with a single L.
    ASSERT_FALSE(panel->loops());

    // The playable duration ends before the last frame of the file: that is where play ends.
    int last = 0;
    while (PlayerHarness::frameTime(last + 1, mRec.fps) < mMedia.durationUs) ++last;
    ASSERT_GT(last, 2);
    panel->requestSeek(PlayerHarness::frameTime(last - 2, mRec.fps));
    // Shows frame last - 2 while paused, which leaves exactly two frames to play.
    ASSERT_EQ(drawFrames(*panel, 1).size(), 1u);
    panel->setPlayState(true);
    // Asks for more frames than remain, so the call runs to its 5 s limit and also proves that
    // nothing follows the last frame.
    const auto toEnd = drawFrames(*panel, 5, 34'000'000, 5);
    ASSERT_EQ(toEnd.size(), 2u);
    EXPECT_EQ(indexOf(toEnd.back()), last);
    EXPECT_FALSE(panel->isPlaying());
    {
        SCOPED_TRACE("play after the end starts over at the first kept range");
        panel->togglePlay();
        EXPECT_TRUE(panel->isPlaying());
        const auto again = drawFrames(*panel, 1);
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(indexOf(again[0]), mRec.lens1FrameOffset);
    }
    {
        SCOPED_TRACE("with loop the end returns to the start and keeps playing");
        panel->onKeyDown(SDL_SCANCODE_L);
        // Playback is still on from the previous block, so this seek happens while playing: last -
        // 1, last, then the start again.
        panel->requestSeek(PlayerHarness::frameTime(last - 1, mRec.fps));
        const auto around = drawFrames(*panel, 3);
        ASSERT_EQ(around.size(), 3u);
        EXPECT_EQ(indexOf(around[1]), last);
        EXPECT_EQ(indexOf(around[2]), mRec.lens1FrameOffset);
        EXPECT_TRUE(panel->isPlaying());
    }
}
