// Media sources: classification of every source form, the paths derived from it, and the
// information texts of the file-information panel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "base/CommandLine.h"
#include "media/StitchInfo.h"
#include "tests/stitch/Mp4TestFixtures.h"

using StitchVideo::StitchInfo;
using namespace mp4test;

namespace {

// An empty `workDir` falls back to `url`, so a test that passes only a folder has that folder
// searched for its preview. The form table passes "/w" instead, which shows whether a path was
// built from `workDir` or from `url`.
StitchInfo source(const std::string& url, const std::string& workDir = "", const std::string& extra = "") {
    StitchInfo s;
    s.url = url;
    s.workDir = workDir.empty() ? url : workDir;
    s.extraInfo = extra;
    return s;
}

// The zone belongs to the whole process and is not put back afterwards, so a test that compares
// local times has to set its own. The last argument of `setenv` overwrites an inherited TZ, and
// `tzset` makes the C library take up the new value.
void setZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
}

// The first element takes the place of the program name, as in a real argv. `args` is taken by
// value, so its strings are writable and live until `parse` returns. No null pointer ends the
// array, so the count is its only bound.
void parseOptions(std::vector<std::string> args) {
    std::vector<char*> argv;
    // The reference matters: with a copy, each stored pointer would dangle as soon as its loop
    // step ended.
    for (auto& a : args) argv.push_back(a.data());
    gCommandLine.parse(int(argv.size()), argv.data());
}

}  // namespace

TEST(StitchInfo, InitialRecord) {
    const StitchInfo s;
    EXPECT_TRUE(s.url.empty() && s.workDir.empty() && s.extraInfo.empty() && s.codecName.empty());
    EXPECT_TRUE(s.isPano);
    EXPECT_TRUE(s.hasAudio);
    // The default time is a real timestamp, not an empty text. The date texts expected for
    // "/v/VID_1" in `TimesAndCameraTexts` come from it, so changing it changes those results too.
    EXPECT_EQ(s.creationTime, "2024-06-20T08:37:05.000000Z");
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.durationUs, 0);
    EXPECT_EQ(s.lensProtected, 0);
}

