// The player's opening decisions as tables: source classes, the preview thread, the start mode
// (options x form x "editor_mode" x source), the view area's top edge and the window title.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "player/PlayerStart.h"
#include "tests/player/TestOptions.h"

using namespace Editor;

namespace {

using Options = orvex::test::TestOptions;

// Fills in the path and size alone; the decisions tested below have to manage with these and the
// defaults of the other fields.
StitchVideo::StitchInfo media(const char* url, int width, int height) {
    StitchVideo::StitchInfo m;
    m.url = url;
    m.width = width;
    m.height = height;
    return m;
}

// The path without an extension makes this a lens folder; the other sources differ by file
// extension and by aspect ratio. They live at namespace scope so that the tables can hold
// references to them.
const StitchVideo::StitchInfo kFolder = media("/m/VID_1", 1920, 1920);
const StitchVideo::StitchInfo kPanoVideo = media("/m/pano.mp4", 3840, 1920);
const StitchVideo::StitchInfo kTallVideo = media("/m/tall.mp4", 1080, 2160);
const StitchVideo::StitchInfo kFlatVideo = media("/m/clip.mp4", 1920, 1080);
const StitchVideo::StitchInfo kPanoPhoto = media("/m/photo.jpg", 6000, 3000);
const StitchVideo::StitchInfo kFlatPhoto = media("/m/flat.jpg", 4000, 3000);

}  // namespace

TEST(PlayerStart, SourceClasses) {
    struct Case {
        const char* name;
        const StitchVideo::StitchInfo& media;
        // Two separate answers, not opposites: a 2:1 video is true for both, while a 2:1 photo
        // counts as panoramic alone.
        bool panoramic, plain;
    };
    const Case cases[] = {
        {"lens folder", kFolder, true, false},
        // A 2:1 video is both: it may be a stitched panorama or a flat wide clip.
        {"2:1 video", kPanoVideo, true, true},
        {"1:2 video", kTallVideo, true, false},
        {"flat video", kFlatVideo, false, true},
        {"2:1 photo", kPanoPhoto, true, false},
        {"flat photo", kFlatPhoto, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isPanoramicSource(c.media), c.panoramic);
        EXPECT_EQ(isPlainSource(c.media), c.plain);
    }
}

// The thread needs a true first argument, no headless export option and a device model outside a
// fixed list. Each condition is broken on its own here while the others hold, so a failure points
// at one of them.
TEST(PlayerStart, PreviewThreadConditions) {
    Options none({});
    Options pano({"--export_pano"});
    Options plane({"--export_plane"});
    EXPECT_TRUE(startsPreviewThread(true, none.store, ""));
    EXPECT_FALSE(startsPreviewThread(false, none.store, ""));
    EXPECT_FALSE(startsPreviewThread(true, pano.store, ""));
    EXPECT_FALSE(startsPreviewThread(true, plane.store, ""));
    for (const char* model : {"BLK-AL00", "ADA-AL00", "BLK-AL80", "MIS-AL00", "BRE-AL80", "PSD-AL00"}) {
        EXPECT_FALSE(startsPreviewThread(true, none.store, model)) << model;
    }
    // One character away from a listed model: the comparison takes the whole name, not a prefix
    // such as "BLK-AL".
    EXPECT_TRUE(startsPreviewThread(true, none.store, "BLK-AL01"));
}

