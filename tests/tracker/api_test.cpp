// libQMZ.Windows.so built without a detector: qmzInit says so and fails with 2,
// and the handle still works as the interface promises; without tracker networks a chosen target
// is kept for five steps and then lost; the null-handle rules.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <thread>
#include <vector>

#include "tests/tracker/ResultLog.h"
#include "tests/tracker/TerminalLog.h"
#include "tracker/QmzApi.h"

namespace {

using gf::Detection::ObjectInfo;
using orvex::test::linesOf;
using orvex::test::linesWith;
using orvex::test::ResultLog;
using orvex::test::TerminalLog;

// A failed init still hands out a handle, and the caller has to release it like any other. Both
// modes are run because they differ in how many engines a successful init makes.
TEST(TrackerApi, WithoutAnEmbeddedDetectorInitFailsNamingTheModel) {
    for (const bool mode : {true, false}) {
        SCOPED_TRACE(mode ? "mode true" : "mode false");
        void* handle = nullptr;
        TerminalLog log;
        EXPECT_EQ(qmzInit(&handle, mode, true), 2);
        auto lines = log.stop();
        EXPECT_NE(handle, nullptr) << "the handle is stored even when init fails";
        // Exactly one red line is allowed, so a second complaint about the same failure would be
        // caught as well.
        const auto red = linesOf(lines, "red");
        ASSERT_EQ(red.size(), 1u);
        EXPECT_EQ(red[0].text, "qmz person detector model missing: this library embeds no detector");

        // A separate log for the release, so the count below covers only what the release itself
        // prints.
        TerminalLog releaseLog;
        qmzRelease(handle);
        lines = releaseLog.stop();
        // Engine A failed, so engine B was never made, whatever the mode.
        EXPECT_EQ(linesWith(lines, "white", "TensorFlowObjectDetectionEngine release").size(), 1u);
    }
}

// The same box is offered seven times. The first five calls return 0, and the sixth and seventh
// return 12, so a lost target stays lost on the next call.
TEST(TrackerApi, WithoutTrackerNetworksTheTargetIsLostOnTheSixthStep) {
    void* handle = nullptr;
    ASSERT_EQ(qmzInit(&handle, true, true), 2);
    const ObjectInfo box{0.6f, 0.3f, 0.05f, 0.2f, 4};
    int whole = 0, crops = 0;
    const auto renderView = [&](float a, float, float, float) {
        // A view with a <= 0 asks for the whole panorama; any other request counts as a crop.
        ++(a <= 0 ? whole : crops);
        return cv::Mat(512, 1024, CV_8UC4, cv::Scalar::all(90));
    };
    // Started after init, so the red line about the missing networks must come from the tracking
    // calls.
    TerminalLog log;
    std::vector<int32_t> codes;
    for (int step = 0; step < 7; ++step) {
        // Zeroed for each step, so the values checked below were written by that very call. The
        // box is expected back even on the steps that return 12.
        ObjectInfo result{};
        codes.push_back(qmzTracking(handle, renderView, &box, &result));
        EXPECT_EQ(result.x, box.x);
        EXPECT_EQ(result.h, box.h);
        EXPECT_EQ(result.label, 4);
    }
    const auto lines = log.stop();
    EXPECT_EQ(codes, (std::vector<int32_t>{0, 0, 0, 0, 0, 12, 12}));
    // Seven steps cost one render of the whole panorama and no crop, and the load failure is
    // logged once rather than on every step.
    EXPECT_EQ(whole, 1);
    EXPECT_EQ(crops, 0);
    EXPECT_EQ(linesWith(lines, "red", "pid network load model failed [1]").size(), 1u);
    qmzRelease(handle);
}

// The worker starts even though init returned 2, so a caller who ignores the code still gets a
// callback for the request. Both passes fail with the same code 2, and the list is empty.
TEST(TrackerApi, AFailedContextStillAnswersOnItsWorker) {
    void* handle = nullptr;
    ASSERT_EQ(qmzInit(&handle, true, true), 2);
    ResultLog results;
    TerminalLog log;
    EXPECT_EQ(qmzDetection(handle, 4, cv::Mat(512, 1024, CV_8UC4, cv::Scalar::all(90)), results.callback(4)),
              0);
    ASSERT_TRUE(results.waitFor(1));
    qmzRelease(handle);
    const auto lines = log.stop();
    const auto answers = results.answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].list.empty());
    EXPECT_NE(answers[0].thread, std::this_thread::get_id());
    EXPECT_EQ(linesWith(lines, "red", "qmz detection index[4] (0.00) error [2]").size(), 1u);
    EXPECT_EQ(linesWith(lines, "red", "qmz detection index[4] (0.50) error [2]").size(), 1u);
}

TEST(TrackerApi, NullHandleRules) {
    void* handle = nullptr;
    // With nowhere to store a handle, init is expected to refuse with 5 rather than make a
    // context.
    EXPECT_EQ(qmzInit(nullptr, true, true), 5);
    ASSERT_EQ(qmzInit(&handle, true, false), 2);  // a real handle for the null box and result cases

    const ObjectInfo box{0.2f, 0.3f, 0.1f, 0.2f, 1};
    // Five distinct values, none equal to its counterpart in the box, so a write to any field of
    // the result would show.
    const ObjectInfo untouched{0.7f, 0.6f, 0.5f, 0.4f, 9};
    struct Case {
        const char* name;
        void* handle;
        bool box;
        bool result;
    };
    // Each pointer is missing once on its own and then all together; every case must give 5. The
    // real handle is used here, so it is released only at the end of the test.
    for (const Case& c :
         {Case{"null handle", nullptr, true, true}, Case{"null box", handle, false, true},
          Case{"null result", handle, true, false}, Case{"all null", nullptr, false, false}}) {
        SCOPED_TRACE(c.name);
        int views = 0;
        ObjectInfo result = untouched;
        const auto renderView = [&](float, float, float, float) {
            ++views;
            return cv::Mat(512, 1024, CV_8UC4, cv::Scalar::all(0));
        };
        EXPECT_EQ(qmzTracking(c.handle, renderView, c.box ? &box : nullptr, c.result ? &result : nullptr), 5);
        // The arguments are checked before any rendering, which is costly work for the client.
        EXPECT_EQ(views, 0);
        EXPECT_EQ(result.x, untouched.x);
        EXPECT_EQ(result.y, untouched.y);
        EXPECT_EQ(result.w, untouched.w);
        EXPECT_EQ(result.h, untouched.h);
        EXPECT_EQ(result.label, untouched.label);
    }

    // Detection on a null handle: 0 and no callback, neither now nor later.
    bool called = false;
    EXPECT_EQ(qmzDetection(nullptr, 1, cv::Mat(512, 1024, CV_8UC4, cv::Scalar::all(0)),
                           [&](std::vector<ObjectInfo>&) { called = true; }),
              0);
    // The flag is read only after a pause, so that a late answer from another thread would have a
    // chance to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(called);

    qmzRelease(nullptr);
    qmzRelease(handle);
}

}  // namespace
