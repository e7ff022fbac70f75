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
#include "tests/media/RecordingFolder.h"
#include "tests/support/FrameBarcode.h"
#include "tests/support/GlTestContext.h"

using StitchVideo::DecodeToStitch;
using StitchVideo::FrameExtractorFFmpeg;

namespace {

// The luma stripe of lens `lens` in a set, rows top first, `stride` bytes a row.
std::vector<uint8_t> readLuma(const DecodeToStitch& set, int stride, int lensHeight, int lens) {
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, set.textures[0], 0);
    std::vector<uint8_t> luma;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        std::vector<uint8_t> rgba(size_t(stride) * lensHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, lens * lensHeight, stride, lensHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        luma.resize(size_t(stride) * lensHeight);
        for (size_t i = 0; i < luma.size(); ++i) luma[i] = rgba[i * 4];
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return luma;
}

// Turns of the decoder thread until pickAndUpload gives something other than -1 (or a few
// seconds pass).
int nextPick(FrameExtractorFFmpeg& e, int64_t target, DecodeToStitch* set) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        int64_t t = -1;
        e.decodePacket(t);
        const int r = e.pickAndUpload(target, set);
        if (r != -1) return r;
    }
    return -1;
}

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