TEST(StitchInfo, EverySourceFormIsClassifiedAndItsPathsDerived) {
    // kinds: J photo, V video, U unstitched, I interval/burst, G group placeholder, R remote
    // video, P remote photo, F descriptor set, T stream, S layout.
    struct Case {
        // Rows fill these fields by position, so a new field belongs at the end or every row must
        // change. `preview` is the value expected with "/w" as the working folder.
        std::string url, kinds, preview, firstLens, lens0, lens1, output, fileName;
    } cases[] = {
        {"D:/DCIM/IMG_1.JPG", "J", "D:/DCIM/IMG_1.JPG", "", "D:/DCIM/IMG_1.JPG/0.mp4",
         "D:/DCIM/IMG_1.JPG/1.mp4", "D:/DCIM/IMG_1_out.jpg", "IMG_1.JPG"},
        {"D:/DCIM/IMG_2_U.JPG", "JU", "D:/DCIM/IMG_2_U.JPG", "", "D:/DCIM/IMG_2_U.JPG/0.mp4",
         "D:/DCIM/IMG_2_U.JPG/1.mp4", "D:/DCIM/IMG_2_U_out.jpg", "IMG_2_U.JPG"},
        {"/m/IMG_3_itp.jpg", "JI", "/m/IMG_3_itp.jpg", "", "/m/IMG_3_itp.jpg/0.mp4", "/m/IMG_3_itp.jpg/1.mp4",
         "/m/IMG_3_itp_out.jpg", "IMG_3_itp.jpg"},
        {"image_btp.jpg", "JIG", "image_btp.jpg", "", "image_btp.jpg/0.mp4", "image_btp.jpg/1.mp4", "", ""},
        {"/m/clip.jpg.mp4", "V", "/m/clip.jpg.mp4", "/m/clip.jpg.mp4", "/m/clip.jpg.mp4/0.mp4",
         "/m/clip.jpg.mp4/1.mp4", "/m/clip.jpg_out.mp4", "clip.jpg.mp4"},
        {"/m/old.MOV", "V", "/m/old.MOV", "/m/old.MOV", "/m/old.MOV/0.mp4", "/m/old.MOV/1.mp4",
         "/m/old_out.mp4", "old.MOV"},
        {"http://cam/x.mp4", "VR", "http://cam/x.mp4", "http://cam/x.mp4", "http://cam/x.mp4/0.mp4",
         "http://cam/x.mp4/1.mp4", "http://cam/x_out.mp4", "x.mp4"},
        {"https://cam/p.jpg", "JP", "https://cam/p.jpg", "", "https://cam/p.jpg/0.mp4",
         "https://cam/p.jpg/1.mp4", "https://cam/p_out.jpg", "p.jpg"},
        {"http://cam/v.mp4?sig=1", "VR", "http://cam/v.mp4?sig=1", "http://cam/v.mp4?sig=1",
         "http://cam/v.mp4?sig=1/0.mp4", "http://cam/v.mp4?sig=1/1.mp4", "http://cam/v_out.mp4",
         "v.mp4?sig=1"},
        {"fd://set?file0=7&preview=9", "VF", "_9", "_7", "fd://set?file0=7&preview=9/0.mp4",
         "fd://set?file0=7&preview=9/1.mp4", "fd://set?file0=7&preview=9_out.mp4", "set?file0=7&preview=9"},
        {"fd://set?file0=7&file1=8", "FU", "/w/preview.mp4", "_7", "fd://set?file0=7&file1=8/0.mp4",
         "fd://set?file0=7&file1=8/1.mp4", "fd://set?file0=7&file1=8_out.mp4", "set?file0=7&file1=8"},
        {"a.mp4|b.mp4", "U", "/w/preview.mp4", "a.mp4", "a.mp4", "b.mp4", "", ""},
        {"usb_camera", "U", "/w/preview.mp4", "usb_camera", "usb_camera/0.mp4", "usb_camera/1.mp4", "", ""},
        {"tcp://10.0.0.1:8000", "TU", "/w/preview.mp4", "tcp://10.0.0.1:8000", "tcp://10.0.0.1:8000/0.mp4",
         "tcp://10.0.0.1:8000/1.mp4", "tcp://10.0.0_out.mp4", "10.0.0.1:8000"},
        {"/m/layout.JSON", "SU", "/w/preview.mp4", "/m/layout.JSON/0.mp4", "/m/layout.JSON/0.mp4",
         "/m/layout.JSON/1.mp4", "/m/layout_out.mp4", "layout.JSON"},
        {"D:/DCIM/VID_0001_u", "U", "/w/preview.mp4", "D:/DCIM/VID_0001_u/0.mp4", "D:/DCIM/VID_0001_u/0.mp4",
         "D:/DCIM/VID_0001_u/1.mp4", "D:/DCIM/VID_0001_u_out.mp4", "VID_0001_u"},
        {"D:/x/pano.HDR", "U", "/w/preview.mp4", "D:/x/pano.HDR/0.mp4", "D:/x/pano.HDR/0.mp4",
         "D:/x/pano.HDR/1.mp4", "D:/x/pano_out.jpg", "pano.HDR"},
        {"clip.mp4", "V", "clip.mp4", "clip.mp4", "clip.mp4/0.mp4", "clip.mp4/1.mp4", "", ""},
        // A recording folder given with trailing separators is named by its last element.
        {"D:/DCIM/VID_0002_u/", "U", "/w/preview.mp4", "D:/DCIM/VID_0002_u//0.mp4",
         "D:/DCIM/VID_0002_u//0.mp4", "D:/DCIM/VID_0002_u//1.mp4", "D:/DCIM/VID_0002_u_out.mp4",
         "VID_0002_u"},
        {"D:\\DCIM\\VID_3\\\\", "U", "/w/preview.mp4", "D:\\DCIM\\VID_3\\\\/0.mp4",
         "D:\\DCIM\\VID_3\\\\/0.mp4", "D:\\DCIM\\VID_3\\\\/1.mp4", "D:\\DCIM/VID_3_out.mp4", "VID_3"},
        {"VID_4/", "U", "/w/preview.mp4", "VID_4//0.mp4", "VID_4//0.mp4", "VID_4//1.mp4", "", ""},
    };
    // The option set is global and a given `-o` overrides the derived output path, so the table
    // runs with the program name alone.
    parseOptions({"Orvex"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const StitchInfo s = source(c.url, "/w");
        // The order of the letters in `kinds` is free. A letter that is absent is checked as well:
        // its predicate must then return false.
        auto is = [&](char k) { return c.kinds.find(k) != std::string::npos; };
        EXPECT_EQ(s.isJpg(), is('J'));
        EXPECT_EQ(s.isVideo(), is('V'));
        EXPECT_EQ(s.isUnstitched(), is('U') || (is('J') && c.url.find("_U.") != std::string::npos));
        EXPECT_EQ(s.isIntervalOrBurstPhoto(), is('I'));
        EXPECT_EQ(s.isGroupPlaceholder(), is('G'));
        EXPECT_EQ(s.isRemoteVideo(), is('R'));
        EXPECT_EQ(s.isRemoteJpg(), is('P'));
        EXPECT_EQ(s.isFdVideo(), is('F'));
        EXPECT_EQ(s.isTcpUrl(), is('T'));
        EXPECT_EQ(s.isJson(), is('S'));
        // Photos and plain videos are their own preview. Other forms use preview.mp4 in the
        // working folder, while a descriptor set that names a preview gives its number after an
        // underscore: `preview=9` becomes "_9".
        EXPECT_EQ(s.getPreviewPath(), c.preview);
        // A photo has no lens video and gives an empty path. A descriptor set gives "_7" for
        // `file0=7`, a `|` list its first part, the camera and stream forms the URL itself, and
        // recording folders and layouts their 0.mp4.
        EXPECT_EQ(s.getFirstLensPath(), c.firstLens);
        // This function does not look at the kind of source: it appends "/0.mp4" even to a photo
        // or a stream address, and keeps trailing separators, hence "VID_0002_u//0.mp4". Only a
        // `|` list is split instead.
        EXPECT_EQ(StitchVideo::getLensFilePath(c.url, 0), c.lens0);
        EXPECT_EQ(StitchVideo::getLensFilePath(c.url, 1), c.lens1);
        EXPECT_EQ(s.getOutputPath(), c.output);
        EXPECT_EQ(s.getFileName(), c.fileName);
    }
    // The list has parts 0 and 1 only; an index past its end gives an empty path rather than an
    // appended file name.
    EXPECT_EQ(StitchVideo::getLensFilePath("a.mp4|b.mp4", 2), "");
    EXPECT_FALSE(source("/m/IMG_3_ITP.jpg").isIntervalOrBurstPhoto());  // exact case

    parseOptions({"Orvex", "-o", "/out/chosen.mp4"});
    EXPECT_EQ(source("D:/x/pano.HDR").getOutputPath(), "/out/chosen.mp4");
    // `gCommandLine` outlives this test, so the options are parsed again without `-o` before
    // leaving.
    parseOptions({"Orvex"});
}

TEST(StitchInfo, DescriptorNumbers) {
    struct Case {
        std::string url, name;
        int32_t value;
    } cases[] = {
        {"fd://file0=7&file1=8", "file1", 8},
        {"fd://file0= -12&file1=x", "file0", -12},
        {"fd://file0= -12&file1=x", "file1", -1},
        {"fd://file0&x", "file0", -1},
        {"fd://file1=3", "file0", -1},
        {"fd://file0=99999999999", "file0", -1},
        {"/m/file0=7", "file0", -1},
        {"fd://p.jpg?file0=7", "file0", -1},
        {"fd://preview=12abc", "preview", 12},
    };
    // -1 stands for every failure: a missing name, no digits, a URL that is not a descriptor set,
    // or a number beyond 32 bits such as 99999999999. Leading blanks and a sign are accepted and
    // text after the digits is ignored, so "12abc" reads as 12.
    for (const auto& c : cases)
        EXPECT_EQ(source(c.url).getUrlParamInt(c.name), c.value) << c.url << " " << c.name;
}

TEST(StitchInfo, ExistsAndPreviewOnTheFileSystem) {
    const fs::path dir = orvex::test::tempDir() / "si_fs";
    fs::create_directories(dir / "VID_1");
    fs::create_directories(dir / "VID_2");
    // A directory with a photo's name: it must not count as an existing photo.
    fs::create_directories(dir / "folder.jpg");
    // VID_2 gets only one lens file and no preview, which makes it both the incomplete recording
    // and the one without a preview. The one-byte contents suffice because these checks ask for
    // presence, not for playable media.
    for (const char* f :
         {"VID_1/0.mp4", "VID_1/1.mp4", "VID_1/preview.mp4", "VID_2/0.mp4", "IMG.jpg", "c.mp4"})
        writeText(dir / f, "x");
    const std::string d = dir.string();
    struct Case {
        std::string url;
        bool exists;
    } cases[] = {
        {d + "/VID_1", true},        {d + "/VID_2", false},
        {d + "/IMG.jpg", true},      {d + "/missing.jpg", false},
        {d + "/c.mp4", true},        {d + "/missing.mp4", false},
        {d + "/folder.jpg", false},  {"a.mp4|b.mp4", false},
        {"usb_camera", true},        {"image_itp.jpg", true},
        {"http://cam/x.mp4", true},  {"https://cam/x.jpg", true},
        {"fd://file0=3", true},      {"tcp://1.2.3.4:5", true},
        {d + "/missing.json", true}, {"", false},
    };
    // Camera, network, descriptor, group placeholder and layout sources report true without a file
    // on disk. A lens folder needs both 0.mp4 and 1.mp4, which is why VID_2 fails.
    for (const auto& c : cases) EXPECT_EQ(source(c.url).exists(), c.exists) << c.url;

    const StitchInfo withPreview = source(d + "/VID_1");
    EXPECT_TRUE(withPreview.hasPreview());
    EXPECT_EQ(withPreview.getThumbnailSourcePath(), d + "/VID_1/preview.mp4");
    const StitchInfo without = source(d + "/VID_2");
    EXPECT_FALSE(without.hasPreview());
    // With no preview file the thumbnail falls back to the first lens.
    EXPECT_EQ(without.getThumbnailSourcePath(), d + "/VID_2/0.mp4");
    EXPECT_TRUE(source("fd://file0=3&file1=4&preview=5").hasPreview());
    EXPECT_EQ(source("fd://file0=3&file1=4&preview=5").getThumbnailSourcePath(), "_5");
    EXPECT_EQ(source("/m/IMG.jpg").getThumbnailSourcePath(), "/m/IMG.jpg");
    // The path is returned although nothing exists there, so a caller has to expect the open to
    // fail.
    EXPECT_EQ(source("/m/missing.mp4").getThumbnailSourcePath(), "/m/missing.mp4");
}

TEST(StitchInfo, PerUserFolders) {
    // The test runner points XDG_DATA_HOME at a private folder; SDL's pref path lies below it.
    const std::string kf = StitchInfo::getKeyFrameFilePath("C:/v/clip.mp4");
    ASSERT_FALSE(kf.empty());
    // The suffix follows the full name, extension included. The source's folder plays no part:
    // "D:/DCIM/VID_1" and "/card/DCIM/VID_1/" both lead to "VID_1_key_frames".
    EXPECT_EQ(fs::path(kf).filename(), "clip.mp4_key_frames");
    EXPECT_EQ(fs::path(kf).parent_path().filename(), "keyframe");
    EXPECT_TRUE(fs::is_directory(fs::path(kf).parent_path()));
    EXPECT_EQ(fs::path(kf).parent_path().parent_path().filename(), "editor");

    // A name without a separator gets no subfolder, so this call yields the "temp" folder itself,
    // the base for the table below.
    const fs::path temp = StitchVideo::getTempFilePath("nosep");
    EXPECT_EQ(temp.filename(), "temp");
    EXPECT_TRUE(fs::is_directory(temp));
    struct NameCase {
        // The two columns differ for bare names: "VID_4/" still names its key-frame file, but once
        // trimmed it has no separator left and so uses "temp" itself.
        std::string source, keyFrameFile, tempFolder;  // tempFolder below "temp"; "" for "temp" itself
    } names[] = {
        {"D:/t/VID_7", "VID_7_key_frames", "VID_7"},
        {"D:/DCIM/VID_1", "VID_1_key_frames", "VID_1"},
        {"/x/..", ".._key_frames", ""},  // stays inside "temp"
        {"nosep", "nosep_key_frames", ""},
        // Recording folders given with trailing separators.
        {"/card/DCIM/VID_1/", "VID_1_key_frames", "VID_1"},
        {"/card/DCIM/VID_2//", "VID_2_key_frames", "VID_2"},
        {"D:\\DCIM\\VID_3\\", "VID_3_key_frames", "VID_3"},
        {"VID_4/", "VID_4_key_frames", ""},
        {"/", "_key_frames", ""},
    };
    for (const auto& c : names) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(fs::path(StitchInfo::getKeyFrameFilePath(c.source)).filename(), c.keyFrameFile);
        // Whole paths are compared, not just last elements, so a result that climbed out of "temp"
        // through ".." would be noticed.
        EXPECT_EQ(fs::path(StitchVideo::getTempFilePath(c.source)),
                  c.tempFolder.empty() ? temp : temp / c.tempFolder);
    }

    struct Case {
        std::string path, out;
        bool found;
    } cases[] = {
        {"/card/DCIM/Camera01/VID_1.mp4", "/card/DCIM", true},
        {"/card/DCIM/", "/card/DCIM", true},
        {"/DCIM", "/DCIM", true},
        {"D:\\DCIM\\a.mp4", "D:\\DCIM", true},
        {"/card/dcim/x", "", false},
        {"", "", false},
        {"/", "", false},
        {"relative/x", "", false},
    };
    for (const auto& c : cases) {
        std::string out;
        // The match is case-sensitive, accepts both kinds of separator, and may be the path
        // itself, as with "/DCIM". The result ends without a separator.
        EXPECT_EQ(StitchVideo::findDcimAncestor(c.path, out), c.found) << c.path;
        // What `out` holds after a failed search is left open here, so callers should go by the
        // return value.
        if (c.found) {
            EXPECT_EQ(out, c.out) << c.path;
        }
    }
}

