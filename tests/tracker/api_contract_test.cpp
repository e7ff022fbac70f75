// libQMZ.Windows.so built as shipped but on the contract model whose rows are fixed: one person
// in the middle of the detector's view, whatever the image; and on the contract tracker networks
// whose head follows a figure bright in blue. Linked as the program links the library, so every
// call goes through the four exported functions.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <string>
#include <thread>

#include "tests/tracker/ResultLog.h"
#include "tests/tracker/TerminalLog.h"
#include "tests/tracker/WalkerScene.h"
#include "tracker/QmzApi.h"

namespace {

using gf::Detection::ObjectInfo;
using orvex::test::linesOf;
using orvex::test::linesWith;
using orvex::test::ResultLog;
using orvex::test::TerminalLog;

// The row (centre 0.5, 0.5, size 0.1 x 0.5 of the detector input) read back from its bytes,
// mapped from the band to the panorama: once as seen, once from the rolled pass (x + 0.5).
void expectTheRowsPerson(const std::vector<ObjectInfo>& list) {
    // A fatal failure here leaves only this helper, but it keeps the loop below from indexing a
    // shorter list.
    ASSERT_EQ(list.size(), 2u);
    // The same person is expected twice, exactly half a turn apart: 0.46554 + 0.5 = 0.96554. The
    // order matters, since entries are compared by position.
    const float xs[] = {0.46554f, 0.96554f};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(list[i].x, xs[i], 1e-4);
        EXPECT_NEAR(list[i].y, 0.32686f, 1e-4);
        EXPECT_NEAR(list[i].w, 0.07741f, 1e-4);
        EXPECT_NEAR(list[i].h, 0.35372f, 1e-4);
        EXPECT_EQ(list[i].label, 1);
    }
}

// The process's OpenCV thread count is the caller's: neither making contexts nor detecting
// changes it.
TEST(TrackerApiContract, TheCallersOpenCvThreadCountStays) {
    // The count is process-wide, so it is saved here and put back at the end for the tests that
    // follow.
    const int before = cv::getNumThreads();
    // Two different values are tried because a library that set a fixed count of its own could
    // match one of them by chance, but not both.
    for (const int threads : {3, 1}) {
        SCOPED_TRACE(threads);
        cv::setNumThreads(threads);
        // Keeps the library's log off the console; its destructor gives standard output back at
        // the end of each round.
        TerminalLog quiet;
        for (const bool mode : {true, false}) {
            void* handle = nullptr;
            ASSERT_EQ(qmzInit(&handle, mode, false), 0);
            EXPECT_EQ(cv::getNumThreads(), threads);
            // The context is synchronous, so the detection has already run when the count is
            // checked again below.
            qmzDetection(handle, 1, cv::Mat(512, 1024, CV_8UC4, cv::Scalar(90, 120, 60, 255)),
                         [](std::vector<ObjectInfo>&) {});
            EXPECT_EQ(cv::getNumThreads(), threads);
            qmzRelease(handle);
        }
    }
    cv::setNumThreads(before);
}

TEST(TrackerApiContract, AsyncDetectionAnswersOnceOnTheWorker) {
    void* handle = nullptr;
    // Started before the context is made, because the init line is among those counted below.
    TerminalLog log;
    ASSERT_EQ(qmzInit(&handle, true, true), 0);
    ResultLog results;
    EXPECT_EQ(qmzDetection(handle, 11, cv::Mat(512, 1024, CV_8UC4, cv::Scalar(40, 80, 120, 255)),
                           results.callback(11)),
              0);
    // Waiting comes before the release, which could otherwise overtake a request the worker has
    // not served yet.
    ASSERT_TRUE(results.waitFor(1));
    qmzRelease(handle);  // joins the worker: no answer can come after it
    const auto lines = log.stop();

    const auto answers = results.answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers[0].thread, std::this_thread::get_id());
    expectTheRowsPerson(answers[0].list);
    EXPECT_TRUE(linesOf(lines, "red").empty());
    // Mode true makes a single engine, hence one init and one release line. The two passes, at
    // offsets 0.00 and 0.50, each report one person, which accounts for the two entries in the
    // list.
    EXPECT_EQ(linesWith(lines, "white", "TensorFlowObjectDetectionEngine init").size(), 1u);
    EXPECT_EQ(linesWith(lines, "white", "qmz detection (0.00) count:1").size(), 1u);
    EXPECT_EQ(linesWith(lines, "white", "qmz detection (0.50) count:1").size(), 1u);
    EXPECT_EQ(linesWith(lines, "white", "TensorFlowObjectDetectionEngine release").size(), 1u);
}

