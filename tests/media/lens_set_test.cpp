// FrameExtractors, the lens set, on the synthetic dual-lens recordings: a decoder thread with its
// own shared context plays the lens set while the test thread plays the renderer (it waits on the
// upload fence, reads both lens stripes back and gives the set back). Every frame carries the
// index of its frame time on lens 0's timeline, so both stripes of a set must show one index.
// The stepping rules on fake extractors are in lens_set_rules_test.cpp.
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
#include "tests/media/DecodeTestUtil.h"
#include "tests/media/RecordingFolder.h"
#include "tests/support/FrameBarcode.h"
#include "tests/support/GlTestContext.h"

using StitchVideo::DecodeToStitch;
using StitchVideo::FrameExtractorBase;
using StitchVideo::FrameExtractors;

namespace {

using orvex::test::nextPick;
using orvex::test::readLuma;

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
                if (mSeekState.load() == kSeekAsked) {
                    lenses.seek(mSeekTarget.load());
                    mSeekState = kSeekTaken;
                }
                // After a seek nothing is decoded until the test has handed back the set it
                // would otherwise take for the first one after the seek.
                if (mSeekState.load() == kSeekTaken || mSet.pts.load(std::memory_order_acquire) >= 0 ||
                    mEnded) {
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

    // Asks for a seek and waits until the decoder thread has made it; a set filled before the
    // request is handed back unseen, then the decoder goes on.
    void seek(int64_t t) {
        mSeekTarget = t;
        mSeekState = kSeekAsked;
        while (mSeekState.load() != kSeekTaken) std::this_thread::sleep_for(std::chrono::microseconds(200));
        mEnded = false;
        if (mSet.pts.load() >= 0) {
            mSet.beginDraw();
            mSet.finishDraw();
        }
        mSeekState = kSeekNone;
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
    enum SeekState { kSeekNone, kSeekAsked, kSeekTaken };
    std::atomic<int> mSeekState{kSeekNone};
    std::atomic<int64_t> mSeekTarget{0};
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
        if (i > 0) {
            EXPECT_EQ(sets[i].index[0], sets[i - 1].index[0] + 1);
        }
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
    EXPECT_EQ(mDeltas[1], mRec.lens1DelayUs);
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

INSTANTIATE_TEST_SUITE_P(Recordings, LensSetFd, ::testing::Values("h264", "hevc"));

}  // namespace
