// FrameExtractors, the lens set, on the synthetic dual-lens recordings: a decoder thread with its
// own shared context plays the lens set while the test thread plays the renderer (it waits on the
// upload fence, reads both lens stripes back and gives the set back). Every frame carries the
// index of its frame time on lens 0's timeline, so both stripes of a set must show one index.
// Fake extractors pin down the stepping rules and the stall reports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gl/EglSharedContext.h"
#include "media/DecodeToStitch.h"
#include "media/FrameExtractorFFmpeg.h"
#include "media/FrameExtractors.h"
#include "media/StitchInfo.h"
#include "tests/media/RecordingFolder.h"
#include "tests/support/FrameBarcode.h"
#include "tests/support/GlTestContext.h"

using StitchVideo::DecodeToStitch;
using StitchVideo::FrameExtractorBase;
using StitchVideo::FrameExtractors;

namespace {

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

struct Shown {
    int64_t pts = -1;
    int index[2] = {-1, -1};
};

// What a request of the test asks the decoder thread: play on, or seek first.
struct Request {
    int64_t seekTo = -1;  // -1: none
    bool seek = false;
};

class LensSet : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        ASSERT_TRUE(orvex::test::loadRecording(GetParam(), mRec));
        ORVEX_REQUIRE_GL(mGl);
    }
    void TearDown() override {
        mStop = true;
        if (mDecoder.joinable()) mDecoder.join();
    }

    // Starts the decoder thread over `info`; every request in `seeks` (-2 = play from the start)
    // gives the first completed set after it, or the whole stream for the last request when
    // `playOut` is set.
    void start(const StitchVideo::StitchInfo& info) {
        const EGLDisplay display = mGl.display();
        const EGLContext ui = mGl.context();
        mDecoder = std::thread([this, display, ui, info] {
            EglSharedContext shared(display, ui);
            if (!shared.ok()) {
                mInit = -100;
                return;
            }
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            FrameExtractors lenses;
            mInit = lenses.init(nullptr, info, true, true);
            mDeltas[0] =
                lenses.mFrameExtractor.empty() ? -1 : lenses.mFrameExtractor[0]->deltaFirstFrameMonoTime;
            mDeltas[1] =
                lenses.mFrameExtractor.size() < 2 ? -1 : lenses.mFrameExtractor[1]->deltaFirstFrameMonoTime;
            mReady = true;
            if (mInit != 0) return;
            while (lenses.mFrameExtractor[0]->mFirstFramePts.load() == -1 && !mStop)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            lenses.mFirstFrameTime = lenses.mFrameExtractor[0]->mFirstFramePts.load();
            while (!mStop) {
                const int64_t seek = mSeek.exchange(-3);
                if (seek != -3) lenses.seek(seek);
                if (mSet.pts.load(std::memory_order_acquire) >= 0 || mEnded) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                for (auto& e : lenses.mFrameExtractor) {
                    int64_t t = -1;
                    e->decodePacket(t);
                }
                const int r = lenses.decodeFrame(&mSet, float(mRec.fps), -1);
                if (r == 1) {
                    lenses.flush();
                    mEnded = true;
                }
            }
        });
        while (!mReady) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // The next completed set as the renderer sees it; false at the end of the stream or after a
    // long wait.
    bool nextSet(Shown& shown) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (mSet.pts.load(std::memory_order_acquire) < 0) {
            if (mEnded || std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_TRUE(mSet.beginDraw());
        shown.pts = mSet.pts.load();
        for (int lens = 0; lens < mSet.lensCount; ++lens) {
            const auto luma = readLuma(mSet, mSet.stride(), mRec.size, lens);
            shown.index[lens] = luma.empty() ? -2
                                             : orvex::test::readFrameBarcode(luma.data(), mSet.stride(),
                                                                             mRec.size, mRec.size);
        }
        mSet.finishDraw();
        return true;
    }

    // Asks for a seek and waits until the decoder thread has taken it (no set is then pending).
    void seek(int64_t t) {
        // A set filled before the request is handed back unseen.
        mSeek = t;
        while (mSeek.load() != -3) std::this_thread::sleep_for(std::chrono::microseconds(200));
        mEnded = false;
        if (mSet.pts.load() >= 0) {
            mSet.beginDraw();
            mSet.finishDraw();
        }
    }

    StitchVideo::StitchInfo folderInfo() const {
        StitchVideo::StitchInfo info;
        info.url = mRec.dir.string();
        info.fps = float(mRec.fps);
        return info;
    }

    int64_t frameTime(int index) const { return (int64_t(index) * 1000000 + mRec.fps / 2) / mRec.fps; }
    // The index of the first frame time at or after t (lens 0's times start at 0).
    int firstIndexAtOrAfter(int64_t t) const {
        int k = 0;
        while (frameTime(k) < t) ++k;
        return k;
    }
    int lastCommonIndex() const { return mRec.frames - 1; }

    orvex::test::RecordingFolder mRec;
    orvex::test::GlContext mGl;
    DecodeToStitch mSet;
    std::thread mDecoder;
    std::atomic<bool> mStop{false}, mReady{false}, mEnded{false};
    std::atomic<int> mInit{-1};
    std::atomic<int64_t> mSeek{-3};
    int64_t mDeltas[2] = {-1, -1};
};

TEST_P(LensSet, EveryCompletedSetShowsOneIndexForBothLenses) {
    start(folderInfo());
    ASSERT_EQ(mInit.load(), 0);
    EXPECT_EQ(mDeltas[0], 0);
    EXPECT_EQ(mDeltas[1], mRec.lens1DelayUs);
    std::vector<Shown> sets;
    Shown shown;
    while (nextSet(shown)) sets.push_back(shown);
    EXPECT_TRUE(mEnded.load());
    ASSERT_FALSE(sets.empty());
    for (size_t i = 0; i < sets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sets[i].index[0], sets[i].index[1]);
        EXPECT_EQ(sets[i].index[0], firstIndexAtOrAfter(sets[i].pts));
        if (i > 0) EXPECT_EQ(sets[i].index[0], sets[i - 1].index[0] + 1);
    }
    // Lens 1 starts later with as many frames, so it ends first: its last frame shows index
    // frames - 1 + its offset, lens 0 has no later frame, and the stream ends with lens 0's last.
    EXPECT_EQ(sets.front().index[0], mRec.lens1FrameOffset);
    EXPECT_EQ(sets.back().index[0], lastCommonIndex());
}

