// The keep-alive ending a session: the first "/osc/state" goes out just over 5 s after the
// thread starts; a 401 ends the thread with one disconnect, and so does a 400, the lowest status
// that does; commands left behind are dropped, uncalled, when the next connection starts.
#include <gtest/gtest.h>

#include <atomic>

#include "camera/OscUtil.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/camera/FakeOscCamera.h"

namespace {

using namespace std::chrono_literals;
using orvex::test::FakeOscCamera;
using orvex::test::waitFor;

// A camera whose keep-alive answers with the status, and the disconnects counted.
class KeepAliveAnswered : public ::testing::Test {
protected:
    void answer(int status) {
        ASSERT_TRUE(camera.start());
        orvex::test::Injection injection;
        injection.status = status;
        camera.inject("/osc/state", injection);
        OscUtil::setDisconnectCallback([this] { ++disconnects; });
    }
    void TearDown() override { OscUtil::setDisconnectCallback(nullptr); }

    FakeOscCamera camera{orvex::test::makeCameraFiles("files", {{"a.jpg", 10}})};
    std::atomic<int> disconnects{0};
};

TEST_F(KeepAliveAnswered, UnauthorisedEndsTheSessionOnceAndLeftoversAreDroppedOnReconnect) {
    answer(401);

    const auto start = std::chrono::steady_clock::now();
    OscUtil::connectTo(camera.address());
    OscUtil::setSessionId("S");
    ASSERT_TRUE(waitFor([&] { return disconnects.load() == 1; }, 8s));
    const auto states = camera.requestsTo("/osc/state");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_GT(states[0].time - start, 5s);
    EXPECT_LT(states[0].time - start, 6s);
    EXPECT_EQ(states[0].header("_zu-token"), "S");
    EXPECT_EQ(states[0].header("_zu-osc"), "zuOSC");
    EXPECT_FALSE(states[0].hasHeader("Content-Type"));
    EXPECT_EQ(states[0].body, "");
    EXPECT_EQ(OscUtil::sessionId(), "");

    // The thread has ended by itself: commands are queued but nobody sends them.
    std::atomic<int> leftoverReplies{0};
    OscUtil::executeCommand("camera.listFiles", "", [&](int, const std::string&) { ++leftoverReplies; });
    OscUtil::executeCommand("camera.delete", "", [&](int, const std::string&) { ++leftoverReplies; });
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(camera.requestsTo("/osc/commands/execute").empty());
    EXPECT_EQ(disconnects.load(), 1);

    camera.clearInjections();
    OscUtil::connectTo(camera.address());
    EXPECT_EQ(disconnects.load(), 1);  // stopping a finished thread calls nothing again
    std::atomic<int> replies{0};
    OscUtil::executeCommand("camera.closeSession", "", [&](int, const std::string&) { ++replies; });
    ASSERT_TRUE(waitFor([&] { return replies.load() == 1; }, 3s));
    const auto sent = camera.requestsTo("/osc/commands/execute");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].body.find("camera.closeSession"), std::string::npos);
    OscUtil::stop();
    EXPECT_EQ(leftoverReplies.load(), 0);
    EXPECT_EQ(disconnects.load(), 2);
}

TEST_F(KeepAliveAnswered, BadRequestIsTheLowestStatusThatEndsTheSession) {
    answer(400);
    OscUtil::connectTo(camera.address());
    ASSERT_TRUE(waitFor([&] { return disconnects.load() == 1; }, 8s));
    EXPECT_EQ(camera.requestsTo("/osc/state").size(), 1u);
    OscUtil::stop();
    EXPECT_EQ(disconnects.load(), 1);
}

}  // namespace
