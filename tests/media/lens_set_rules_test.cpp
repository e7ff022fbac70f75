// FrameExtractors' stepping rules on fake extractors that hand out frames at chosen times and
// upload nothing: half a frame decides the step, the settling tolerance after a seek, the seek
// position of a later lens file, the end of a lens, the stall reports and a frame rate of 0.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "media/DecodeToStitch.h"
#include "media/FrameExtractorFFmpeg.h"
#include "media/FrameExtractors.h"

using StitchVideo::DecodeToStitch;
using StitchVideo::FrameExtractorBase;
using StitchVideo::FrameExtractors;

namespace {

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