TEST(TrackerApiContract, SyncContextWithReDetectionAnswersOnTheCallersThread) {
    void* handle = nullptr;
    TerminalLog log;
    ASSERT_EQ(qmzInit(&handle, false, false), 0);
    ResultLog results;
    // A three-channel frame works as a four-channel one does.
    EXPECT_EQ(
        qmzDetection(handle, 2, cv::Mat(512, 1024, CV_8UC3, cv::Scalar(40, 80, 120)), results.callback(2)),
        0);
    // There is deliberately no wait here: the answer has to be present as soon as the call
    // returns. The assertion also guards the indexing of the first answer further down.
    ASSERT_EQ(results.answers().size(), 1u) << "answered before qmzDetection returned";
    qmzRelease(handle);
    const auto lines = log.stop();
    EXPECT_EQ(results.answers()[0].thread, std::this_thread::get_id());
    expectTheRowsPerson(results.answers()[0].list);
    EXPECT_EQ(linesWith(lines, "white", "TensorFlowObjectDetectionEngine init").size(), 2u)
        << "engines A and B";
    EXPECT_EQ(linesWith(lines, "white", "TensorFlowObjectDetectionEngine release").size(), 2u);
}

// An unusable frame is not reported through the return value, which stays 0. It shows only as an
// empty list given to the callback and as one red line per pass carrying the code. One context
// serves all the cases, so each failure must also leave it able to take the next frame.
TEST(TrackerApiContract, FramesTheDetectorCannotTakeFailBothPasses) {
    void* handle = nullptr;
    ASSERT_EQ(qmzInit(&handle, true, false), 0);
    struct Case {
        const char* name;
        cv::Mat image;
        int code;
    };
    // Eight-bit frames of full size with one or two channels are expected to give 9; a wrong
    // depth, an empty frame or one that is too small gives 2.
    const Case cases[] = {
        {"one channel", cv::Mat(512, 1024, CV_8UC1, cv::Scalar::all(50)), 9},
        {"two channels", cv::Mat(512, 1024, CV_8UC2, cv::Scalar::all(50)), 9},
        {"16-bit", cv::Mat(512, 1024, CV_16UC4, cv::Scalar::all(50)), 2},
        {"empty", cv::Mat(), 2},
        {"smaller than the band", cv::Mat(1, 1, CV_8UC4, cv::Scalar::all(50)), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultLog results;
        // A fresh log for each case, so the counts of one below cannot include lines from the case
        // before.
        TerminalLog log;
        EXPECT_EQ(qmzDetection(handle, 9, c.image, results.callback(9)), 0);
        const auto lines = log.stop();
        ASSERT_EQ(results.answers().size(), 1u) << "onResult is still called";
        EXPECT_TRUE(results.answers()[0].list.empty());
        const std::string code = "error [" + std::to_string(c.code) + "]";
        EXPECT_EQ(linesWith(lines, "red", "qmz detection index[9] (0.00) " + code).size(), 1u);
        EXPECT_EQ(linesWith(lines, "red", "qmz detection index[9] (0.50) " + code).size(), 1u);
    }
    qmzRelease(handle);
}

TEST(TrackerApiContract, TrackingCopiesTheBoxWithItsLabel) {
    void* handle = nullptr;
    ASSERT_EQ(qmzInit(&handle, true, true), 0);
    // The right edge lies at 0.9 + 0.2 = 1.1, past the seam, and the box must still come back
    // unwrapped and unclamped. Label 7 differs from the 1 that detections carry, so it can only
    // come from the input.
    const ObjectInfo box{0.9f, 0.3f, 0.2f, 0.25f, 7};
    ObjectInfo result{};
    const auto renderView = [](float, float, float, float) {
        return cv::Mat(512, 1024, CV_8UC4, cv::Scalar::all(0));
    };
    EXPECT_EQ(qmzTracking(handle, renderView, &box, &result), 0);
    EXPECT_EQ(result.x, box.x);
    EXPECT_EQ(result.y, box.y);
    EXPECT_EQ(result.w, box.w);
    EXPECT_EQ(result.h, box.h);
    EXPECT_EQ(result.label, 7);
    qmzRelease(handle);
}

TEST(TrackerApiContract, TheEmbeddedTrackerNetworksFollowAWalker) {
    void* handle = nullptr;
    ASSERT_EQ(qmzInit(&handle, true, true), 0);
    // The walker moves 5 pixels to the left per frame, from x = 300 to x = 155 in frame 29. A
    // tracker that merely kept the first box would fail from frame 4 on: at an offset of 20 the
    // overlap is 28 of 48 columns, and 28 / (48 + 48 - 28) is about 0.41, below the 0.5 asked for.
    const auto truth = [](int frame) { return cv::Rect2f(300.0f - 5 * frame, 220, 48, 96); };
    orvex::test::TrackingClient client(
        [handle](const auto& render, const ObjectInfo* in, ObjectInfo* out) {
            return qmzTracking(handle, render, in, out);
        },
        orvex::test::fractions(truth(0)));
    for (int frame = 0; frame < 30; ++frame) {
        ASSERT_EQ(client.step(orvex::test::walkerScene({{truth(frame), 2}})), 0) << frame;
        // Frame 0 is left out because the client starts from the true box of that frame. Later
        // frames are measured against the target the client carried over from its own results, so
        // errors can add up.
        if (frame > 0)
            EXPECT_GT(orvex::test::seamIoU(client.target(), orvex::test::fractions(truth(frame))), 0.5f);
    }
    qmzRelease(handle);
}

}  // namespace