TEST(StitchInfo, FileNamesFromTheCameraStayPlain) {
    struct Case {
        std::string url, extra, name;
    } cases[] = {
        {"/a/b.mp4", "filenum=3&filename=IMG_1.jpg&filesize=10", "IMG_1.jpg"},
        {"anything", "filename=IMG_1.jpg", "IMG_1.jpg"},
        {"/a/b.mp4", "filename=../../evil.json", "evil.json"},
        {"/a/b.mp4", "filename=..", ""},
        {"/a/b.mp4", "filename", ""},
        {"name.jpg", "", ""},
    };
    // A `filename` entry in the extra information wins over the URL, even when it has no value:
    // "/a/b.mp4" then gives an empty name, not "b.mp4". Folder parts are cut off, and ".." yields
    // nothing.
    for (const auto& c : cases) EXPECT_EQ(source(c.url, "", c.extra).getFileName(), c.name) << c.extra;
}

TEST(StitchInfo, SizesCountsAndResolutionLabels) {
    const fs::path dir = orvex::test::tempDir() / "si_sizes";
    fs::create_directories(dir / "sub");
    // Only a.jpg and b.jpg enter the expected count of 2: the extension must match in case, and
    // subfolders are not searched.
    for (const char* f : {"a.jpg", "b.jpg", "c.JPG", "d.png", "sub/e.jpg"}) writeText(dir / f, "");
    // One MiB here and half a MiB in a.jpg make the folder total of 1.5. The other files stay
    // empty and add nothing.
    writeBytes(dir / "d.png", std::vector<uint8_t>(1 << 20));
    writeBytes(dir / "a.jpg", std::vector<uint8_t>(1 << 19));
    const fs::path big = orvex::test::tempDir() / "si_big.mp4";
    writeText(big, "");
    // `resize_file` needs an existing file, hence the empty write before it. The `ull` keeps the
    // shift from overflowing an int, and the 3221225472 bytes also exceed a signed 32-bit size.
    fs::resize_file(big, 3ull << 30);  // sparse

    struct SizeCase {
        std::string url, extra, text;
    } sizes[] = {
        {"/x/v.mp4", "filesize=1610612736", "1.50GB"},
        {"/x/v.mp4", "filesize=1073731256", "1023.99MB"},
        {big.string(), "", "3.00GB"},
        {dir.string(), "", "1.50MB"},
        {"/x/missing.mp4", "", "0.00MB"},
        {"/x/v.mp4", "filesize=many", "0.00MB"},
    };
    // A `filesize` entry is used instead of the disk. The unit changes at 1024 MB: 1073731256 /
    // 1048576 is about 1023.99 and stays in MB, while 1610612736 bytes become 1.50GB. Missing
    // files and unreadable numbers count as zero.
    for (const auto& c : sizes)
        EXPECT_EQ(source(c.url, "", c.extra).getFileSizeText(), c.text) << c.url << c.extra;
    EXPECT_FLOAT_EQ(source("x", "", "filesize=1048576").getFileSizeMB(), 1.0f);
    EXPECT_FLOAT_EQ(source("x", "", "filesize").getFileSizeMB(), 0.0f);
    EXPECT_FLOAT_EQ(StitchVideo::getFolderSizeMB(dir.string()), 1.5f);

    struct NumCase {
        std::string extra, folder, text;
    } nums[] = {
        {"filenum=12&filesize=1", "", "12"},
        {"filenum", dir.string(), ""},
        {"filenum=x", "", ""},
        {"", "", ""},
        {"", dir.string(), "2"},
        {"", (dir / "missing").string(), "0"},
    };
    // A `filenum` entry, even one without a value, keeps the folder from being counted. No folder
    // gives an empty text, whereas a folder that does not exist gives "0".
    for (const auto& c : nums)
        EXPECT_EQ(source("u", "", c.extra).getFileNumText(c.folder), c.text) << c.extra;

    struct ResCase {
        std::string url;
        int width, height;
        std::string label;
    } labels[] = {
        {"/v/VID_u", 1920, 1932, "3840*1920"},
        {"/v/VID_u", 0, 2000, "3840*1920"},
        {"/v/VID_u", 0, 2900, "5760*2880"},
        {"/v/VID_u", 0, 3868, "7680*3840"},
        {"/v/VID_u", 0, 5460, "11968*5984"},
        {"/v/VID_u", 0, 1224, "2560*1280"},
        {"/v/VID_u", 0, 1000, ""},
        {"/v/a.mp4", 5760, 2880, "5760*2880"},
        {"/v/a.mp4", 12000, 6000, "11968*5984"},
        {"/v/a.jpg", 11968, 5300, "11968*5300"},
    };
    for (const auto& c : labels) {
        StitchInfo s = source(c.url);
        s.width = c.width;
        s.height = c.height;
        // For a lens folder the height alone picks the panorama label, so 1932 and 2000 both give
        // "3840*1920" and 1000 gives none. Finished media show their own size, except that 12000 x
        // 6000 is shown as "11968*5984".
        EXPECT_EQ(s.getResolutionText(), c.label) << c.url << " " << c.height;
    }
}

