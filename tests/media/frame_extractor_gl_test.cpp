// StitchVideo::FrameExtractorFFmpeg with a GL context: a seek uploads the first frame of the
// seek window, told by the frame-index mark read back from the set's luma texture.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <chrono>
#include <string>
#include <vector>

#include "media/DecodeToStitch.h"
#include "media/FrameExtractorFFmpeg.h"
#include "tests/media/DecodeTestUtil.h"
#include "tests/media/RecordingFolder.h"
#include "tests/support/FrameBarcode.h"
#include "tests/support/GlTestContext.h"

using StitchVideo::DecodeToStitch;
using StitchVideo::FrameExtractorFFmpeg;

namespace {

using orvex::test::nextPick;
using orvex::test::readLuma;

class FrameExtractorGl : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { ASSERT_TRUE(orvex::test::loadRecording(GetParam(), mRec)); }
    orvex::test::RecordingFolder mRec;
};

TEST_P(FrameExtractorGl, SeekUploadsTheFirstFrameInTheWindow) {
    orvex::test::GlContext gl;
    ORVEX_REQUIRE_GL(gl);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    FrameExtractorFFmpeg e(true);
    ASSERT_EQ(e.intBase(0, nullptr, mRec.lensPath(0), 0), 0);
    ASSERT_EQ(e.init(), 0);
    ASSERT_EQ(nextPick(e, -1, nullptr), 0);
    const int64_t first = e.mCurrentPts;
    const int64_t frameUs = 1000000 / mRec.fps;
    EXPECT_EQ(e.seekWindowUs(), 4000000 / mRec.fps);
    // Between frames, on a frame, late in the file, back near the start, and just before the
    // second key frame (1 s), which with B-frames is decoded well before it is shown.
    const std::vector<int64_t> targets = {first + 10 * frameUs + frameUs / 3, first + 37 * frameUs,
                                          first + 28 * frameUs + 7, first + (mRec.frames - 3) * frameUs + 1,
                                          first + 2 * frameUs - 1};
    for (int64_t target : targets) {
        SCOPED_TRACE(target);
        e.seek(target, AVSEEK_FLAG_BACKWARD);
        DecodeToStitch set;
        set.lensCount = 1;
        int r = 0;
        while ((r = nextPick(e, -1, &set)) == -6) {
        }
        ASSERT_EQ(r, 0);
        EXPECT_GE(e.mCurrentPts, target);
        EXPECT_LT(e.mCurrentPts, target + e.seekWindowUs());
        EXPECT_EQ(e.mSeekTarget.load(), -1);
        glFinish();
        const auto luma = readLuma(set, set.stride(), e.mHeight, 0);
        ASSERT_FALSE(luma.empty());
        const int index = orvex::test::readFrameBarcode(luma.data(), set.stride(), e.mWidth, e.mHeight);
        int64_t expected = 0;
        while (first + (expected * 1000000 + mRec.fps / 2) / mRec.fps < target) ++expected;
        EXPECT_EQ(index, expected);
        EXPECT_EQ(index, (e.mCurrentPts - first + frameUs / 2) / frameUs);
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, FrameExtractorGl, ::testing::Values("h264", "hevc"));

}  // namespace
