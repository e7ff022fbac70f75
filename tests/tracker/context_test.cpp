// A context made through the seam: scripted engines whose passes the test holds at a gate show
// the worker's rules (only the newest request, index -1 never, a repeated index once, release
// waits for a callback in progress); contract models show the init codes.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <atomic>
#include <system_error>
#include <thread>

#include "tests/tracker/ContractModels.h"
#include "tests/tracker/ResultLog.h"
#include "tests/tracker/ScriptedEngine.h"
#include "tests/tracker/TerminalLog.h"
#include "tracker/QmzCalls.h"

namespace {

using namespace orvex::test;

// A frame whose grey level tells which request the engine is looking at.
cv::Mat frame(int grey) {
    // The frame is uniform, so its mean is its grey level, and rolling it by half a turn for the
    // second pass does not change that.
    return cv::Mat(512, 1024, CV_8UC4, cv::Scalar(grey, grey, grey, 255));
}

// Gives each test an asynchronous context with one scripted engine. A test that needs the worker
// finished before it looks at the results releases the context itself and sets the handle to null,
// so that TearDown does not release it again.
class TrackerContextAsync : public testing::Test {
protected:
    // If this assertion fails, gtest skips the test body, so no test runs without a context.
    void SetUp() override { ASSERT_EQ(qmz::init(&mHandle, true, true, scriptedSeam(mScript)), 0); }
    void TearDown() override { qmz::release(mHandle); }

    // The grey levels of the images the engine saw, one per pass.
    std::vector<int> seen() {
        std::vector<int> greys;
        // The three colour channels are equal, so the first one is enough to tell the requests
        // apart.
        for (const auto& m : mScript->means()) greys.push_back(int(m[0]));
        return greys;
    }

    // Shared with the seam, so a test can steer the engine while it runs and still read what it
    // saw after the context is gone.
    std::shared_ptr<EngineScript> mScript = std::make_shared<EngineScript>();
    void* mHandle = nullptr;
    ResultLog mResults;
};

TEST_F(TrackerContextAsync, ANewerRequestSupersedesTheOneRunning) {
    // The worker busy with a first request, two more arrive: only the last is served.
    mScript->hold();
    qmz::detection(mHandle, 1, frame(10), mResults.callback(1));
    // Request 1 must be held inside its first pass before the others arrive; otherwise it might be
    // replaced before the worker had taken it, and the sequence checked below would vary.
    ASSERT_TRUE(mScript->waitForPasses(1));
    qmz::detection(mHandle, 2, frame(20), mResults.callback(2));
    qmz::detection(mHandle, 3, frame(30), mResults.callback(3));
    mScript->open();
    ASSERT_TRUE(mResults.waitFor(1));
    // Released before the answers are counted: with the worker joined, a wrong extra answer could
    // not slip in after the check.
    qmz::release(mHandle);
    mHandle = nullptr;
    const auto answers = mResults.answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].tag, 3);
    // Request 1 ran both passes and its list was dropped; request 2's image was never examined.
    EXPECT_EQ(seen(), (std::vector<int>{10, 10, 30, 30}));
}

TEST_F(TrackerContextAsync, TwoQuickRequestsGiveOneCallbackForTheSecond) {
    // Back to back, with no pass able to finish in between: whether or not the worker had taken
    // the first, only the second is answered.
    mScript->hold();
    qmz::detection(mHandle, 4, frame(40), mResults.callback(4));
    qmz::detection(mHandle, 5, frame(50), mResults.callback(5));
    // Only makes the interesting interleaving likely; the test does not depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the worker reaches the gate
    mScript->open();
    ASSERT_TRUE(mResults.waitFor(1));
    qmz::release(mHandle);
    mHandle = nullptr;
    const auto answers = mResults.answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].tag, 5);
    EXPECT_NE(answers[0].thread, std::this_thread::get_id());
    const auto greys = seen();
    // Two histories are valid. If the worker took request 4 before request 5 arrived, it ran both
    // passes on 40 and dropped the list; if not, it only ever saw 50.
    EXPECT_TRUE(greys == (std::vector<int>{40, 40, 50, 50}) || greys == (std::vector<int>{50, 50}));
}

TEST_F(TrackerContextAsync, TheRequestKeepsItsOwnCopyOfThePixels) {
    // The caller reuses its read-back buffer at once; the worker must see the frame as it was.
    mScript->hold();
    qmz::detection(mHandle, 1, frame(10), mResults.callback(1));
    // With the worker held in request 1, request 2 is certain to be still waiting when its buffer
    // is overwritten.
    ASSERT_TRUE(mScript->waitForPasses(1));
    cv::Mat buffer = frame(60);
    qmz::detection(mHandle, 2, buffer, mResults.callback(2));
    // Copying a cv::Mat shares the pixels, so a request that kept only such a copy would now see
    // black, and the engine would record 10, 10, 0, 0.
    buffer.setTo(cv::Scalar::all(0));
    mScript->open();
    ASSERT_TRUE(mResults.waitFor(1));
    qmz::release(mHandle);
    mHandle = nullptr;
    EXPECT_EQ(seen(), (std::vector<int>{10, 10, 60, 60}));
}

