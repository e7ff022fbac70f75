// Where the current lens-parameter text comes from, with camera files below a private camera root
// and media made by ffmpeg and the MP4/JPEG fixture writer.
#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>
#include <thread>
#include <vector>

#include "stitch/BuiltinParamTexts.h"
#include "stitch/CameraRoot.h"
#include "stitch/ParamSource.h"
#include "tests/stitch/Mp4TestFixtures.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The parent folders are made first because an ofstream does not create them. The temporary stream
// closes at the end of its statement, so the file is complete when this returns, and an existing
// file is replaced.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class ParamSource : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a folder named after itself, so a param.txt written by one test is never
        // found beside the media of another.
        mDir = orvex::test::tempDir() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(mDir);
        // gStitchParamText is a global that outlives each test. Presetting it lets a test tell a
        // text left alone from one that was replaced.
        gStitchParamText = "earlier";
    }
    fs::path mDir;
};

TEST_F(ParamSource, TaggedTextBecomesCurrent) {
    // The argument is the parameter text itself instead of a path, and it is stored whole with its
    // leading letters.
    EXPECT_TRUE(getParamFromMedia("PE0123456789abcd00ff"));
    EXPECT_EQ(gStitchParamText, "PE0123456789abcd00ff");
}

TEST_F(ParamSource, TextFileGivesItsFirstWord) {
    // Leading blanks are skipped and reading stops at the next one, so "second" is dropped.
    writeText(mDir / "lens.txt", "  first-word second\n");
    EXPECT_TRUE(getParamFromMedia((mDir / "lens.txt").c_str()));
    EXPECT_EQ(gStitchParamText, "first-word");
}

// A true result does not mean that the text changed: a file that exists but holds no word still
// counts as loaded.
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
    // 0.mp4 is never created. The path's folder and extension alone lead to param.txt, so the clip
    // need not be readable.
    EXPECT_TRUE(getParamFromMedia((mDir / "0.mp4").c_str()));
    EXPECT_EQ(gStitchParamText, "beside");
}

