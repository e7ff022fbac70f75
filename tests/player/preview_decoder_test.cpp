// The scrub thread over the synthetic recordings' preview files, driven by the UI-side harness.
// Both halves of every preview frame carry the frame's index, so the frame shown for a scrub
// time is read off the picture. The preview's seeks are counted by the thread itself.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/media/RecordingFolder.h"
#include "tests/player/PlayerHarness.h"

using orvex::test::PlayerHarness;
using orvex::test::ShownSet;

namespace {

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class Preview : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(orvex::test::loadRecording(GetParam(), mRec));
        ORVEX_REQUIRE_GL(h.gl);
        StitchVideo::StitchInfo info;
        info.url = info.workDir = mRec.dir.string();
        info.fps = float(mRec.fps);
        h.setRanges({{0, int64_t(mRec.frames) * 1000000 / mRec.fps}});
        h.start(info, 4, true);
    }
    // Scrubs to t and reads the frame shown; false when none comes.
    bool scrub(int64_t t, ShownSet& shown) {
        h.state.mScrubTime = t;
        return h.nextPreview(shown, mRec.previewWidth / 2, mRec.previewHeight);
    }
    int firstAtOrAfter(int64_t t) const { return PlayerHarness::firstIndexAtOrAfter(t, mRec.fps); }

    orvex::test::RecordingFolder mRec;
    PlayerHarness h;
};

class SmallPreview : public Preview {};

TEST_P(SmallPreview, ShowsTheFrameAtTheTimeAndSeeksOnlyOutsideItsCache) {
    // The fixtures have a key frame every second: a seek caches two key-frame intervals, or up
    // to the end of the file.
    struct Case {
        int64_t time;
        int seeks;  // preview seeks so far
    } cases[] = {
        {400000, 1},  {200000, 1},  {900000, 1},  {0, 1},  // inside [0 s, 1 s]
        {1500000, 2}, {1200000, 2}, {1900000, 2},          // after a seek to the second key frame
        {100000, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        ShownSet shown;
        ASSERT_TRUE(scrub(c.time, shown));
        EXPECT_TRUE(shown.isPreview);
        EXPECT_EQ(shown.index[0], firstAtOrAfter(c.time));
        EXPECT_EQ(shown.pts, PlayerHarness::frameTime(shown.index[0], mRec.fps));
        EXPECT_EQ(h.state.mPreviewSeeks.load(), c.seeks);
    }
}

TEST_P(SmallPreview, TheLatestOfSeveralRequestsWins) {
    ShownSet shown;
    h.state.mScrubTime = 300000;
    // The first frame stays unshown while two more requests come in.
    for (int i = 0; i < 1000 && h.state.mPreviewSet.pts.load() < 0; ++i) sleepMs(5);
    ASSERT_GE(h.state.mPreviewSet.pts.load(), 0);
    h.state.mScrubTime = 600000;
    h.state.mScrubTime = 1300000;
    ASSERT_TRUE(h.nextPreview(shown, mRec.previewWidth / 2, mRec.previewHeight));
    EXPECT_EQ(shown.index[0], firstAtOrAfter(300000));
    ASSERT_TRUE(h.nextPreview(shown, mRec.previewWidth / 2, mRec.previewHeight));
    EXPECT_EQ(shown.index[0], firstAtOrAfter(1300000));
    EXPECT_FALSE(h.nextPreview(shown, mRec.previewWidth / 2, mRec.previewHeight, 0.3));
}

TEST_P(SmallPreview, NoAnswerWhileAnExportRuns) {
    h.state.mExporting = true;
    sleepMs(50);
    h.state.mScrubTime = 500000;
    ShownSet shown;
    EXPECT_FALSE(h.nextPreview(shown, mRec.previewWidth / 2, mRec.previewHeight, 1.2));
    EXPECT_EQ(h.state.mScrubTime.load(), 500000) << "the request waits for the export's end";
    h.state.mExporting = false;
    ASSERT_TRUE(h.nextPreview(shown, mRec.previewWidth / 2, mRec.previewHeight));
    EXPECT_EQ(shown.index[0], firstAtOrAfter(500000));
}

// h264: 512 wide; mono: 320, just above the narrowest preview that is decoded.
INSTANTIATE_TEST_SUITE_P(Recordings, SmallPreview, ::testing::Values("h264", "mono"));

class LargePreview : public Preview {};

TEST_P(LargePreview, ShowsTheFirstFrameAfterTheKeyFrameBeforeTheTime) {
    for (int64_t t : {1500000, 400000}) {
        SCOPED_TRACE(t);
        ShownSet shown;
        ASSERT_TRUE(scrub(t, shown));
        // Key frames every second: the frame shown is the one at the key frame before t.
        EXPECT_EQ(shown.index[0], firstAtOrAfter(t / 1000000 * 1000000));
        EXPECT_EQ(shown.pts, PlayerHarness::frameTime(shown.index[0], mRec.fps));
    }
    EXPECT_EQ(h.state.mPreviewSeeks.load(), 2) << "every request seeks";
}

// hevc: 1280 wide.
INSTANTIATE_TEST_SUITE_P(Recordings, LargePreview, ::testing::Values("hevc"));

}  // namespace
