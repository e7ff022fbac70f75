// A process that exits with a transfer running and the camera client connected ends promptly
// and makes no download callback once its exit has begun.
#include <gtest/gtest.h>

#include "tests/camera/CameraTestSupport.h"
#include "tests/camera/FakeOscCamera.h"

namespace {

using namespace std::chrono_literals;

TEST(DownloadExit, ExitDuringATransferEndsPromptlyWithoutCallbacks) {
    orvex::test::FakeOscCamera camera(orvex::test::makeCameraFiles("served", {{"big.bin", 400000}}));
    ASSERT_TRUE(camera.start());
    orvex::test::Injection slow;
    slow.slowPieceBytes = 1000;
    slow.slowIntervalMs = 20;  // 8 s for the whole file
    camera.inject("/files/big.bin", slow);
    const auto start = std::chrono::steady_clock::now();
    const auto result = orvex::test::run(std::string(CAMERA_EXIT_HELPER) + " " + camera.address() + " " +
                                         camera.fileUrl("big.bin") + " '" +
                                         (orvex::test::tempDir() / "partial.bin").string() + "'");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("exit began"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("callback after exit"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("DownloadUtil run end"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("OscUtil run end"), std::string::npos) << result.output;
    EXPECT_LT(took, 4s);  // the whole transfer would take 8 s
}

}  // namespace
