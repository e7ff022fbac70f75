// A keep-alive whose connection is refused does not end the session; the next one follows
// 5 s later.
#include <gtest/gtest.h>

#include <atomic>

#include "camera/OscUtil.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/camera/FakeOscCamera.h"

namespace {

using namespace std::chrono_literals;
using orvex::test::FakeOscCamera;
using orvex::test::waitFor;

TEST(OscKeepAlive, RefusedConnectionKeepsTheSession) {
    FakeOscCamera camera(orvex::test::makeCameraFiles("files", {{"a.jpg", 10}}));
    ASSERT_TRUE(camera.start());
    std::atomic<int> disconnects{0};
    OscUtil::setDisconnectCallback([&] { ++disconnects; });

    // Taken before connectTo, so the times measured below include connecting and the lower bound
    // of 10 s cannot fail by a late start.
    const auto start = std::chrono::steady_clock::now();
    OscUtil::connectTo(camera.address());
    std::this_thread::sleep_until(start + 4500ms);
    // Refusing from 4.5 s to 6 s brackets the first keep-alive, due about 5 s after connecting.
    camera.setRefusing(true);
    std::this_thread::sleep_until(start + 6s);
    camera.setRefusing(false);
    EXPECT_EQ(disconnects.load(), 0);
    // No state request got through, so the first one recorded later must be a subsequent
    // keep-alive.
    EXPECT_TRUE(camera.requestsTo("/osc/state").empty());

    std::atomic<int> status{0};
    OscUtil::executeCommand("camera.listFiles", "", [&](int s, const std::string&) { status = s; });
    ASSERT_TRUE(waitFor([&] { return status.load() != 0; }, 3s));
    EXPECT_EQ(status.load(), 200);

    // The next attempt falls due at about 5 + 5 = 10 s.
    ASSERT_TRUE(waitFor([&] { return !camera.requestsTo("/osc/state").empty(); }, 6s));
    const auto second = camera.requestsTo("/osc/state")[0].time - start;
    EXPECT_GT(second, 10s);
    EXPECT_LT(second, 11s);
    EXPECT_EQ(disconnects.load(), 0);
    OscUtil::stop();
    EXPECT_EQ(disconnects.load(), 1);
    // The callback holds a reference to the local counter, so it is cleared before that goes out
    // of scope.
    OscUtil::setDisconnectCallback(nullptr);
}

}  // namespace