TEST_F(TrackerContextAsync, IndexMinusOneIsNeverServed) {
    qmz::detection(mHandle, -1, frame(10), mResults.callback(-1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // ten polls of the worker
    EXPECT_TRUE(mScript->means().empty());
    // A valid request afterwards shows that the worker was alive all along and that -1 was passed
    // over, not merely delayed.
    qmz::detection(mHandle, 8, frame(80), mResults.callback(8));
    ASSERT_TRUE(mResults.waitFor(1));
    qmz::release(mHandle);
    mHandle = nullptr;
    ASSERT_EQ(mResults.answers().size(), 1u);
    EXPECT_EQ(mResults.answers()[0].tag, 8);
    EXPECT_EQ(seen(), (std::vector<int>{80, 80}));
}

// A request with the index already being worked on does not start new passes. It replaces the
// callback, and the result of the running passes goes to the new one.
TEST_F(TrackerContextAsync, ARepeatedIndexIsAnsweredOnceWithTheRunningResult) {
    mScript->hold();
    mScript->add({0, detectorOutput({{0.5f, 0.5f, 0.1f, 0.5f, 0.9f}})});
    // Both requests use index 6, so the tags 1 and 2 are what tell the two callbacks apart.
    qmz::detection(mHandle, 6, frame(10), mResults.callback(1));
    ASSERT_TRUE(mScript->waitForPasses(1));
    qmz::detection(mHandle, 6, frame(20), mResults.callback(2));
    mScript->open();
    ASSERT_TRUE(mResults.waitFor(1));
    qmz::release(mHandle);
    mHandle = nullptr;
    const auto answers = mResults.answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].tag, 2) << "the newer callback gets the result";
    EXPECT_EQ(answers[0].list.size(), 1u) << "the result of the pass already running";
    EXPECT_EQ(seen(), (std::vector<int>{10, 10})) << "the repeated request's image is never examined";
}