TEST_P(LensSet, SeeksLandOnTheFirstFrameAtOrAfterTheTargetInStep) {
    start(folderInfo());
    ASSERT_EQ(mInit.load(), 0);
    Shown shown;
    ASSERT_TRUE(nextSet(shown));
    std::mt19937 random(18);
    const int firstBoth = mRec.lens1FrameOffset;
    std::uniform_int_distribution<int64_t> pick(frameTime(firstBoth), frameTime(mRec.frames - 2));
    std::vector<int64_t> targets;
    for (int i = 0; i < 10; ++i) targets.push_back(pick(random));
    targets.push_back(-400000);  // before the first frame: raised to it
    for (int64_t t : targets) {
        SCOPED_TRACE(t);
        seek(t);
        ASSERT_TRUE(nextSet(shown));
        const int expected = std::max(firstIndexAtOrAfter(std::max<int64_t>(t, 0)), firstBoth);
        EXPECT_EQ(shown.index[0], expected);
        EXPECT_EQ(shown.index[1], expected);
        // Playing on after the seek stays in step.
        ASSERT_TRUE(nextSet(shown));
        EXPECT_EQ(shown.index[0], expected + 1);
        EXPECT_EQ(shown.index[1], expected + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, LensSet, ::testing::Values("h264", "hevc"));

class LensSetFd : public LensSet {};

TEST_P(LensSetFd, ADescriptorSetPlaysLikeTheFolder) {
    const int fd0 = open(mRec.lensPath(0).c_str(), O_RDONLY);
    const int fd1 = open(mRec.lensPath(1).c_str(), O_RDONLY);
    const int fdp = open(mRec.previewPath().c_str(), O_RDONLY);
    ASSERT_GE(fd0, 0);
    ASSERT_GE(fd1, 0);
    StitchVideo::StitchInfo info = folderInfo();
    info.url = "fd://file0=" + std::to_string(fd0) + "&file1=" + std::to_string(fd1) +
               "&preview=" + std::to_string(fdp);
    start(info);
    ASSERT_EQ(mInit.load(), 0);
    std::vector<Shown> sets;
    Shown shown;
    while (nextSet(shown)) sets.push_back(shown);
    ASSERT_FALSE(sets.empty());
    for (const auto& s : sets) EXPECT_EQ(s.index[0], s.index[1]);
    EXPECT_EQ(sets.back().index[0], lastCommonIndex());
    mStop = true;
    mDecoder.join();
    close(fd0);
    close(fd1);
    if (fdp >= 0) close(fdp);
}

INSTANTIATE_TEST_SUITE_P(Recordings, LensSetFd, ::testing::Values("h264"));

// An extractor that hands out frames at fixed times and uploads nothing.
class FakeLens : public FrameExtractorBase {
public:
    FakeLens(int64_t first, int64_t step, int count) : mNext(first), mStep(step), mLeft(count) {}
    int init() override { return 0; }
    void seek(int64_t time, int) override { mSoughtTo = time; }
    bool decodePacket(int64_t& t) override {
        t = -1;
        return false;
    }
    int pickAndUpload(int64_t, StitchVideo::DecodeToStitch*) override {
        if (mLeft == 0) return 1;
        --mLeft;
        mCurrentPts = mNext;
        mNext += mStep;
        ++mPicks;
        return 0;
    }
    void flush() override {}
    void onResyncPaused() override {}
    int seekInPlace(int64_t) override { return 0; }

    int64_t mNext, mStep;
    int mLeft;
    int mPicks = 0;
    int64_t mSoughtTo = -99999;
};

std::unique_ptr<FrameExtractors> makeFakes(int64_t first0, int64_t first1, int64_t step0, int64_t step1,
                                           int count = 100000) {
    auto lenses = std::make_unique<FrameExtractors>();
    lenses->mFrameExtractor.push_back(std::make_unique<FakeLens>(first0, step0, count));
    lenses->mFrameExtractor.push_back(std::make_unique<FakeLens>(first1, step1, count));
    return lenses;
}

FakeLens& fake(FrameExtractors& lenses, int i) {
    return static_cast<FakeLens&>(*lenses.mFrameExtractor[size_t(i)]);
}

TEST(LensSetRules, HalfAFrameDecidesWhetherTheLensesAreInStep) {
    // At 30 fps half a frame is 16,666 us: lens times 10,000 apart are in step, 20,000 are not.
    // The fakes stand still (a step of 0), so one turn judges exactly the given distance.
    struct Case {
        int64_t apart;
        int result;
    } cases[] = {{10000, 0}, {-10000, 0}, {16665, 0}, {16666, -1}, {20000, -1}, {-20000, -1}};
    for (const auto& c : cases) {
        auto lenses = makeFakes(0, c.apart, 0, 0);
        int64_t t = -1;
        EXPECT_EQ(lenses->alignLenses(30.0f, t, -1, nullptr), c.result) << c.apart;
        EXPECT_EQ(t, 0);
    }
}

TEST(LensSetRules, SettlingAcceptsFourHundredMicrosecondsEarlyNotSixHundred) {
    for (const auto& [early, picks] : {std::pair<int64_t, int>{400, 0}, {600, 1}}) {
        auto lenses = makeFakes(0, 0, 33333, 33333);
        lenses->seek(100000);
        EXPECT_EQ(fake(*lenses, 0).mSoughtTo, 100000);
        for (int i = 0; i < 2; ++i) lenses->mFrameExtractor[size_t(i)]->mCurrentPts = 100000 - early;
        fake(*lenses, 0).mNext = fake(*lenses, 1).mNext = 100000 - early + 33333;
        int64_t t = -1;
        lenses->alignLenses(30.0f, t, -1, nullptr);
        EXPECT_EQ(fake(*lenses, 0).mPicks, picks) << early;
    }
}

TEST(LensSetRules, ASeekOfALaterLensFileAimsAtItsOwnTime) {
    auto lenses = makeFakes(0, 0, 33333, 33333);
    lenses->mFrameExtractor[1]->deltaFirstFrameMonoTime = 100000;
    lenses->mFirstFrameTime = 0;
    lenses->seek(500000);
    EXPECT_EQ(fake(*lenses, 0).mSoughtTo, 500000);
    EXPECT_EQ(fake(*lenses, 1).mSoughtTo, 400000);
    lenses->seek(-300);
    EXPECT_EQ(lenses->mSeekTime, 0);
}

TEST(LensSetRules, ALensThatEndsEndsTheStream) {
    auto lenses = makeFakes(0, 0, 33333, 33333, 3);
    fake(*lenses, 1).mLeft = 2;
    int results[8];
    for (int& r : results) {
        int64_t t = -1;
        r = lenses->alignLenses(30.0f, t, -1, nullptr);
    }
    int completed = 0;
    for (int r : results) completed += r == 0;
    EXPECT_EQ(completed, 2);
    int64_t t = -1;
    EXPECT_EQ(lenses->alignLenses(30.0f, t, -1, nullptr), 1);
}

TEST(LensSetRules, LensesThatNeverComeIntoStepAreReportedOnce) {
    orvex::test::GlContext gl;
    ORVEX_REQUIRE_GL(gl);
    // 40,000 us frames 20,000 apart: always more than half a 30 fps frame.
    auto lenses = makeFakes(0, 20000, 40000, 40000);
    DecodeToStitch set;
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 3 * FrameExtractors::kStallTurns; ++i)
        EXPECT_EQ(lenses->decodeFrame(&set, 30.0f, -1), -1);
    const std::string log = ::testing::internal::GetCapturedStdout();
    const std::string line = "lenses not in step after";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
    EXPECT_NE(log.find("no complete frame set after"), std::string::npos) << log;
}

TEST(LensSetRules, AFrameRateOfZeroUsesThirty) {
    auto lenses = makeFakes(0, 10000, 33333, 33333);
    ::testing::internal::CaptureStdout();
    int64_t t = -1;
    const int r = lenses->alignLenses(0.0f, t, -1, nullptr);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, 0);
    EXPECT_NE(log.find("using 30"), std::string::npos) << log;
    StitchVideo::FrameExtractorFFmpeg e(true);
    EXPECT_EQ(e.mFps, 0);
    EXPECT_EQ(e.seekWindowUs(), 133333);
    e.setFallbackFps(25.0f);
    EXPECT_EQ(e.seekWindowUs(), 160000);
}

}  // namespace