TEST(StitchInfo, TimesAndCameraTexts) {
    // POSIX zone strings count westwards, so "CST-8" is eight hours ahead of UTC and 08:37:05
    // becomes 16:37:05.
    setZone("CST-8");
    EXPECT_EQ(StitchVideo::utcToLocalText("2024-06-20T08:37:05.000000Z"), "2024-06-20 16:37:05");
    // Adding eight hours to 20:00 carries into the next day, month and year; the fraction of a
    // second may be absent.
    EXPECT_EQ(StitchVideo::utcToLocalText("2024-12-31T20:00:00Z"), "2025-01-01 04:00:00");
    EXPECT_EQ(StitchVideo::utcToLocalText("yesterday"), "");
    EXPECT_EQ(source("/v/VID_1").getDateTimeText(), "2024-06-20 16:37:05");
    // The same record must now read differently, which shows that the zone is applied on each call
    // and not kept from the first.
    setZone("UTC0");
    EXPECT_EQ(source("/v/VID_1").getDateTimeText(), "2024-06-20 08:37:05");

    const fs::path dir = orvex::test::tempDir();
    const fs::path photo = dir / "si_photo.jpg";
    // The two EXIF dates differ on purpose: the 2024 result below can only come from the original
    // capture time, not from `datetime`.
    mustRun(
        fixtureTool() + " jpeg " + quote(photo) +
        " --exif 'model=ONE RS' --exif 'original=2024:06:20 08:37:05' --exif 'datetime=2023:01:01 00:00:00'");
    EXPECT_EQ(source(photo.string()).getDateTimeText(), "2024-06-20 08:37:05");
    EXPECT_EQ(source(photo.string()).getCameraModeText(), "ONE RS");
    // A photo that cannot be read gives an empty text, not the record's default creation time.
    EXPECT_EQ(source((dir / "missing.jpg").string()).getDateTimeText(), "");
    EXPECT_EQ(source((dir / "missing.jpg").string()).getCameraModeText(), "");
    // A `cameramode` entry takes precedence over the photo's EXIF model, and the bare key on the
    // next line gives an empty text instead of falling back to it.
    EXPECT_EQ(source(photo.string(), "", "cameramode=X3&filesize=1").getCameraModeText(), "X3");
    EXPECT_EQ(source(photo.string(), "", "cameramode").getCameraModeText(), "");

    // A lens folder: the model comes from its preview's camera-information box.
    fs::create_directories(dir / "si_VID_1");
    // The folder holds nothing but this preview, so the model is found without lens files. It is
    // the second of the fields separated by `|`.
    patchClip(makeClip({"si_clip", "libx264", 0}), "si_VID_1/preview.mp4", "--udta 'Zorith|ONE X3||v1'");
    EXPECT_EQ(source((dir / "si_VID_1").string()).getCameraModeText(), "ONE X3");
    EXPECT_EQ(source((dir / "si_missing").string()).getCameraModeText(), "");
    EXPECT_EQ(source("/v/old.mov").getCameraModeText(), "");
}