// The callback writes to locals of this test, as a client's callback may write to its own objects.
// Release has to return only after the callback has ended, or those objects could be gone while it
// still runs.
TEST_F(TrackerContextAsync, ReleaseWaitsForACallbackInProgress) {
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    qmz::detection(mHandle, 1, frame(10), [&](std::vector<gf::Detection::ObjectInfo>&) {
        entered = true;
        // Long enough that the release below begins while the callback is still asleep; a release
        // that did not wait would find the finished flag still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        finished = true;
    });
    while (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    qmz::release(mHandle);
    mHandle = nullptr;
    EXPECT_TRUE(finished);
}

TEST_F(TrackerContextAsync, ACallbackThatThrowsDoesNotEndTheWorker) {
    TerminalLog log;
    std::atomic<bool> thrown{false};
    // This callback does not report to the result log, so the wait for one answer below can be met
    // only by request 2.
    qmz::detection(mHandle, 1, frame(10), [&](std::vector<gf::Detection::ObjectInfo>&) {
        thrown = true;
        throw std::runtime_error("caller fault");
    });
    while (!thrown) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    qmz::detection(mHandle, 2, frame(20), mResults.callback(2));
    ASSERT_TRUE(mResults.waitFor(1));
    // The second answer came from the same worker, after it had dealt with the exception, so the
    // red line is already written when the capture ends.
    const auto lines = log.stop();
    EXPECT_EQ(linesWith(lines, "red", "qmz detection index[1] result callback failed: caller fault").size(),
              1u);
}

TEST_F(TrackerContextAsync, AnEmptyCallbackDropsTheResultSilently) {
    TerminalLog log;
    qmz::detection(mHandle, 1, frame(10), nullptr);
    // Both passes of request 1 must have started before request 2 is sent, or the newer request
    // could supersede it and the empty callback would never be reached.
    ASSERT_TRUE(mScript->waitForPasses(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // past the delivery
    qmz::detection(mHandle, 2, frame(20), mResults.callback(2));
    ASSERT_TRUE(mResults.waitFor(1));
    const auto lines = log.stop();
    EXPECT_EQ(mResults.answers()[0].tag, 2);
    EXPECT_TRUE(linesWith(lines, "red", "callback").empty());
}

TEST(TrackerContext, SyncRequestNobodyFoundStillCallsBack) {
    auto script = std::make_shared<EngineScript>();
    void* handle = nullptr;
    ASSERT_EQ(qmz::init(&handle, true, false, scriptedSeam(script)), 0);
    ResultLog results;
    EXPECT_EQ(qmz::detection(handle, 3, frame(10), results.callback(3)), 0);
    // Checked without a wait, since a synchronous context answers before the call returns. An
    // empty list is still an answer: the caller learns that nobody was found.
    ASSERT_EQ(results.answers().size(), 1u);
    EXPECT_TRUE(results.answers()[0].list.empty());
    EXPECT_EQ(results.answers()[0].thread, std::this_thread::get_id());
    // An empty callback in a synchronous context is skipped, not called.
    EXPECT_EQ(qmz::detection(handle, 4, frame(10), nullptr), 0);
    qmz::release(handle);
}

TEST(TrackerContext, ModeDecidesTheNumberOfEngines) {
    for (const bool mode : {true, false}) {
        auto script = std::make_shared<EngineScript>();
        void* handle = nullptr;
        ASSERT_EQ(qmz::init(&handle, mode, false, scriptedSeam(script)), 0);
        // Mode true makes one engine and mode false two; the script counts them as the seam's
        // factory is called.
        EXPECT_EQ(script->enginesMade(), mode ? 1 : 2);
        qmz::release(handle);
    }
}

TEST(TrackerContext, AFailingModelGivesItsCodeAndReleasesCleanly) {
    struct Case {
        const char* model;
        bool mode;
        bool async;
        int32_t code;
    };
    // Both modes and both ways of answering are mixed in, because the outcome must not depend on
    // them. Even in the two cases with mode false, a single release line is expected.
    for (const Case& c : {Case{"two_inputs", true, true, 9}, Case{"two_outputs", false, false, 9},
                          Case{"input3d", true, true, 2}, Case{"wrong_shape", false, true, 2}}) {
        SCOPED_TRACE(c.model);
        const ModelBytes bytes = contractModel(c.model);
        ASSERT_NE(bytes.size, 0u);
        void* handle = nullptr;
        TerminalLog log;
        EXPECT_EQ(qmz::init(&handle, c.mode, c.async, modelSeam(bytes.data, bytes.size)), c.code);
        ASSERT_NE(handle, nullptr);
        // The failed context still takes requests and answers them with nobody.
        ResultLog results;
        qmz::detection(handle, 1, frame(10), results.callback(1));
        // Serves both kinds of context: the synchronous one has answered already, the asynchronous
        // ones answer from the worker.
        ASSERT_TRUE(results.waitFor(1));
        EXPECT_TRUE(results.answers()[0].list.empty());
        qmz::release(handle);
        const auto lines = log.stop();
        EXPECT_EQ(linesWith(lines, "white", "TensorFlowObjectDetectionEngine release").size(), 1u)
            << "engine A failed: engine B is never made";
    }
}

TEST(TrackerContext, EngineBFailingIsReturned) {
    auto script = std::make_shared<EngineScript>();
    void* handle = nullptr;
    script->initCode = 0;
    ContextSeam seam = scriptedSeam(script);
    int made = 0;
    seam.makeEngine = [&, script] {
        auto engine = std::make_unique<ScriptedEngine>(script);
        // The counter picks the engine that fails: the first call makes it 1 and sets code 0, the
        // second makes it 2 and sets 9. The code is set as each engine is made, so it is in place
        // before that engine is initialised.
        script->initCode = ++made == 2 ? 9 : 0;
        return engine;
    };
    EXPECT_EQ(qmz::init(&handle, false, false, seam), 9);
    qmz::release(handle);
}

TEST(TrackerContext, AWorkerThatCannotStartGivesTwo) {
    auto script = std::make_shared<EngineScript>();
    ContextSeam seam = scriptedSeam(script);
    // Throws the error std::thread itself reports when the system cannot start another thread,
    // without having to exhaust the system.
    seam.startThread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread");
    };
    void* handle = nullptr;
    TerminalLog log;
    EXPECT_EQ(qmz::init(&handle, true, true, seam), 2);
    const auto lines = log.stop();
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(linesWith(lines, "red", "qmz detection worker did not start").size(), 1u);
    // There is no worker to join here, and the release has to cope with that.
    qmz::release(handle);
}

TEST(TrackerContext, AnEngineFactoryThatThrowsDoesNotLeaveInit) {
    ContextSeam seam;
    // Stands for running out of memory while the engine is made. The exception must not reach the
    // caller; init turns it into code 2 and one red line.
    seam.makeEngine = []() -> std::unique_ptr<DetectorEngine> { throw std::bad_alloc(); };
    void* handle = nullptr;
    TerminalLog log;
    EXPECT_EQ(qmz::init(&handle, true, false, seam), 2);
    const auto lines = log.stop();
    EXPECT_EQ(linesWith(lines, "red", "qmzInit failed").size(), 1u);
    qmz::release(handle);
}

}  // namespace
