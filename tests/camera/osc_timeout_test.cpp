// A camera that never accepts: the command's connection times out after 5 s and reaches its
// callable as (14, ""); the keep-alive that follows times out too and ends the session.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "camera/OscUtil.h"
#include "tests/camera/BacklogListener.h"
#include "tests/camera/CameraTestSupport.h"

namespace {

using namespace std::chrono_literals;
using orvex::test::waitFor;

TEST(OscTimeout, ConnectTimeOutIsFourteenWithAnEmptyBody) {
    orvex::test::BacklogListener listener;
    ASSERT_TRUE(listener.ok());
    std::atomic<int> disconnects{0};
    OscUtil::setDisconnectCallback([&] { ++disconnects; });
    std::mutex lock;
    int status = 0;
    std::string body = "unset";
    const auto start = std::chrono::steady_clock::now();
    OscUtil::connectTo(listener.address());
    OscUtil::executeCommand("camera.listFiles", "", [&](int s, const std::string& b) {
        std::lock_guard<std::mutex> guard(lock);
        status = s;
        body = b;
    });
    ASSERT_TRUE(waitFor(
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            return status != 0;
        },
        8s));
    const auto waited = std::chrono::steady_clock::now() - start;
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(status, 14);
        EXPECT_EQ(body, "");
    }
    EXPECT_GT(waited, 4900ms);
    ASSERT_TRUE(waitFor([&] { return disconnects.load() == 1; }, 8s));
    OscUtil::stop();
    EXPECT_EQ(disconnects.load(), 1);
    OscUtil::setDisconnectCallback(nullptr);
}

}  // namespace
