// Where the current lens-parameter text comes from, with camera files below a private camera root.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

#include "stitch/BuiltinParamTexts.h"
#include "stitch/CameraRoot.h"
#include "stitch/ParamSource.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class ParamSource : public ::testing::Test {
protected:
    void SetUp() override {
        mDir = orvex::test::tempDir() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(mDir);
        gStitchParamText = "earlier";
    }
    fs::path mDir;
};

TEST_F(ParamSource, TaggedTextBecomesCurrent) {
    EXPECT_TRUE(getParamFromMedia("PE0123456789abcd00ff"));
    EXPECT_EQ(gStitchParamText, "PE0123456789abcd00ff");
}

TEST_F(ParamSource, TextFileGivesItsFirstWord) {
    writeText(mDir / "lens.txt", "  first-word second\n");
    EXPECT_TRUE(getParamFromMedia((mDir / "lens.txt").c_str()));
    EXPECT_EQ(gStitchParamText, "first-word");
}

TEST_F(ParamSource, EmptyFileLeavesTheTextButSucceeds) {
    writeText(mDir / "empty.txt", "");
    EXPECT_TRUE(loadParamFile((mDir / "empty.txt").c_str()));
    EXPECT_EQ(gStitchParamText, "earlier");
}

TEST_F(ParamSource, MissingFileFailsAndKeepsTheText) {
    EXPECT_FALSE(getParamFromMedia((mDir / "none.txt").c_str()));
    EXPECT_EQ(gStitchParamText, "earlier");
}

TEST_F(ParamSource, ParamTxtBesideAnMp4) {
    writeText(mDir / "param.txt", "beside\n");
    EXPECT_TRUE(getParamFromMedia((mDir / "0.mp4").c_str()));
    EXPECT_EQ(gStitchParamText, "beside");
}

TEST_F(ParamSource, UpperCaseMp4GoesToTheMetadataOnly) {
    writeText(mDir / "param.txt", "beside\n");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(getParamFromMedia((mDir / "clip.MP4").c_str()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(gStitchParamText, "earlier");
    EXPECT_NE(out.find("media has no param:"), std::string::npos) << out;
}

// The device text is read once per process, so one test covers the camera files and the cache.
TEST(ParamFromDevice, CameraFileFirstThenCachedForEveryThread) {
    const fs::path root = orvex::test::tempDir() / "camera";
    writeText(root / "sdcard/param.txt", "PX123 rest");
    orvex::setCameraRoot(root.string());
    std::vector<std::string> seen(4);
    std::vector<std::thread> threads;
    for (auto& s : seen) threads.emplace_back([&s] { s = getParamFromDevice(); });
    for (auto& t : threads) t.join();
    for (const auto& s : seen) EXPECT_EQ(s, "PX123");
    writeText(root / "efs/param.txt", "PE999");
    EXPECT_EQ(getParamFromDevice(), "PX123");
}

}  // namespace
