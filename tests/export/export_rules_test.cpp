// The rules around an export: output extension and proposed name, the Desktop folder that replaces
// a camera card, the disk-space arithmetic, and the statistics text an app host receives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "export/ExportPaths.h"
#include "export/ExportProgress.h"
#include "export/ExportStatistics.h"
#include "export/HeadlessExport.h"
#include "tests/support/TestSupport.h"
#include "timeline/KeyFrameType.h"

using namespace Editor;
namespace fs = std::filesystem;

namespace {

TEST(ExportPaths, ExtensionTable) {
    struct Case {
        const char* path;
        float fps;
        bool desktop;
        const char* expected;
    };
    const Case cases[] = {
        {"/m/clip_out.mp4", 30, true, "/m/clip_out.mp4"},
        {"/m/clip_out.MP4", 30, true, "/m/clip_out.MP4"},
        {"/m/still_out.jpg", 0, true, "/m/still_out.jpg"},
        {"/m/still_out.JPG", 0, false, "/m/still_out.JPG"},
        {"/m/photo_out.jpg", 30, true, "/m/photo_out.mp4"},  // a photo exported as a video
        {"/m/photo_out.jpg", 30, false, "/m/photo_out.jpg.mp4"},
        {"/m/out", 30, true, "/m/out.mp4"},
        {"/m/out.mov", 0, true, "/m/out.mov.mp4"},
        {"/m/.jpg", 30, true, "/m/.jpg.mp4"},  // no stem: appended
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(exportPathWithExtension(c.path, c.fps, c.desktop), c.expected);
    }
}

// The suffix is built in a fixed order: _cut, then _s for a panorama, then the count. A count of 0
// adds nothing, and others are padded to at least two digits, so 3 gives _03 and 123 stays whole.
// The extension keeps its case, and only the file name changes, even when the folder has a similar
// name.
TEST(ExportPaths, ProposalTable) {
    struct Case {
        const char* base;
        bool pano;
        int count;
        const char* expected;
    };
    const Case cases[] = {
        {"/m/clip.MP4", false, 0, "/m/clip_cut.MP4"},
        {"/m/clip.MP4", false, 3, "/m/clip_cut_03.MP4"},
        {"/m/clip.MP4", true, 0, "/m/clip_cut_s.MP4"},
        {"/m/clip.MP4", true, 12, "/m/clip_cut_s_12.MP4"},
        {"/m/clip.MP4", false, 123, "/m/clip_cut_123.MP4"},
        {"/m/VID_1/VID_1_out.mp4", true, 1, "/m/VID_1/VID_1_out_cut_s_01.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(proposeExportName(c.base, c.pano, c.count), c.expected);
    }
}

// The proposal moves when DCIM is a whole folder name anywhere above the file, at whatever depth,
// and only the file name is carried over to the Desktop.
TEST(ExportPaths, CameraCardProposalsMoveToTheDesktop) {
    EXPECT_EQ(proposalOutsideCameraCard("/media/card/DCIM/Camera01/clip_cut.MP4", "/home/u/Desktop"),
              "/home/u/Desktop/clip_cut.MP4");
    EXPECT_EQ(proposalOutsideCameraCard("/media/card/DCIM/clip_cut.MP4", "/home/u/Desktop"),
              "/home/u/Desktop/clip_cut.MP4");
    EXPECT_EQ(proposalOutsideCameraCard("/home/u/Videos/clip_cut.MP4", "/home/u/Desktop"),
              "/home/u/Videos/clip_cut.MP4");
    // A name that merely begins with DCIM does not count, so a plain substring search would fail
    // here.
    EXPECT_EQ(proposalOutsideCameraCard("/home/u/DCIMX/clip.MP4", "/d"), "/home/u/DCIMX/clip.MP4");
    EXPECT_EQ(proposalOutsideCameraCard("/home/u/DCIM", "/d"), "/home/u/DCIM");  // the file itself
    // With no Desktop folder known, a proposal on a card becomes empty instead of falling back to
    // the card's own path, so a caller has to handle an empty result.
    EXPECT_EQ(proposalOutsideCameraCard("/media/card/DCIM/clip.MP4", ""), "");
}

// Only a quoted value that is absolute or starts with $HOME is taken from user-dirs.dirs. Anything
// else falls back to Desktop under the home folder.
TEST(ExportPaths, DesktopFolderFromUserDirs) {
    struct Case {
        const char* name;
        const char* dirs;  // null: no user-dirs.dirs
        std::string expected;
    };
    const fs::path home = orvex::test::tempDir() / "home";
    const Case cases[] = {
        {"no file", nullptr, (home / "Desktop").string()},
        {"home relative",
         "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
         (home / "Schreibtisch").string()},
        {"absolute", "XDG_DESKTOP_DIR=\"/srv/desk\"\n", "/srv/desk"},
        {"unquoted line skipped", "XDG_DESKTOP_DIR=$HOME/x\n", (home / "Desktop").string()},
        {"relative path skipped", "XDG_DESKTOP_DIR=\"desk\"\n", (home / "Desktop").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The home folder is rebuilt for each case, because a user-dirs.dirs left from the case
        // before would decide the result of the next one.
        fs::remove_all(home);
        fs::create_directories(home / ".config");
        if (c.dirs) std::ofstream(home / ".config" / "user-dirs.dirs") << c.dirs;
        EXPECT_EQ(desktopFolder(home.string()), c.expected);
    }
    EXPECT_EQ(desktopFolder(""), "");
}

// The need is whole seconds times bits per second, divided by 8 and by 1,048,576, rounded down.
// For example, 600 s at 40,000,000 is 3,000,000,000 bytes, or 2861 MiB. An export fits when the
// available space is at least the need plus a reserve of 1024 MiB, so 1739 passes for 715 and 1738
// does not. The ten-hour case reaches 7.2 million million bits, far beyond 32-bit arithmetic.
TEST(ExportPaths, DiskSpaceArithmetic) {
    struct Case {
        int64_t durationUs;
        int64_t bitrate;
        int64_t available;
        int64_t needed;
        bool fits;
    };
    const Case cases[] = {
        {600'000'000, 40'000'000, 2000, 2861, false},
        {600'000'000, 10'000'000, 2000, 715, true},
        {600'000'000, 10'000'000, 1739, 715, true},  // 715 + 1024 exactly
        {600'000'000, 10'000'000, 1738, 715, false},
        {999'999, 100'000'000, 1024, 0, true},                            // under a second counts as none
        {10LL * 3600 * 1'000'000, 200'000'000, 100'000, 858'306, false},  // ten hours: no overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needed);
        EXPECT_EQ(exportNeededMiB(c.durationUs, c.bitrate), c.needed);
        EXPECT_EQ(exportFitsDisk(c.available, c.needed), c.fits);
    }
    EXPECT_GT(availableDiskMiB(orvex::test::tempDir().string()), 0);
    // A folder whose space cannot be read reports the largest value, not 0 or a negative one, so
    // it reads as unlimited space and not as a full disk.
    EXPECT_EQ(availableDiskMiB("/no/such/folder/anywhere"), std::numeric_limits<int64_t>::max());
}

KeyFrameBase keyFrame(int type, int64_t t0, int64_t t1) {
    KeyFrameBase k;
    k.type = type;
    k.t0 = t0;
    k.t1 = t1;
    return k;
}

// The input holds pointers to the fixture's own source, export settings and key frames, and its
// preference lookup reads the prefs member at the time of the call. A test therefore changes those
// members and gathers again without rebuilding the input.
class ExportStatisticsTest : public testing::Test {
protected:
    ExportStatisticsTest() {
        // The values are picked so that rounding shows. 12,900,000 us must come out as 12 and
        // 41,999,999 us as 41, both cut off, while 29.97 is rounded to 30.0. The quotation marks
        // in the file name exercise the JSON escaping.
        source.url = "/m/VID_\"1\".mp4";
        source.fps = 29.97f;
        source.bitrate = 60'000'000;
        source.durationUs = 12'900'000;
        exportInfo.isPano = true;
        exportInfo.width = 3840;
        exportInfo.height = 1920;
        exportInfo.fps = 25;
        exportInfo.bitrate = 80'000'000;
        input.source = &source;
        input.exportInfo = &exportInfo;
        input.keyFrames = &keys;
        input.encodeTimeUs = 41'999'999;
        input.outputDurationUs = 60'000'000;
        input.aspectIndex = 2;
        input.fov = 90.5f;
        // A missing key yields the caller's default, as an unset preference would, so a case that
        // leaves a key out tests the default chosen inside the gathering code.
        input.mediaPrefInt = [this](const std::string& key, int defaultValue) {
            auto it = prefs.find(key);
            return it == prefs.end() ? defaultValue : it->second;
        };
    }
    StitchVideo::StitchInfo source;
    StitchVideo::ExportInfo exportInfo;
    KeyFrameSnapshot keys;
    std::map<std::string, int> prefs;
    ExportStatisticsInput input;
};

TEST_F(ExportStatisticsTest, KeysAndValuesOfAPanoramaExport) {
    // The two tracking ranges last 2,500,000 and 1,000,000 us and are summed into trackDur
    // 3500000, while track stays 1 for both. The cut key frame is what turns crop to 1; without
    // one the value is 0.
    keys.keyFrames = {keyFrame(KEYFRAME_AI_TRACK, 1'000'000, 3'500'000),
                      keyFrame(KEYFRAME_AI_TRACK, 5'000'000, 6'000'000), keyFrame(KEYFRAME_CUT_VIDEO, 0, 1)};
    const ExportStatistics s = gatherExportStatistics(input);
    // The size is estimated from the export settings: 80,000,000 bits per second for 60 s is
    // 600,000,000 bytes, and divided by 1,048,576 that gives 572.204590.
    const std::map<std::string, std::string> expected = {
        {"aspectRatio", "2"},
        {"bitrate", "60000000"},
        {"costTime", "41"},
        {"crop", "1"},
        {"dur", "12"},
        {"editorMode", ""},
        {"exportBitrate", "80000000"},
        {"exportDur", "60.000000"},
        {"exportFps", "25.0"},
        {"exportResolution", "3840*1920"},
        {"exportSize", "572.204590"},
        {"exportType", "1"},
        {"fileSize", source.getFileSizeText()},
        {"fov", "90.500000"},
        {"fps", "30.0"},
        {"makePoint", "0"},
        {"resolution", source.getResolutionText()},
        {"track", "1"},
        {"trackDur", "3500000"},
        {"type", source.getFileName()},
    };
    // The whole maps are compared, so an extra key fails as surely as a missing one. With no
    // preferences set, the HUD, stabilisation and speed keys have to be left out, while editorMode
    // stays with an empty value.
    EXPECT_EQ(s, expected);
    const std::string json = mapToJsonString(s);
    EXPECT_EQ(json.find(' '), std::string::npos);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test. It also pins the keys to the map's sorted order.
    EXPECT_EQ(json.rfind("{\"aspectRatio\":\"2\",\"bitrate\":\"60000000\",", 0), 0u) << json;
    // Valid JSON that reads back as the map, the file name's quotation marks included.
    const nlohmann::json parsed = nlohmann::json::parse(json);
    const auto readBack = parsed.get<std::map<std::string, std::string>>();
    EXPECT_EQ(readBack, expected);
    EXPECT_NE(parsed["type"].get<std::string>().find('"'), std::string::npos);
}

// Hud_index is a bit set: bit 0 gives Trajectory, bit 4 Mileage and bit 8 Speed. The first two
// carry their own hyphen, so 17 (1 + 16) gives "Trajectory-Mileage-" with the hyphen left at the
// end. Unset, it yields all three items. A value with none of these bits, such as 2, drops
// hudIndex but keeps hudMode, whereas a hud_mode outside 0 to 4 drops both.
TEST_F(ExportStatisticsTest, PreferenceDrivenKeys) {
    struct Case {
        const char* name;
        std::map<std::string, int> prefs;
        std::map<std::string, std::string> present;  // "" value: must be absent when listed in absent
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"no preferences", {}, {{"editorMode", ""}}, {"hudMode", "hudIndex", "stabMode", "changeSpeed"}},
        {"racing without Hud_index",
         {{"hud_mode", 2}},
         {{"hudMode", "racing"}, {"hudIndex", "Trajectory-Mileage-Speed"}},
         {}},
        {"bits 0 and 4",
         {{"hud_mode", 0}, {"Hud_index", 17}},
         {{"hudMode", "classic"}, {"hudIndex", "Trajectory-Mileage-"}},
         {}},
        {"bit 8", {{"hud_mode", 4}, {"Hud_index", 256}}, {{"hudMode", "utv"}, {"hudIndex", "Speed"}}, {}},
        {"no item bit", {{"hud_mode", 1}, {"Hud_index", 2}}, {{"hudMode", "minimalist"}}, {"hudIndex"}},
        {"hud mode out of range", {{"hud_mode", 5}, {"Hud_index", 1}}, {}, {"hudMode", "hudIndex"}},
        {"stabilisation", {{"stab_mode", 5}}, {{"stabMode", "SPF"}}, {}},
        {"stabilisation out of range", {{"stab_mode", 6}}, {}, {"stabMode"}},
        {"one-cut ski",
         {{"editor_mode", 1}, {"onecut_mode", 0}, {"ski_index", 2}},
         {{"editorMode", "ski_2"}},
         {}},
        {"one-cut grasski default index",
         {{"editor_mode", 1}, {"onecut_mode", 4}},
         {{"editorMode", "grasski_0"}},
         {}},
        {"one-cut sport out of range", {{"editor_mode", 1}, {"onecut_mode", 5}}, {{"editorMode", ""}}, {}},
        {"not one-cut", {{"editor_mode", 3}, {"onecut_mode", 1}}, {{"editorMode", ""}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs = c.prefs;
        const ExportStatistics s = gatherExportStatistics(input);
        for (const auto& [key, value] : c.present) {
            // The presence check has to be fatal, because at() throws on a missing key. An empty
            // expected value still demands that the key exists, which is how editorMode is checked
            // outside the one-cut mode.
            ASSERT_EQ(s.count(key), 1u) << key;
            EXPECT_EQ(s.at(key), value) << key;
        }
        for (const std::string& key : c.absent) EXPECT_EQ(s.count(key), 0u) << key;
    }
}

// The speed key is written only when a speed key frame exists, so its absence, not a "false",
// means normal speed. A whole frame rate still carries one decimal.
TEST_F(ExportStatisticsTest, SpeedAndFrameRateForms) {
    keys.keyFrames = {keyFrame(KEYFRAME_CHANGE_SPEED, 0, 5), keyFrame(KEYFRAME_MAKE_POINT, 0, 1001)};
    source.fps = 25;
    exportInfo.isPano = false;
    const ExportStatistics s = gatherExportStatistics(input);
    EXPECT_EQ(s.at("changeSpeed"), "true");
    EXPECT_EQ(s.at("makePoint"), "1");
    EXPECT_EQ(s.at("fps"), "25.0");
    EXPECT_EQ(s.at("exportType"), "0");
    EXPECT_EQ(s.at("crop"), "0");
}

TEST(ExportStatisticsJson, EscapesWhatJsonRequires) {
    // The last value is a lone 0xFF byte, which is not valid UTF-8. The text expected below stops
    // just before it, so its replacement is left open, but the result still has to parse, which a
    // raw copy of the byte would prevent.
    const ExportStatistics s = {{"a\"b", "c\\d"}, {"e", std::string("line\nbreak\x01", 11)}, {"f", "\xff"}};
    const std::string json = mapToJsonString(s);
    EXPECT_EQ(json.rfind(R"({"a\"b":"c\\d","e":"line\nbreak\u0001","f":")", 0), 0u) << json;
    EXPECT_NO_THROW(nlohmann::json::parse(json));
    EXPECT_EQ(mapToJsonString({}), "{}");
}

// A lens folder gives a panorama twice as wide as one lens: 1920x1920 becomes 3840x1920. A flat
// export needs both -w and -h, otherwise it is 1080x1920. The -r value is multiplied by 1,048,576
// and capped, so 5000 would be 5,242,880,000 and becomes INT32_MAX. Without -r the bitrate is 0,
// and without -x the media's own frame rate is used.
TEST(HeadlessExport, ParametersFromTheOptions) {
    struct Case {
        const char* name;
        const char* url;
        int width, height;  // of the media (one lens for a folder)
        std::vector<const char*> options;
        bool pano;
        int outWidth, outHeight;
        int32_t bitrate;
        float fps;
    };
    const Case cases[] = {
        {"lens folder, panorama at the media's size",
         "/m/VID_1",
         1920,
         1920,
         {"--export_pano", "-r", "4"},
         true,
         3840,
         1920,
         4 * 1048576,
         30},
        {"lens folder, flat at a given size and rate",
         "/m/VID_1",
         1920,
         1920,
         {"--export_plane", "-w", "640", "-h", "360", "-r", "4", "-x", "60"},
         false,
         640,
         360,
         4 * 1048576,
         60},
        {"lens folder, flat without a size",
         "/m/VID_1",
         1920,
         1920,
         {"--export_plane", "-w", "640"},
         false,
         1080,
         1920,
         0,
         30},
        {"stitched 2:1 video, flat", "/m/pano.mp4", 3840, 1920, {"--export_plane"}, false, 1080, 1920, 0, 30},
        {"stitched 2:1 video, panorama",
         "/m/pano.mp4",
         3840,
         1920,
         {"--export_pano"},
         true,
         3840,
         1920,
         0,
         30},
        {"flat video asked as a panorama stays flat",
         "/m/clip.mp4",
         1920,
         1080,
         {"--export_pano", "-r", "5000"},
         false,
         1080,
         1920,
         INT32_MAX,
         30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StitchVideo::StitchInfo media;
        media.url = c.url;
        media.width = c.width;
        media.height = c.height;
        media.fps = 30;
        media.codecName = "h265";
        media.hasAudio = false;
        // The list starts with a program name, as the arguments of main do. The casts are there
        // only because the parser takes char pointers; they point at string literals, which must
        // not be written to.
        std::vector<char*> argv = {const_cast<char*>("Orvex")};
        for (const char* o : c.options) argv.push_back(const_cast<char*>(o));
        CommandLine options;
        options.parse(static_cast<int>(argv.size()), argv.data());
        const StitchVideo::ExportInfo info = headlessExportInfo(media, options);
        EXPECT_EQ(info.isPano, c.pano);
        EXPECT_EQ(info.width, c.outWidth);
        EXPECT_EQ(info.height, c.outHeight);
        EXPECT_EQ(info.bitrate, c.bitrate);
        EXPECT_FLOAT_EQ(info.fps, c.fps);
        EXPECT_EQ(info.codec, "h265");
        EXPECT_FALSE(info.hasAudio);
        EXPECT_TRUE(info.useGpuEncoder);
        EXPECT_EQ(info.outputPath, media.getOutputPath());
    }
}

// The size is bitrate times seconds over 8, in units of 1,048,576 bytes, and moves to GB from 1024
// of them. At 86,000,000 for 100 s it is 1025.2 MB, which divided by 1024 prints as 1.00GB, while
// 85,000,000 stays at 1013.28MB.
TEST(ExportingPanelRules, SizeText) {
    struct Case {
        int32_t bitrate;
        int64_t durationUs;
        const char* expected;
    };
    const Case cases[] = {
        {10'000'000, 100'000'000, "About 119.21MB"},
        {100'000'000, 100'000'000, "About 1.16GB"},  // 1192.09 MB
        {86'000'000, 100'000'000, "About 1.00GB"},   // 1025.2 MB
        {85'000'000, 100'000'000, "About 1013.28MB"},
        {0, 100'000'000, "About 0.00MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitrate);
        EXPECT_EQ(exportSizeText("About", c.bitrate, c.durationUs), c.expected);
    }
}

// Temperatures are in tenths of a degree. The throttle rises linearly from 540 to 600 and is cut
// to whole milliseconds: 541 gives 1 * 500 / 60 = 8, 570 gives 250, and anything above 600 stays
// at the maximum. The notice appears once throttling starts but goes away only below 500, so a
// reading that wavers around 540 does not make it flicker.
TEST(ExportingPanelRules, BatteryThrottleAndNotice) {
    struct Case {
        int tenths;
        int64_t throttle;  // with the default maximum of 500 ms
        bool shownFromHidden;
        bool shownFromShown;
    };
    const Case cases[] = {
        {0, 0, false, false},   {499, 0, false, false}, {500, 0, false, true},
        {540, 0, false, true},  {541, 8, true, true},   {570, 250, true, true},
        {599, 491, true, true}, {600, 500, true, true}, {900, 500, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tenths);
        EXPECT_EQ(batteryThrottleMs(c.tenths, 500), c.throttle);
        EXPECT_EQ(hotTipVisible(c.throttle, c.tenths, false), c.shownFromHidden);
        EXPECT_EQ(hotTipVisible(c.throttle, c.tenths, true), c.shownFromShown);
    }
    // The maximum scales the whole slope and is not just a cap: halfway between 540 and 600, a
    // maximum of 1000 gives 500.
    EXPECT_EQ(batteryThrottleMs(570, 1000), 500);

    const fs::path file = orvex::test::tempDir() / "temp";
    struct FileCase {
        const char* content;  // null: no file
        int tenths;
    };
    // Only the first integer counts: leading blanks are skipped, later lines ignored and a minus
    // sign kept. A missing, empty or non-numeric file reads as 0, which causes no throttling and
    // shows no notice.
    const FileCase files[] = {{nullptr, 0},         {"", 0},     {"abc\n", 0}, {"573\n", 573},
                              {"  612 \n1\n", 612}, {"-20", -20}};
    for (const FileCase& f : files) {
        fs::remove(file);
        if (f.content) std::ofstream(file) << f.content;
        EXPECT_EQ(readBatteryTemperature(file.string()), f.tenths) << (f.content ? f.content : "none");
    }
}

TEST(ExportingPanelRules, ShareItemsByForm) {
    using Items = std::vector<std::string>;
    const std::string tiktok = "exporting_share_tiktok", facebook = "exporting_share_facebook",
                      skip = "exporting_skip_album";
    EXPECT_EQ(exportShareItems(FORM_DESKTOP, false, false, false), Items{});
    // The extra parentheses keep the macro from splitting the braced list at its comma. The lists
    // are compared in order, so the sequence of the items is part of the rule.
    EXPECT_EQ(exportShareItems(FORM_CAMERA_SCREEN, false, false, false), (Items{tiktok, facebook}));
    EXPECT_EQ(exportShareItems(FORM_CAMERA_SCREEN, false, false, true), (Items{tiktok}));
    EXPECT_EQ(exportShareItems(FORM_CAMERA_SCREEN, true, false, false), Items{});
    EXPECT_EQ(exportShareItems(FORM_ANDROID, false, false, false), (Items{skip, tiktok}));
    EXPECT_EQ(exportShareItems(FORM_IOS, false, true, false), (Items{skip}));
    EXPECT_EQ(exportShareItems(FORM_IOS, true, false, false), (Items{skip}));
    EXPECT_EQ(exportShareItems(FORM_HARMONY, false, false, false), (Items{skip}));
}

// On the desktop the height is fixed at 338, a panorama is 600 wide, and the other widths match w
// * 338 / h rounded down: 1080x1920 gives 190, where the rounded aspect 0.56 would give 189. The
// other forms fix the long side, 320 on the camera screen and 240 elsewhere. The short side is
// half of that for a panorama and 9/16 otherwise, whatever the exact size. A square source uses
// the short side twice, hence 180x180 or 120x120.
TEST(ExportingPanelRules, PreviewBoxTable) {
    struct Case {
        int form;
        int w, h;
        bool pano;
        float aspect;
        std::pair<int, int> box;
    };
    const Case cases[] = {
        {FORM_DESKTOP, 3840, 1920, true, 2.0f, {600, 338}},
        {FORM_DESKTOP, 1440, 1080, false, 1.3333f, {450, 338}},
        {FORM_DESKTOP, 2520, 1080, false, 2.335f, {788, 338}},
        {FORM_DESKTOP, 1080, 1920, false, 0.56f, {190, 338}},
        {FORM_DESKTOP, 1080, 1080, false, 1.0f, {338, 338}},
        {FORM_CAMERA_SCREEN, 1920, 1080, false, 0, {320, 180}},
        {FORM_CAMERA_SCREEN, 3840, 1920, true, 0, {320, 160}},
        {FORM_CAMERA_SCREEN, 1080, 1920, true, 0, {160, 320}},
        {FORM_CAMERA_SCREEN, 1080, 1080, false, 0, {180, 180}},
        {FORM_ANDROID, 1920, 1080, false, 0, {240, 135}},
        {FORM_IOS, 3840, 1920, true, 0, {240, 120}},
        {FORM_HARMONY, 1080, 1920, false, 0, {135, 240}},
        {FORM_ANDROID, 1080, 1080, true, 0, {120, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.form) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(exportPreviewBox(c.form, c.w, c.h, c.pano, c.aspect), c.box);
    }
}

}  // namespace

// After a failed export only what the export wrote goes: a file it created or rewrote, never one
// it left as it was (an earlier result the failed export could not open).
TEST(ExportRules, AFailedExportRemovesOnlyTheFileItWrote) {
    const fs::path dir = orvex::test::tempDir() / "incomplete";
    fs::create_directories(dir);
    const std::string created = (dir / "created.mp4").string();
    const std::string untouched = (dir / "untouched.mp4").string();
    const std::string rewritten = (dir / "rewritten.mp4").string();
    std::ofstream(untouched) << "an earlier export";
    std::ofstream(rewritten) << "an earlier export";
    // The stamps have to be taken before anything is written, since the later decision rests on
    // comparing the file with its state before the export.
    const OutputFileStamp createdBefore = stampOutputFile(created);
    const OutputFileStamp untouchedBefore = stampOutputFile(untouched);
    const OutputFileStamp rewrittenBefore = stampOutputFile(rewritten);
    EXPECT_FALSE(createdBefore.exists);
    EXPECT_TRUE(untouchedBefore.exists);

    std::ofstream(created) << "part";
    // The length drops from 17 bytes to 4, so old and new differ in more than their time of
    // writing, which could be the same on a coarse clock.
    std::ofstream(rewritten) << "part";  // truncated and shorter: a partial new file
    EXPECT_TRUE(removeIncompleteOutput(created, createdBefore));
    // The return value tells whether a file was removed. An unchanged file gives false and stays,
    // even though the export as a whole failed.
    EXPECT_FALSE(removeIncompleteOutput(untouched, untouchedBefore));
    EXPECT_TRUE(removeIncompleteOutput(rewritten, rewrittenBefore));
    EXPECT_FALSE(fs::exists(created));
    EXPECT_TRUE(fs::exists(untouched));
    EXPECT_FALSE(fs::exists(rewritten));
    // A path that never came into being gives false as well, so the cleanup can run after an
    // export that failed before opening its output.
    EXPECT_FALSE(removeIncompleteOutput((dir / "never.mp4").string(), OutputFileStamp{}));
}