// Pins the order of precedence as well as the modes. Many rows pass the option under test along
// with one of lower rank, so swapping two checks in chooseStartMode shows up: --track_mode with
// --cut_video_mode must give 3, and --cut_video_mode with --calibration_stab_mode must give 4.
TEST(PlayerStart, StartModeTable) {
    struct Case {
        const char* name;
        std::initializer_list<const char*> options;
        int form;
        const StitchVideo::StitchInfo& media;
        int editorMode;  // the preference, -1: absent (its default applies)
        // The source can split one option into two modes: --player_mode gives 14 for a photo and
        // 17 for a lens folder, there even with a preference of 1.
        int mode;
    };
    // Recognised by its url, as is the layout file below, whose size is 0 x 0. Both must be
    // declared before the table, which refers to them.
    const StitchVideo::StitchInfo usb = media("usb_camera", 1920, 1080);
    const StitchVideo::StitchInfo layout = media("/m/layout.json", 0, 0);
    const int desktop = FORM_DESKTOP, camera = FORM_CAMERA_SCREEN, phone = FORM_ANDROID;
    const Case cases[] = {
        {"usb camera before every option", {"--track_mode"}, desktop, usb, -1, 15},
        {"layout file", {"--track_mode"}, desktop, layout, -1, 16},
        {"jpgtovideo", {"--jpgtovideo_mode", "--gyro_editing_mode"}, desktop, kFolder, -1, 1},
        {"makepoint", {"--makepoint_mode", "--track_mode"}, desktop, kFolder, -1, 1},
        {"gyro editing", {"--gyro_editing_mode", "--track_mode"}, desktop, kFolder, -1, 21},
        {"track", {"--track_mode", "--cut_video_mode"}, desktop, kFolder, -1, 3},
        {"cut video", {"--cut_video_mode", "--calibration_stab_mode"}, desktop, kFolder, -1, 4},
        {"calibration", {"--calibration_stab_mode", "--player_mode"}, desktop, kFolder, -1, 20},
        {"player mode photo", {"--player_mode", "--export_pano"}, desktop, kPanoPhoto, -1, 14},
        {"player mode video", {"--player_mode"}, desktop, kFolder, 1, 17},
        {"headless export before the preference", {"--export_plane"}, desktop, kFolder, 1, 1},
        {"desktop default", {}, desktop, kFolder, -1, 1},
        {"desktop photo default", {}, desktop, kPanoPhoto, -1, 1},
        {"editor_mode 1", {}, desktop, kFolder, 1, 10},
        {"editor_mode 3", {}, desktop, kFolder, 3, 14},
        {"onecut_mode over editor_mode 3", {"--onecut_mode"}, desktop, kFolder, 3, 10},
        {"onecut_mode on a phone photo", {"--onecut_mode"}, phone, kPanoPhoto, -1, 10},
        {"camera screen plain source", {}, camera, kFlatVideo, -1, 4},
        {"camera screen 2:1 video is plain", {}, camera, kPanoVideo, 0, 4},
        {"camera screen lens folder", {}, camera, kFolder, -1, 1},
        {"camera screen flat photo default 3", {}, camera, kFlatPhoto, -1, 14},
        {"camera screen flat photo editor_mode 0", {}, camera, kFlatPhoto, 0, 4},
        {"phone photo default", {}, phone, kPanoPhoto, -1, 14},
        {"phone photo editor_mode 2", {}, phone, kPanoPhoto, 2, 14},
        {"phone video", {}, phone, kFolder, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options options(c.options);
        // The default depends on source and form, so an absent preference differs from a stored 0:
        // a flat photo on the camera screen gets 3 and opens in mode 14, but with a stored 0 it
        // opens in mode 4.
        const int editorMode =
            c.editorMode >= 0 ? c.editorMode : defaultEditorModePreference(c.media, c.form);
        EXPECT_EQ(chooseStartMode(c.media, options.store, c.form, editorMode), c.mode);
    }
}

// The top edge may be negative, and it depends on the form: the same numbers give -64 on iOS and 0
// on the camera screen.
TEST(PlayerStart, ViewAreaTopAndWindowTitle) {
    EXPECT_FLOAT_EQ(viewAreaTop(FORM_DESKTOP, 0, 0, false, 20), -88);
    EXPECT_FLOAT_EQ(viewAreaTop(FORM_DESKTOP, 120, 10, true, 20), 10);
    EXPECT_FLOAT_EQ(viewAreaTop(FORM_IOS, 120, 0, false, 20), -64);
    EXPECT_FLOAT_EQ(viewAreaTop(FORM_HARMONY, 0, 5, false, 20), 5);
    EXPECT_FLOAT_EQ(viewAreaTop(FORM_CAMERA_SCREEN, 120, 0, false, 20), 0);

    // The title is the last part of the path, with either slash as separator. A bare file name has
    // no separator, so the second argument is shown instead of "clip.mp4".
    EXPECT_EQ(playerWindowTitle("/media/card/VID_1", "Orvex"), "VID_1");
    EXPECT_EQ(playerWindowTitle("C:\\media\\clip.mp4", "Orvex"), "clip.mp4");
    EXPECT_EQ(playerWindowTitle("clip.mp4", "Orvex"), "Orvex");
}
