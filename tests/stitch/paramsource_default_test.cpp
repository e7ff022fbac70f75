// A camera text that fails the header-letter test is replaced by the built-in default. Its own
// process, since the device text is read once per process.
#include <gtest/gtest.h>

#include <fstream>

#include "stitch/BuiltinParamTexts.h"
#include "stitch/CameraRoot.h"
#include "stitch/ParamSource.h"
#include "tests/support/TestSupport.h"

TEST(ParamFromDevice, TextWithoutEitherHeaderLetterGivesTheDefault) {
    const auto root = orvex::test::tempDir() / "camera";
    std::filesystem::create_directories(root / "efs");
    std::ofstream(root / "efs/param.txt") << "AB123\n";
    orvex::setCameraRoot(root.string());
    testing::internal::CaptureStdout();
    EXPECT_EQ(getParamFromDevice(), builtinDeviceParamText());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("load param from device: AB123"), std::string::npos) << out;
    EXPECT_NE(out.find("use default param"), std::string::npos) << out;
}