TEST_F(ParamSource, UpperCaseMp4GoesToTheMetadataOnly) {
    writeText(mDir / "param.txt", "beside\n");
    testing::internal::CaptureStdout();
    // The extension is compared with case, so the param.txt in the same folder is not used for
    // ".MP4".
    EXPECT_FALSE(getParamFromMedia((mDir / "clip.MP4").c_str()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(gStitchParamText, "earlier");
    EXPECT_NE(out.find("media has no param:"), std::string::npos) << out;
}

TEST_F(ParamSource, BackslashSeparatesTheFolderOfAnMp4) {
    // Relative paths from the test's folder; "C:\media" is an ordinary folder name here. The
    // decoys hold what a lookup that ignored the backslash, or took the whole path, would find.
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process, so it must be put back at the end of the
    // test.
    fs::current_path(mDir);
    writeText(mDir / "C:\\media" / "param.txt", "backslash\n");
    // This is one file directly in mDir with backslashes in its name. It would be opened if the
    // folder "C:\media" were joined to "param.txt" with a backslash instead of a slash.
    writeText(mDir / "C:\\media\\param.txt", "whole\n");
    writeText(mDir / "dir/sub" / "param.txt", "mixed\n");
    // For "dir/sub\0.mp4" the last separator is the backslash, which gives the folder "dir/sub"
    // and the text "mixed". Cutting at the slash would give "dir" and this text.
    writeText(mDir / "dir/param.txt", "slash-only\n");
    writeText(mDir / "a\\b" / "param.txt", "last-is-slash\n");
    struct Case {
        const char* media;
        const char* text;
    } cases[] = {
        {"C:\\media\\0.mp4", "backslash"},
        {"dir/sub\\0.mp4", "mixed"},
        {"a\\b/0.mp4", "last-is-slash"},
    };
    for (const Case& c : cases) {
        gStitchParamText = "earlier";
        EXPECT_TRUE(getParamFromMedia(c.media)) << c.media;
        EXPECT_EQ(gStitchParamText, c.text) << c.media;
    }
    // The checks in the loop are EXPECTs, which do not leave the test, so this line is reached
    // even when a case fails.
    fs::current_path(before);
}

TEST_F(ParamSource, Mp4MetadataWhenNoParamTxtIsBeside) {
    // A clip whose video track carries the camera's spherical XML with a parameter text.
    const fs::path xml = mDir / "camera.xml";
    writeText(xml,
              mp4test::cameraXml("<GSpherical:ZuStitchParam>PEfromthemetadata</GSpherical:ZuStitchParam>\n"));
    const fs::path tagged = mp4test::patchClip(mp4test::makeClip({"param_base"}), "param_tagged.mp4",
                                               "--track-xml 0:" + mp4test::quote(xml));
    const fs::path plain = mp4test::makeClip({"param_base"});
    // A photo carries it in its XMP packet.
    const fs::path photo = mDir / "tagged.jpg";
    mp4test::mustRun(mp4test::fixtureTool() + " jpeg " + mp4test::quote(photo) +
                     " --xmp ZuStitchParam=PEfromthephoto");
    struct Case {
        const char* label;
        fs::path clip;
        const char* name;
        bool beside;  // a param.txt in the clip's folder
        bool found;
        const char* text;
        // Part of the expected output, which shows the source that was used and not just the text
        // it gave.
        const char* logged;
    } cases[] = {
        {"metadata", tagged, "0.mp4", false, true, "PEfromthemetadata",
         "load param from media: PEfromthemetadata"},
        {"param.txt first", tagged, "0.mp4", true, true, "beside", "load param from param file:"},
        {"upper-case extension", tagged, "clip.MP4", true, true, "PEfromthemetadata",
         "load param from media:"},
        {"photo", photo, "photo.jpg", true, true, "PEfromthephoto", "load param from media: PEfromthephoto"},
        {"no metadata", plain, "0.mp4", false, false, "earlier", "media has no param:"},
    };
    for (const Case& c : cases) {
        // A folder for each label keeps the param.txt of one case away from the cases that must
        // have none.
        const fs::path folder = mDir / c.label;
        fs::create_directories(folder);
        fs::copy_file(c.clip, folder / c.name, fs::copy_options::overwrite_existing);
        // The upper-case and photo cases have this file too but expect the media's own text, which
        // proves that it is passed over.
        if (c.beside) writeText(folder / "param.txt", "beside\n");
        gStitchParamText = "earlier";
        testing::internal::CaptureStdout();
        EXPECT_EQ(getParamFromMedia((folder / c.name).c_str()), c.found) << c.label;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(gStitchParamText, c.text) << c.label;
        EXPECT_NE(out.find(c.logged), std::string::npos) << c.label << "\n" << out;
    }
}

// The device text is read once per process, so one test covers the camera files and the cache.
TEST(ParamFromDevice, CameraFileFirstThenCachedForEveryThread) {
    const fs::path root = orvex::test::tempDir() / "camera";
    writeText(root / "sdcard/param.txt", "PX123 rest");
    // The root must be set before the first getParamFromDevice call in the process, since that
    // call fixes the answer.
    orvex::setCameraRoot(root.string());
    std::vector<std::string> seen(4);
    std::vector<std::thread> threads;
    // Each thread writes only its own string, and the strings are read after the joins, so the
    // test itself needs no lock.
    for (auto& s : seen) threads.emplace_back([&s] { s = getParamFromDevice(); });
    for (auto& t : threads) t.join();
    for (const auto& s : seen) EXPECT_EQ(s, "PX123");
    // This file appears only after the first read. Still getting PX123 shows that the camera files
    // are not looked at again.
    writeText(root / "efs/param.txt", "PE999");
    EXPECT_EQ(getParamFromDevice(), "PX123");
}

}  // namespace
