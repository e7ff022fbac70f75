// The export start without a window: the save dialog's proposal and pattern, the Desktop for a
// camera card, cancel, the disk check and the parameters it completes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "player/PlayerExportStart.h"
#include "tests/player/TestOptions.h"
#include "tests/support/TestSupport.h"

using namespace Editor;

namespace {

using Options = orvex::test::TestOptions;

// Keeps the arguments of a save dialog call, so that the test can check after the call both how
// often the dialog was asked and with which texts.
struct DialogCall {
    std::string title, proposal, pattern;
};

}  // namespace

// The fake dialog hands the proposal back unchanged, so in the rows that start the output path
// equals the proposal. A refused or cancelled start is told apart by its result and by the
// recorded calls.
TEST(PlayerExportStart, ProposalDialogAndDesktopTable) {
    struct Case {
        const char* name;
        const char* source;
        bool pano;
        // With 0 the export is a still: the same photo.jpg proposes a .mp4 name at 30 and a .jpg
        // name at 0, and the pattern follows.
        float fps;
        // The counter that matches the pano flag numbers the name, and the other one must not leak
        // in: a flat export with counts 5 and 0 gets no number, with 0 and 3 it gets "_03".
        int countPano, countFlat;
        // Matters to the two camera card rows, whose source lies under DCIM: the proposal moves to
        // this folder, and an empty text ends the start with kNoDesktop.
        const char* desktop;
        bool cancel;
        ExportStartResult result;
        const char* proposal;  // null: no dialog
        const char* pattern;
        // Compared for kStart rows alone; the empty texts of the other rows are placeholders.
        const char* output;
    };
    const Case cases[] = {
        {"flat after none", "/m/clip.MP4", false, 30, 5, 0, "/home/u/Desktop", false,
         ExportStartResult::kStart, "/m/clip_cut.MP4", "*.mp4", "/m/clip_cut.MP4"},
        {"flat after three", "/m/clip.MP4", false, 30, 0, 3, "/home/u/Desktop", false,
         ExportStartResult::kStart, "/m/clip_cut_03.MP4", "*.mp4", "/m/clip_cut_03.MP4"},
        {"panorama after none", "/m/clip.MP4", true, 30, 0, 3, "/home/u/Desktop", false,
         ExportStartResult::kStart, "/m/clip_cut_s.MP4", "*.mp4", "/m/clip_cut_s.MP4"},
        {"photo as video", "/m/photo.jpg", true, 30, 0, 0, "/home/u/Desktop", false,
         ExportStartResult::kStart, "/m/photo_out_cut_s.mp4", "*.mp4", "/m/photo_out_cut_s.mp4"},
        {"photo as photo", "/m/photo.jpg", true, 0, 1, 0, "/home/u/Desktop", false, ExportStartResult::kStart,
         "/m/photo_out_cut_s_01.jpg", "*.jpg", "/m/photo_out_cut_s_01.jpg"},
        {"camera card", "/media/card/DCIM/100/clip.mp4", false, 30, 0, 0, "/home/u/Desktop", false,
         ExportStartResult::kStart, "/home/u/Desktop/clip_cut.mp4", "*.mp4", "/home/u/Desktop/clip_cut.mp4"},
        {"camera card without Desktop", "/media/card/DCIM/100/clip.mp4", false, 30, 0, 0, "", false,
         ExportStartResult::kNoDesktop, nullptr, "", ""},
        {"cancelled", "/m/clip.mp4", false, 30, 0, 0, "/home/u/Desktop", true, ExportStartResult::kCancelled,
         "/m/clip_cut.mp4", "*.mp4", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StitchVideo::StitchInfo media;
        media.url = c.source;
        // One 2:1 size serves all rows, so the "_s" in a name comes from info.isPano and not from
        // the picture's shape.
        media.width = 1920;
        media.height = 960;
        // The context below keeps a pointer into this object, so it has to outlive the call. The
        // empty list means no headless export option, which is what lets the dialog appear.
        Options options({});
        std::vector<DialogCall> calls;
        ExportStartContext context;
        context.media = &media;
        context.options = &options.store;
        context.form = FORM_DESKTOP;
        context.exportCountPano = c.countPano;
        context.exportCountFlat = c.countFlat;
        context.desktop = c.desktop;
        context.saveTitle = "Save";
        // Captures calls and the row by reference, so it is valid within this pass of the loop
        // only. An empty optional stands for the user's cancel.
        context.saveDialog = [&](const std::string& title, const std::string& proposal,
                                 const std::string& pattern) -> std::optional<std::string> {
            calls.push_back({title, proposal, pattern});
            if (c.cancel) return std::nullopt;
            return proposal;
        };
        StitchVideo::ExportInfo info;
        info.isPano = c.pano;
        info.fps = c.fps;
        info.bitrate = 1000000;
        EXPECT_EQ(prepareExportStart(info, true, context), c.result);
        // Without a Desktop the start has to fail before the user is asked. The rest of the pass
        // is skipped because it reads calls[0].
        if (!c.proposal) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        // Stops the test here on a wrong count, since the next lines index the vector.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].title, "Save");
        EXPECT_EQ(calls[0].proposal, c.proposal);
        EXPECT_EQ(calls[0].pattern, c.pattern);
        if (c.result == ExportStartResult::kStart) {
            EXPECT_EQ(info.outputPath, c.output);
        }
    }
}

TEST(PlayerExportStart, DiskSpaceAndCompletedParameters) {
    StitchVideo::StitchInfo media;
    // A path without an extension is a lens folder. Its export lands beside it, so the disk query
    // below gets the parent "/m".
    media.url = "/m/VID_1";
    media.width = 1920;
    media.height = 1920;
    media.fps = 29.97f;
    media.bitrate = 60000000;
    media.codecName = "h265";
    media.hasAudio = false;
    // --export_pano makes the export headless, and "-c" names a codec that has to beat the one set
    // in info.
    Options headless({"--export_pano", "-c", "h264"});
    std::string queried;
    ExportStartContext context;
    context.media = &media;
    context.options = &headless.store;
    context.form = FORM_DESKTOP;
    // 600 s in microseconds; together with the bit rate it gives the size that the disk check
    // estimates.
    context.outputDurationUs = 600'000'000;
    context.saveDialog = [](const std::string&, const std::string&,
                            const std::string&) -> std::optional<std::string> {
        ADD_FAILURE() << "a headless export asks nothing";
        return std::nullopt;
    };
    // Records which folder is asked about and reports 2000 MiB, which lies between the two needs
    // in the table: 715 + 1024 = 1739 fits, 2861 does not.
    context.availableMiB = [&](const std::string& folder) {
        queried = folder;
        return int64_t(2000);
    };

    struct Case {
        int bitrate;
        ExportStartResult result;
    };
    // 600 s at 40,000,000 bit/s needs 2,861 MiB; at 10,000,000 bit/s 715 MiB, and 715 + 1024 fits.
    for (const Case& c :
         {Case{40000000, ExportStartResult::kNoSpace}, Case{10000000, ExportStartResult::kStart}}) {
        SCOPED_TRACE(c.bitrate);
        StitchVideo::ExportInfo info;
        info.bitrate = c.bitrate;
        info.fps = 30;
        info.codec = "h265";
        EXPECT_EQ(prepareExportStart(info, true, context), c.result);
        // Checked for the refused row too: the output path and codec are already completed when
        // the disk check says no.
        EXPECT_EQ(queried, "/m");
        EXPECT_EQ(info.outputPath, "/m/VID_1_out.mp4");
        EXPECT_EQ(info.codec, "h264");  // the option "c" wins
    }

    // The source's own parameters, a one-cut template's sound, and "gpu_encode" 0.
    context.availableMiB = nullptr;  // unknown space never refuses
    // Neither the source nor info has sound here, so hasAudio can become true only through this
    // flag.
    context.templateSound = true;
    context.gpuEncode = false;
    // Headless again, so the failing dialog stays in force, but without "-c": the codec now has to
    // come from the source.
    Options plain({"--export_plane"});
    context.options = &plain.store;
    StitchVideo::ExportInfo info;
    // Set to the opposite of what is expected, to prove that the call overwrites both flags.
    info.isPano = false;
    info.hasAudio = false;
    // With false the size, rate, bit rate and codec come from the source. At 60,000,000 bit/s, 600
    // s need about 4,291 MiB, which the 2000 MiB of the earlier query would have refused.
    EXPECT_EQ(prepareExportStart(info, false, context), ExportStartResult::kStart);
    EXPECT_TRUE(info.isPano);  // a lens folder is a panoramic source
    EXPECT_EQ(info.width, 1920);
    EXPECT_EQ(info.height, 1920);
    EXPECT_FLOAT_EQ(info.fps, 29.97f);
    EXPECT_EQ(info.bitrate, 60000000);
    EXPECT_EQ(info.codec, "h265");
    EXPECT_TRUE(info.hasAudio);
    EXPECT_FALSE(info.useGpuEncoder);
    EXPECT_EQ(info.outputPath, "/m/VID_1_out.mp4");
}

// Both conditions must hold for halving: a source wider than 4096 and a picture several times
// narrower than it. The rows sit on the limits, where 4096 wide and a ratio of 4 still keep the
// full size.
TEST(PlayerExportStart, LargeCapturesForSmallPicturesRenderAtHalfSize) {
    struct Case {
        int width, height, outWidth, renderWidth, renderHeight;
    };
    const Case cases[] = {
        {7680, 3840, 600, 3840, 1920},   // ratio 12, wider than 4096
        {4096, 2048, 600, 4096, 2048},   // not wider than 4096
        {6000, 3000, 1500, 6000, 3000},  // ratio exactly 4
        {6001, 3001, 1200, 3000, 1500},  // ratio 5, odd sizes truncate
        {8000, 4000, 0, 8000, 4000},     // no output width: nothing to compare
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Copies, because captureRenderSize changes its first two arguments in place and the row
        // is const.
        int width = c.width, height = c.height;
        captureRenderSize(width, height, c.outWidth);
        EXPECT_EQ(width, c.renderWidth);
        EXPECT_EQ(height, c.renderHeight);
    }
}

// The app host takes exports from a folder of its own, emptied before each export (a file and a
// folder left from the previous one included), and names them by the local time.
TEST(PlayerExportStart, TheAppHostsExportFolderIsEmptiedAndNamesTheOutputByTheTime) {
    namespace fs = std::filesystem;
    // The file name uses local time, so the zone is fixed to make the expected names hold on any
    // machine. tzset makes the C library read the new value; the setting stays for the rest of the
    // process.
    setenv("TZ", "UTC", 1);
    tzset();
    const fs::path folder = orvex::test::tempDir() / "data" / "export";
    StitchVideo::StitchInfo media;
    media.url = "/m/clip.mp4";
    media.width = 1920;
    media.height = 960;
    media.fps = 30;
    Options options({});
    ExportStartContext context;
    context.media = &media;
    context.options = &options.store;
    context.form = FORM_HARMONY;
    context.appHostFolder = folder.string();
    context.now = 1798338896;  // 2026-12-27 02:34:56 UTC
    struct Case {
        const char* name;
        float fps;  // 0: a still
        bool useGivenSettings;
        std::string output;
    };
    const Case cases[] = {
        {"a video", 30, true, (folder / "video_20261227_023456.mp4").string()},
        {"a still", 0, true, (folder / "image_20261227_023456.jpg").string()},
        {"the source's own settings: the source itself", 30, false, "/m/clip.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refilled for each row, since the previous call emptied the folder. The nested directory
        // demands a recursive removal, and it must exist before the streams below can create their
        // files.
        fs::create_directories(folder / "left" / "deeper");
        std::ofstream(folder / "left" / "deeper" / "old.mp4") << "old";
        std::ofstream(folder / "video_old.mp4") << "old";
        // The context points at media, so a change here reaches the next call without setting the
        // context again.
        media.url = c.fps > 0 ? "/m/clip.mp4" : "/m/photo.jpg";
        if (!c.useGivenSettings) media.url = "/m/clip.mp4";
        StitchVideo::ExportInfo info;
        info.fps = c.fps;
        EXPECT_EQ(prepareExportStart(info, c.useGivenSettings, context), ExportStartResult::kStart);
        EXPECT_EQ(info.outputPath, c.output);
        // The folder itself must survive the emptying; is_empty would throw on a missing path. The
        // last row expects this too, although its output is the source and not a file in the
        // folder.
        ASSERT_TRUE(fs::is_directory(folder));
        EXPECT_TRUE(fs::is_empty(folder));
    }
    {
        SCOPED_TRACE("a folder that cannot be made stops the export");
        // A regular file in the place of a parent directory makes creating "export" fail whatever
        // the user's rights are.
        const fs::path blocker = orvex::test::tempDir() / "data" / "blocker";
        std::ofstream(blocker) << "a file where the folder's parent should be";
        context.appHostFolder = (blocker / "export").string();
        StitchVideo::ExportInfo info;
        info.fps = 30;
        EXPECT_EQ(prepareExportStart(info, true, context), ExportStartResult::kNoFolder);
        context.appHostFolder.clear();
        EXPECT_EQ(prepareExportStart(info, true, context), ExportStartResult::kNoFolder)
            << "no per-user data folder";
    }
}
