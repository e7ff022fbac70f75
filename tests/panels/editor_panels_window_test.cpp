// The editor's menus and panels in a window on the X server, over fixtures of the four media
// kinds: a plain photo (not 2:1), a 2:1 panorama photo (both written from the synthetic scene),
// the synthetic recording's stitched preview as a single 360-degree video and the recording
// folder itself (two lens files). The menus' switch requests are read back from the SDL queue;
// the rotation and mirror checks run against a real export view through the shell's link.
#include <SDL.h>
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "SynthCamera.h"
#include "SynthScene.h"
#include "assets/ResourceRegistry.h"
#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "base/LocalizationTable.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "views/ExportView.h"
#include "views/PanoView.h"
#include "media/StitchInfo.h"
#include "panels/ExplorerPanel.h"
#include "panels/ExplorerTexts.h"
#include "panels/FileInfoPanel.h"
#include "panels/MenuPC.h"
#include "panels/MenuPhone.h"
#include "panels/MoreInfoPanel.h"
#include "panels/PanelsHost.h"
#include "panels/RotationZPanel.h"
#include "panels/SettingPanel.h"
#include "render/PanoCamera.h"
#include "shell/PanelsLink.h"
#include "tests/media/RecordingFolder.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiWindowScreen.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"
#include "ui/TextLabel.h"
#include "ui/VerticalLayout.h"
#include "ui/Wheel.h"

namespace fs = std::filesystem;
using namespace Editor;

namespace {

// The program events waiting in the SDL queue of one type, as their codes (the queue is emptied).
std::vector<int> takeEvents(int type) {
    // The pump moves pending system input into the queue first, so that the loop below sees it
    // too. Events of other types are removed and dropped, so two kinds cannot be read by two calls
    // in a row. Callers use takeEvents(0) purely to empty the queue and ignore its result.
    SDL_PumpEvents();
    std::vector<int> codes;
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        if (int(e.type) == type) codes.push_back(e.user.code);
    }
    return codes;
}

// Caption tag and icon name of each item of a menu group, in order.
std::vector<std::pair<std::string, std::string>> menuItems(ButtonGroup* group) {
    // The registry maps names to texture ids, so it is turned round here to get from an item's
    // icon id back to a name. An id that is not in the registry comes out as an empty name, and an
    // item without a caption as an empty tag, which makes the comparison with the expected list
    // fail visibly instead of crashing.
    std::vector<std::pair<std::string, std::string>> out;
    std::map<int, std::string> names;
    for (const auto& [name, id] : gTextureNames) names[id] = name;
    for (Button* item : group->mItems) {
        TextLabel* caption = item->findChildTextLabel();
        out.emplace_back(caption ? caption->mSourceText : "", names[menuItemIcon(item)]);
    }
    return out;
}

// What the panels asked the host to show, in order: toast tags and dialog texts. The vectors
// gather over a whole test and are not cleared between steps, so an expectation on the full list
// also proves that the earlier steps added nothing.
struct Recorded {
    std::vector<std::string> toasts, dialogs;
};

// Gives each test a window, its own copies of the media and a panel host whose toasts and dialogs
// are recorded. The panels read their media from the global gStitchInfo and the editor state
// through the host, so a test calls openMedia and sets mStateType before it builds or refreshes a
// panel.
class EditorPanelsWindow : public orvex::test::UiWindowScreen {
protected:
    EditorPanelsWindow() : UiWindowScreen("editor panels") {}

    void SetUp() override {
        UiWindowScreen::SetUp();
        // A failed ASSERT in the base SetUp leaves that function alone, so without this check the
        // fixture would go on and use a window that was not made.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(orvex::test::loadRecording("h264", mRec));
        // One folder per test name, so tests do not see each other's media. The plain copy_file
        // below throws if its target exists, so the folder must not be left over from an earlier
        // run.
        mDir = orvex::test::tempDir() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(mDir / "rec");
        for (const char* f : {"0.mp4", "1.mp4", "preview.mp4"}) fs::copy_file(mRec.dir / f, mDir / "rec" / f);
        fs::copy_file(mRec.dir / "preview.mp4", mDir / "VID_pano.mp4");
        // 1024 by 512 is exactly 2:1, which makes the photo count as a panorama. The 400 by 300
        // crop is 4:3 and so counts as plain. The clone gives the crop its own pixels instead of a
        // window into the panorama's rows.
        const cv::Mat pano = synthcam::renderEquirect(synthcam::SceneKind::Grid, 1024, 512, 1);
        cv::imwrite((mDir / "pano.jpg").string(), pano);
        cv::imwrite((mDir / "plain.jpg").string(), pano(cv::Rect(100, 100, 400, 300)).clone());

        PanelsHost& host = panelsHost();
        // Starts from an empty host, so that no callback of the program or of an earlier test
        // stays in place. The callbacks set next hold `this` and must be dropped again in
        // TearDown, before the fixture goes.
        host = PanelsHost();
        host.showToast = [this](const char* t) { mRecorded.toasts.push_back(t); };
        // Only the text is kept and the answer callback is never called, so each dialog stays
        // unanswered: the tests check that a question was asked, not what follows a yes or a no.
        host.showMessageDialog = [this](const char*, const char* text, std::function<void(bool)>, const char*,
                                        const char*) { mRecorded.dialogs.push_back(text); };
        host.editorStateType = [this] { return mStateType; };
        gPlayerMode = false;
        gKeyFrameManager.clear();
        takeEvents(0);
    }
    void TearDown() override {
        // The host, the opened media, the key frames and the player mode are globals that outlive
        // the fixture. They are reset before the base class takes the window down, so the next
        // test starts with the same state.
        panelsHost() = PanelsHost();
        gStitchInfo = StitchVideo::StitchInfo();
        gKeyFrameManager.clear();
        gPlayerMode = false;
        UiWindowScreen::TearDown();
    }

    // Makes `path` the opened media, probed, with its own preference file.
    void openMedia(const fs::path& path) {
        // Starting from a blank record keeps fields of the medium opened before from showing
        // through when a test opens several in turn. The probe runs for photos, videos and the
        // recording folder alike. A failed ASSERT leaves only this helper: the caller carries on,
        // without the preference file having been switched.
        gStitchInfo = StitchVideo::StitchInfo();
        gStitchInfo.url = path.string();
        gStitchInfo.workDir = gStitchInfo.url;
        ASSERT_EQ(gStitchInfo.getMp4Info(), 0) << path;
        gMediaPreferences.init(gStitchInfo.url);
    }

    orvex::test::RecordingFolder mRec;
    fs::path mDir;
    Recorded mRecorded;
    // The answer the host gives when a menu asks for the editor's state. The menus' switch
    // requests do not change it, so a test moves the state by hand.
    int mStateType = 0;
};

using Items = std::vector<std::pair<std::string, std::string>>;

TEST_F(EditorPanelsWindow, DesktopMenuItemsByMediaKindAndDigitKeys) {
    const std::pair<std::string, std::string> clear{"ClearEditsOption", "setting_resetEdit_button"};
    struct Case {
        const char* name;
        fs::path media;
        Items items;
    };
    const Case cases[] = {
        {"plain photo", mDir / "plain.jpg", {clear}},
        {"2:1 photo",
         mDir / "pano.jpg",
         {{"keyframeOption", "setting_makepoint_button"}, {"trimOption", "setting_crop_button"}, clear}},
        {"360 video",
         mDir / "VID_pano.mp4",
         {{"PlaybackOption", "setting_makepoint_button"}, {"trimOption", "setting_crop_button"}, clear}},
        {"recording",
         mDir / "rec",
         {{"keyframeOption", "setting_makepoint_button"},
          {"trimOption", "setting_crop_button"},
          {"HudOption", "setting_hud_button"},
          {"StabilizationInfo", "setting_stabilization_button"},
          {"AiTrackingOption", "setting_track_button"},
          {"variableSpeedOption", "setting_changespeed_button"},
          {"SplitOption", "setting_split_screen_button"},
          {"FilterOption", "setting_filter_button"},
          {"ColorCorrectionOption", "setting_color_correction_button"},
          {"OneCutOption", "setting_onecut_onecutvideo_button"},
          clear}},
    };
    // The menu takes no media argument: it picks its items from the opened media when it is
    // constructed, which is why each case opens its file first and then builds a new menu.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openMedia(c.media);
        MenuPC menu(mRoot.get());
        ASSERT_NE(menu.mLayout.menuBG, nullptr);
        EXPECT_EQ(menuItems(menu.mLayout.menuBG), c.items);
        const cv::Mat shot = this->shot(std::string("menu_pc_") + (c.media.filename().string()));
        ASSERT_FALSE(shot.empty());
        // Every item's caption is drawn: light pixels inside each item's rectangle.
        for (Button* item : menu.mLayout.menuBG->mItems) {
            // Widget rectangles count y upwards from the bottom of the window, while image rows
            // count down from the top. The top edge y1 therefore becomes row kH - y1: an item with
            // y0 = 0 and y1 = 80 covers the last 80 rows.
            const UIRect& r = item->mRect;
            cv::Mat gray;
            cv::cvtColor(shot(cv::Rect(int(r.x0), kH - int(r.y1), int(r.x1 - r.x0), int(r.y1 - r.y0))), gray,
                         cv::COLOR_BGR2GRAY);
            EXPECT_GT(cv::countNonZero(gray > 120), 20) << "item at " << r.x0;
        }
    }
    gPlayerMode = true;
    {
        // The mode is read while the menu is built, so the flag is set before and put back after;
        // the keyboard checks that follow need the full item list.
        MenuPC menu(mRoot.get());
        EXPECT_TRUE(menu.mLayout.menuBG->mItems.empty()) << "the player mode has no menu items";
    }
    gPlayerMode = false;

    // The recording's digit keys: 1 and 2 switch to make point and trim; 3 (HUD) is refused
    // without GPS data and the make-point item is checked again; 4 (stabilisation) switches while
    // no make-point key frame exists; 0 addresses the tenth item; the key of the checked item does
    // nothing; a key past the items is declined.
    openMedia(mDir / "rec");
    MenuPC menu(mRoot.get());
    ButtonGroup* group = menu.mLayout.menuBG;
    EXPECT_TRUE(group->mItems[2]->mDisable) << "HUD without GPS data";
    EXPECT_FALSE(group->mItems[3]->mDisable);
    // The menu is told that the state changed but gets no value with the call; it asks the host,
    // which returns mStateType. That checks item 0, the starting point for the keys below.
    mStateType = KEYFRAME_MAKE_POINT;
    menu.onEditorStateChanged(nullptr);
    EXPECT_EQ(group->getCheckIndex(), 0);
    takeEvents(0);
    // The key is taken (true) although nothing is sent: the return value says that the key belongs
    // to the menu, not that a switch was requested.
    EXPECT_TRUE(menu.onKeyDown(SDL_SCANCODE_1));
    EXPECT_EQ(takeEvents(ON_SWITCH_EDITOR_MODE), std::vector<int>{}) << "already checked";
    EXPECT_TRUE(menu.onKeyDown(SDL_SCANCODE_2));
    EXPECT_EQ(takeEvents(ON_SWITCH_EDITOR_MODE), std::vector<int>{KEYFRAME_CUT_VIDEO});
    // A press checks the new item at once, and the next frame puts the check back to what the host
    // reports. Without this frame the next key would start from the wrong checked item. takeEvents
    // has already emptied the SDL queue, so the re-check does not depend on that queue.
    drawFrame();  // the posted re-check: the state is still make point
    EXPECT_EQ(group->getCheckIndex(), 0);
    EXPECT_TRUE(menu.onKeyDown(SDL_SCANCODE_3));
    EXPECT_EQ(takeEvents(ON_SWITCH_EDITOR_MODE), std::vector<int>{});
    EXPECT_EQ(mRecorded.toasts, std::vector<std::string>{"HudTip"});
    drawFrame();
    EXPECT_EQ(group->getCheckIndex(), 0) << "the refused item is unchecked again";
    EXPECT_TRUE(menu.onKeyDown(SDL_SCANCODE_4));
    EXPECT_EQ(takeEvents(ON_SWITCH_EDITOR_MODE), std::vector<int>{KEYFRAME_STABILIZATION});
    drawFrame();
    // Digit n stands for index n - 1, and 0 for index 9. In the recording's list above, index 9 is
    // the one-cut item; the clear item at index 10 has no digit.
    EXPECT_TRUE(menu.onKeyDown(SDL_SCANCODE_0));
    EXPECT_EQ(takeEvents(ON_SWITCH_EDITOR_MODE), std::vector<int>{KEYFRAME_ONE_CUT});
    drawFrame();
    const std::pair<SDL_Scancode, int> more[] = {{SDL_SCANCODE_5, KEYFRAME_AI_TRACK},
                                                 {SDL_SCANCODE_6, KEYFRAME_CHANGE_SPEED},
                                                 {SDL_SCANCODE_7, KEYFRAME_SPLIT_SCREEN},
                                                 {SDL_SCANCODE_8, KEYFRAME_FILTER},
                                                 {SDL_SCANCODE_9, KEYFRAME_COLOR_CORRECTION}};
    for (const auto& [key, state] : more) {
        EXPECT_TRUE(menu.onKeyDown(key));
        EXPECT_EQ(takeEvents(ON_SWITCH_EDITOR_MODE), std::vector<int>{state}) << key;
        drawFrame();
    }
    EXPECT_FALSE(menu.onKeyDown(SDL_SCANCODE_A));

    // A make-point key frame of the current window locks stabilisation; a cut range being
    // recorded is ended and dropped when a tool is chosen.
    KeyFrame& point = gKeyFrameManager.mKeyFrames.emplace_back();
    point.type = KEYFRAME_MAKE_POINT;
    point.wid = 0;
    // The lock applies per window: the frame's wid is 0, so the host has to name window 0 as the
    // current one for the frame to count.
    panelsHost().currentWindowId = [] { return 0; };
    EXPECT_FALSE(canEnterStabilization());
    // -1 is the answer for a refused switch: no editor state is entered, and a toast tells the
    // user why.
    EXPECT_EQ(menuButtonToEditorState(menuIconId(MenuIcon::kStabilization)), -1);
    EXPECT_EQ(mRecorded.toasts.back(), "GimbalquickTip");
    gMediaPreferences.setString("editor_mode", "1");
    EXPECT_TRUE(canEnterStabilization()) << "the one-cut layout allows it";
    // The preference belongs to the opened media and would keep the one-cut exception in force for
    // the rest of the test.
    gMediaPreferences.remove("editor_mode");
    gKeyFrameManager.mKeyFrames.clear();
    // Starts a cut at 1000000 that stays open as mEditingKeyFrame. Its end is moved to 3000000 by
    // hand, so the range is not empty when the menu ends it; that it is gone afterwards is then
    // the menu's doing and not a matter of its length.
    gKeyFrameManager.startAddKeyFrame(0, 1000000, KEYFRAME_CUT_VIDEO);
    ASSERT_NE(gKeyFrameManager.mEditingKeyFrame, nullptr);
    gKeyFrameManager.mEditingKeyFrame->t1 = 3000000;
    // Make point is still the checked item, so key 2 counts as a real choice. Afterwards no frame
    // is being edited and no cut frame is left in the list, so the open range was not stored as a
    // finished one.
    EXPECT_TRUE(menu.onKeyDown(SDL_SCANCODE_2));
    EXPECT_EQ(gKeyFrameManager.mEditingKeyFrame, nullptr);
    for (const KeyFrame& k : gKeyFrameManager.mKeyFrames) EXPECT_NE(k.type, KEYFRAME_CUT_VIDEO);
    takeEvents(0);
    drawFrame();
}

TEST_F(EditorPanelsWindow, PhoneMenuItemsDownloadAndResetItems) {
    // The phone form is set before any menu or file is opened and put back to the desktop at the
    // end of the test.
    mDevice.form = FORM_ANDROID;
    const std::pair<std::string, std::string> reset{"resetOption", "setting_reset_button"};
    const std::pair<std::string, std::string> trim{"trimOption", "setting_crop_button"};
    struct Case {
        fs::path media;
        KeyFrameType state;
        Items items;
    };
    const Case cases[] = {
        {mDir / "plain.jpg", KEYFRAME_MAKE_POINT, {trim, reset}},
        {mDir / "pano.jpg",
         KEYFRAME_MAKE_POINT,
         {trim, {"SplitOption", "setting_split_screen_button"}, reset}},
        {mDir / "VID_pano.mp4", KEYFRAME_MAKE_POINT, {trim, reset}},
        {mDir / "rec",
         KEYFRAME_MAKE_POINT,
         {trim,
          {"HudOption", "setting_hud_button"},
          {"AiTrackingOption", "setting_track_button"},
          {"variableSpeedOption", "setting_changespeed_button"},
          {"FilterOption", "setting_filter_button"},
          {"ColorCorrectionOption", "setting_color_correction_button"},
          {"StabilizationInfo", "setting_stabilization_button"},
          {"SplitOption", "setting_split_screen_button"},
          reset}},
        {mDir / "pano.jpg", KEYFRAME_JPG_VIEW, {{"JpgToVideoInfo", "jpg_tovideo_button"}, reset}},
        {mDir / "plain.jpg", KEYFRAME_JPG_VIEW, {reset}},
        {mDir / "rec", KEYFRAME_CUT_VIDEO, {reset}},
    };
    // The phone menu gets its state as an argument, so one medium can offer different items: the
    // 2:1 photo has trim, split and reset at make point, but the conversion to video and reset in
    // the photo view. The cut state leaves the recording with reset alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.media.filename().string() + " " + std::to_string(c.state));
        openMedia(c.media);
        MenuPhone menu(mRoot.get(), c.state);
        ASSERT_NE(menu.mLayout.menuBG, nullptr);
        EXPECT_EQ(menuItems(menu.mLayout.menuBG), c.items);
    }

    // The download item by "show_downlond_button", after the video's trim item.
    openMedia(mDir / "VID_pano.mp4");
    struct Download {
        const char* value;
        Items items;
        bool disabled;
    };
    const Download downloads[] = {
        {"-2", {{"queueItemsInfo", "setting_download_button"}}, true},
        {"-1", {{"downloadOption", "setting_download_button"}}, false},
        {"50", {}, false},
        {"101", {{"downloadedOption", "setting_has_download_button"}}, false},
    };
    for (const Download& d : downloads) {
        // The menu takes the download state from this command line entry while it is built, so the
        // value is set before the construction. It is global, and is emptied after the loop so
        // that the menus built later have no download item.
        gCommandLine.set("show_downlond_button", d.value);
        MenuPhone menu(mRoot.get(), KEYFRAME_MAKE_POINT);
        Items items = menuItems(menu.mLayout.menuBG);
        // With trim taken off the front and reset off the back, what remains is the download item
        // or nothing. For "50" the menu is just trim and reset, so nothing is left and the check
        // compares two empty lists.
        items.pop_back();            // reset
        items.erase(items.begin());  // trim
        EXPECT_EQ(items, d.items) << d.value;
        // Index 1 is the download item only where one is expected; with "50" it would be the reset
        // item, and the click would go there.
        if (!d.items.empty()) {
            EXPECT_EQ(menu.mLayout.menuBG->mItems[1]->mDisable, d.disabled) << d.value;
            // Clicked in all three states, the disabled one included. One dialog after the loop
            // therefore shows that the disabled item ("-2") and the finished download ("101") ask
            // nothing, and that "-1" asks once.
            menu.mLayout.menuBG->mItems[1]->onClick(1);
            EXPECT_EQ(menu.mLayout.menuBG->getCheckIndex(), -1) << "nothing stays checked";
        }
    }
    EXPECT_EQ(mRecorded.dialogs, std::vector<std::string>{"downTipsInfo"})
        << "only the enabled download asks";
    gCommandLine.set("show_downlond_button", "");

    // The reset item shows while the state has key frames of its type and sends the reset.
    mStateType = KEYFRAME_MAKE_POINT;
    MenuPhone menu(mRoot.get(), KEYFRAME_MAKE_POINT);
    Button* resetItem = menu.mLayout.menuBG->mItems.back();
    // The reset item's visibility is worked out while a frame is drawn, not when key frames
    // change, so each change needs a frame before it can be checked.
    drawFrame();
    EXPECT_FALSE(resetItem->mVisible);
    KeyFrame& point = gKeyFrameManager.mKeyFrames.emplace_back();
    point.type = KEYFRAME_MAKE_POINT;
    drawFrame();
    EXPECT_TRUE(resetItem->mVisible);
    // Empties the queue, so that the single reset event counted next can only come from this
    // click.
    takeEvents(0);
    resetItem->onClick(1);
    EXPECT_EQ(takeEvents(ON_RESET_MAKE_POINT).size(), 1u);
    const cv::Mat shot = this->shot("menu_phone_rec");
    ASSERT_FALSE(shot.empty());
    // The black bar along the bottom edge while nothing plays.
    EXPECT_TRUE(orvex::test::nearColour(shot.at<cv::Vec3b>(kH - 3, kW - 3), 0, 0, 0, 2));
    mDevice.form = FORM_DESKTOP;
}

TEST_F(EditorPanelsWindow, FileInformationRowsPerMediaKind) {
    // Formats the size from the file itself in units of 1024 * 1024 bytes, so the expectation
    // follows the encoder's output: 1572864 bytes give "1.50MB".
    const auto mb = [](const fs::path& p) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2fMB", double(fs::file_size(p)) / (1024.0 * 1024.0));
        return std::string(text);
    };
    // The container declares the span of the frames' start times: one frame short of the truth.
    const std::string duration = durationText(int64_t(mRec.frames - 1) * 1000000 / mRec.fps);
    const std::string fps = std::to_string(mRec.fps) + ".0fps";
    struct Case {
        fs::path media;
        std::vector<std::string> tags;
        std::map<std::string, std::string> values;
    };
    const std::vector<std::string> photoTags = {"fileNameInfo", "fileTypeInfo",   "captureTimeInfo",
                                                "fileSizeInfo", "resolutionInfo", "captureCameraInfo"};
    const std::vector<std::string> videoTags = {"fileNameInfo", "fileTypeInfo",     "captureTimeInfo",
                                                "fileTimeInfo", "fileSizeInfo",     "resolutionInfo",
                                                "fpsInfo",      "captureCameraInfo"};
    // The tags list every row in order, so an extra or a lost row fails the case. The values name
    // just the rows worth checking; a row left out of them may hold anything.
    const Case cases[] = {
        // Photos written without EXIF: no capture time and no camera (empty values, rows kept).
        {mDir / "plain.jpg",
         photoTags,
         {{"fileNameInfo", "plain.jpg"},
          {"fileTypeInfo", "FlatPhotoInfo"},
          {"captureTimeInfo", ""},
          {"fileSizeInfo", mb(mDir / "plain.jpg")},
          {"resolutionInfo", "400*300"},
          {"captureCameraInfo", ""}}},
        {mDir / "pano.jpg",
         photoTags,
         {{"fileTypeInfo", "panoVideoInfo"}, {"resolutionInfo", "1024*512"}, {"captureTimeInfo", ""}}},
        {mDir / "VID_pano.mp4",
         videoTags,
         {{"fileNameInfo", "VID_pano.mp4"},
          {"fileTimeInfo", duration},
          {"fpsInfo", fps},
          {"fileSizeInfo", mb(mDir / "VID_pano.mp4")}}},
        {mDir / "rec",
         videoTags,
         {{"fileNameInfo", "rec"},
          {"fileTypeInfo", "panoVideoInfo"},
          {"fileTimeInfo", duration},
          {"fpsInfo", fps},
          {"captureCameraInfo", mRec.model}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.media.string());
        openMedia(c.media);
        FileInfoPanel panel(mRoot.get(), gStitchInfo);
        std::vector<std::string> tags;
        std::map<std::string, std::string> values;
        for (const auto& row : panel.mRows) {
            tags.push_back(row->mTag->mSourceText);
            values[row->mTag->mSourceText] = row->mValue->mSourceText;
        }
        EXPECT_EQ(tags, c.tags);
        // Looking up a tag without a row would insert an empty value and so agree with an expected
        // "". The comparison of the full tag list just above catches that case.
        for (const auto& [tag, value] : c.values) EXPECT_EQ(values[tag], value) << tag;
        if (!c.media.string().ends_with(".jpg")) {
            // A video's capture time is its creation time in local time.
            EXPECT_EQ(values["captureTimeInfo"].size(), 19u) << values["captureTimeInfo"];
        }
        // The desktop box: 400 points wide, 40 per row plus 66, centred.
        const UIRect& box = panel.mBox->mRect;
        // Six photo rows give 40 * 6 + 66 = 306 points, eight video rows 40 * 8 + 66 = 386. A new
        // row therefore changes the height as well as the tag lists.
        EXPECT_EQ(box.x1 - box.x0, 400);
        EXPECT_EQ(box.y1 - box.y0, 40 * float(c.tags.size()) + 66);
        EXPECT_NEAR((box.x0 + box.x1) / 2, kW / 2, 1);
        const cv::Mat shot = this->shot("fileinfo_" + c.media.filename().string());
        ASSERT_FALSE(shot.empty());
        // White box in the middle, dimmed window at the side.
        EXPECT_TRUE(orvex::test::nearColour(shot.at<cv::Vec3b>(kH / 2, int(box.x0) + 8), 255, 255, 255, 3));
        EXPECT_FALSE(orvex::test::nearColour(shot.at<cv::Vec3b>(kH / 2, 20), 255, 255, 255, 40));
    }

    // A camera model that is a localisation tag or holds format characters is shown as written.
    FileInfoPanel::FileInfo row(mRoot.get(), "captureCameraInfo", "fileInfo %s%n", true);
    EXPECT_EQ(row.mValue->mSourceText, "fileInfo %s%n");
    FileInfoPanel::FileInfo tagged(mRoot.get(), "captureCameraInfo", "fileInfo", true);
    EXPECT_TRUE(tagged.mValue->mLiteral);

    // The kind table: the flat rule first, then the name tags in order.
    struct Kind {
        const char* url;
        int w, h;
        bool player;
        const char* kind;
    };
    // The flat rule spares names with a kind tag: 1920 by 1080 reads as flat video for VID_1.mp4,
    // but as split screen with _ssv_, and the upright 1080 by 1920 with _qtv_ as quick edit. The
    // same 2:1 photo gets another kind in the player mode than outside it.
    const Kind kinds[] = {
        {"/m/VID_1_tlv_.mp4", 3840, 1920, false, "TimelapseInfo"},
        {"/m/VID_1_ssv_.mp4", 1920, 1080, false, "SplitScreenInfo"},
        {"/m/VID_1.mp4", 1920, 1080, false, "FlatVideoInfo"},
        {"/m/IMG_1.jpg", 3840, 1920, true, "panoJpgInfo"},
        {"/m/IMG_1.jpg", 3840, 1920, false, "panoVideoInfo"},
        {"/m/IMG_1_btp_np_.jpg", 3840, 1920, false, "连续拍照"},
        {"/m/VID_1_qtv_.mp4", 1080, 1920, false, "QuickEditInfo"},
    };
    for (const Kind& k : kinds) {
        StitchVideo::StitchInfo media;
        media.url = k.url;
        media.width = k.w;
        media.height = k.h;
        // fileKindTag reads the player mode from the global rather than from the media, so it is
        // set for each row and cleared after the loop.
        gPlayerMode = k.player;
        EXPECT_EQ(fileKindTag(media), k.kind) << k.url;
    }
    gPlayerMode = false;
    // The argument is in megabytes: 1536 / 1024 = 1.5, shown in gigabytes. Zero stays in
    // megabytes.
    EXPECT_EQ(folderSizeText(1536.0f), "1.50GB");
    EXPECT_EQ(folderSizeText(0.0f), "0.00MB");
}

TEST_F(EditorPanelsWindow, RotationWheelTurnsOnlyTheSelectedWindow) {
    synthcam::SynthCamera camera;
    ASSERT_TRUE(camera.init("", 0));
    StitchVideo::StitchInfo media;
    // The record is filled in by hand instead of probed, so this test depends neither on the
    // global media nor on the reading of the file's size.
    media.url = (mDir / "pano.jpg").string();
    media.workDir = media.url;
    media.width = 1024;
    media.height = 512;
    ExportView view(nullptr, media);
    ASSERT_GE(view.mPanoViews.size(), 3u);
    // Four windows side by side, so that each can be selected.
    KeyFrame& split = gKeyFrameManager.mKeyFrames.emplace_back();
    // The split frame's first parameter is the number of windows. It has to be in the manager
    // before arrangeWindows runs, which lays the views out from it; the check that the third view
    // is visible confirms that it was found.
    split.type = KEYFRAME_SPLIT_SCREEN;
    split.wid = -1;
    split.t1 = 10000000;
    split.params[0] = 4;
    view.arrangeWindows();
    ASSERT_TRUE(view.mPanoViews[2]->mVisible);
    // The link keeps a callback that refers to the local view, so it is cleared at the end of the
    // test, before the view is destroyed.
    linkPanelsToViews([&view] { return &view; }, nullptr, [] { return 1; });
    const auto roll = [&view](size_t i) { return view.mPanoViews[i]->mCamera.getProperty(PANO_CAMERA_ROLL); };

    // None selected: the first window turns. A roll of 7 opens at v = -3.
    view.mPanoViews[0]->mCamera.setProperty(PANO_CAMERA_ROLL, 7);
    {
        // The wheel counts half degrees of roll with the sign turned: -7 / 2 = -3.5 is cut to -3,
        // the label shows 2 * -3 = -6 and the camera gets 6. Merely opening the panel thus moves
        // an odd roll to the even value nearer to zero.
        RotationZPanel panel(mRoot.get());
        EXPECT_EQ(panel.mLayout.degreesLabel->mSourceText, "-6°");
        EXPECT_FLOAT_EQ(roll(0), 6);
        EXPECT_TRUE(panel.mLayout.resetButton->mChecked);
        const cv::Mat shot = this->shot("rotation_panel");
        ASSERT_FALSE(shot.empty());
        // The label reads "-6°": light text pixels in the label's rectangle.
        const UIRect& r = panel.mLayout.degreesLabel->mRect;
        cv::Mat gray;
        cv::cvtColor(shot(cv::Rect(int(r.x0), kH - int(r.y1), int(r.x1 - r.x0), int(r.y1 - r.y0))), gray,
                     cv::COLOR_BGR2GRAY);
        EXPECT_GT(cv::countNonZero(gray > 150), 10);
    }
    // Selects the third window alone, before the second panel is built, so that the panel opens on
    // that window's roll of 0 rather than on the first window's 6.
    for (size_t i = 0; i < view.mPanoViews.size(); ++i) view.mPanoViews[i]->setSelected(i == 2);
    RotationZPanel panel(mRoot.get());
    struct Step {
        float v;
        const char* label;
        float roll;
        bool checked;
    };
    // The label is 2v and the roll -2v, so 45 gives "90°" and -90. The wheel ends at 180 either
    // way: 400 is held to 180 and gives 360, not 800. The reset button is checked for every value
    // but 0.
    for (const Step s : {Step{45, "90°", -90, true},
                         {180, "360°", -360, true},
                         {-180, "-360°", 360, true},
                         {400, "360°", -360, true},
                         {0, "0°", 0, false},
                         {-1, "-2°", 2, true}}) {
        panel.onWheelValue(s.v);
        EXPECT_EQ(panel.mLayout.degreesLabel->mSourceText, s.label) << s.v;
        EXPECT_FLOAT_EQ(roll(2), s.roll) << s.v;
        // The target roll has to be written together with the current one; if the two differed,
        // the camera would hold two answers to how far it is turned.
        EXPECT_FLOAT_EQ(view.mPanoViews[2]->mCamera.getProperty(PANO_CAMERA_TARGET_ROLL), s.roll) << s.v;
        EXPECT_EQ(panel.mLayout.resetButton->mChecked, s.checked) << s.v;
    }
    EXPECT_FLOAT_EQ(roll(0), 6) << "the unselected first window keeps its roll";
    EXPECT_FLOAT_EQ(roll(1), 0);
    EXPECT_FLOAT_EQ(roll(3), 0);
    // Turns the window well away from level first, so that the zero read after the click comes
    // from the reset.
    panel.onWheelValue(45);
    panel.mLayout.resetButton->onClick(1);
    EXPECT_EQ(panel.mLayout.degreesLabel->mSourceText, "0°");
    EXPECT_FLOAT_EQ(roll(2), 0);
    EXPECT_FALSE(panel.mLayout.resetButton->mChecked);

    // Rolls read back: beyond a turn they wrap, a non-number reads as level.
    struct Back {
        float roll;
        int v;
    };
    // The value is cut towards zero on both sides: 7 gives -3 and -7 gives 3. Whole turns go
    // first, so 720 gives 0, and -362 becomes -2 and then 1. 359 lies within a turn and gives
    // -179.5, cut to -179.
    for (const Back b : {Back{7, -3}, {-7, 3}, {720, 0}, {-362, 1}, {NAN, 0}, {INFINITY, 0}, {359, -179}})
        EXPECT_EQ(RotationZPanel::wheelValueOfRoll(b.roll), b.v) << b.roll;
    linkPanelsToViews(nullptr, nullptr, nullptr);
}

TEST_F(EditorPanelsWindow, MoreInformationMirrorWritesThePreferenceAndTurnsTheView) {
    openMedia(mDir / "pano.jpg");
    ExportView view(mRoot.get(), gStitchInfo);
    view.setRect(UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0));
    // A stitched picture whose red grows from left to right.
    view.mStitchedFrame.begin(512, 256);
    // glClear respects the scissor box, so each pass fills one strip: 16 strips of 32 pixels make
    // up the 512. Without the test, each clear would repaint the whole picture and just the last
    // colour would remain. It is switched off again before the window is drawn, or the drawing
    // would be clipped to the last strip.
    glEnable(GL_SCISSOR_TEST);
    for (int i = 0; i < 16; ++i) {
        glScissor(i * 32, 0, 32, 256);
        glClearColor(float(i) / 15.0f, 0.2f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    linkPanelsToViews([&view] { return &view; }, nullptr, [] { return 1; });
    // Red at the left of the (portrait) view less red at its right.
    const auto slope = [](const cv::Mat& shot) {
        // The two patches lie 60 to 120 pixels from the centre on either side, so mirroring swaps
        // one for the other. OpenCV stores blue first, which makes channel 2 the red one.
        cv::Scalar left = cv::mean(shot(cv::Rect(kW / 2 - 120, 100, 60, 280)));
        cv::Scalar right = cv::mean(shot(cv::Rect(kW / 2 + 60, 100, 60, 280)));
        return left[2] - right[2];
    };
    // Taken before the panel exists, since its white box would cover the middle of the view, where
    // the patches lie. For the same reason the panel is hidden again before the second picture.
    const double before = slope(this->shot("view_before_mirror"));

    MoreInfoPanel panel(mRoot.get());
    EXPECT_TRUE(panel.mLayout.imageSetting->mVisible);
    EXPECT_FALSE(panel.mLayout.lensProtected->mVisible) << "a stitched photo has no lens guards";
    EXPECT_TRUE(panel.mLayout.distortionCorrection->mVisible) << "a 2:1 photo";
    EXPECT_TRUE(MoreInfoPanel::rowButton(panel.mLayout.distortionCorrection)->mChecked) << "default on";
    EXPECT_FALSE(panel.mLayout.mirrorImageButton->mChecked) << "default off";
    EXPECT_EQ(panel.mLayout.simpleFileInfo->mSourceText, "1024*512•" + gStitchInfo.getFileSizeText());
    const cv::Mat more = this->shot("more_info_panel");
    ASSERT_FALSE(more.empty());
    const UIRect& box = panel.mLayout.mirrorImageButton->mRect;
    EXPECT_GT(box.x1, box.x0);
    EXPECT_TRUE(orvex::test::nearColour(more.at<cv::Vec3b>(kH / 2, kW / 2 - 190), 255, 255, 255, 3))
        << "white box";
    panel.mLayout.mirrorImageButton->onClick(1);
    EXPECT_EQ(gMediaPreferences.getString("mirrorImage", ""), "1");
    // Reads the file back from disk right after the click, with no saving call in between: the
    // change must be written at once, as key and value with a bar between them.
    EXPECT_NE(orvex::test::readFile(gMediaPreferences.path()).find("mirrorImage|1"), std::string::npos);
    panel.setVisible(false);
    const double after = slope(this->shot("view_after_mirror"));
    EXPECT_GT(std::fabs(before), 20) << before;
    // A negative product means that the two slopes have opposite signs: -80 and 80 give -6400. The
    // check before it matters, because a nearly flat picture could change sign through noise.
    EXPECT_LT(before * after, 0) << "the mirrored view runs the other way: " << before << " then " << after;
    EXPECT_TRUE(panel.onKeyDown(SDL_Scancode(270)));
    EXPECT_FALSE(panel.onKeyDown(SDL_SCANCODE_A));
    linkPanelsToViews(nullptr, nullptr, nullptr);
    // The view lives on the stack but hangs under the root. It is detached here so that the root
    // does not draw it together with the panels built next.
    view.setParent(nullptr);

    // Which image settings each kind offers (the player mode hides them all).
    struct Settings {
        fs::path media;
        bool lens, distortion;
    };
    for (const Settings& c : {Settings{mDir / "rec", true, true},
                              {mDir / "VID_pano.mp4", false, false},
                              {mDir / "plain.jpg", false, false},
                              {mDir / "pano.jpg", false, true}}) {
        // The panel decides which settings to show when it is built, so each medium gets a new
        // one. The mirror is offered for all four kinds, while the lens guards need the recording
        // with its two lens files.
        openMedia(c.media);
        MoreInfoPanel more(mRoot.get());
        EXPECT_EQ(more.mLayout.lensProtected->mVisible, c.lens) << c.media;
        EXPECT_EQ(more.mLayout.distortionCorrection->mVisible, c.distortion) << c.media;
        EXPECT_TRUE(more.mLayout.mirrorImageButton->isVisibleInTree()) << c.media;
    }
    gPlayerMode = true;
    MoreInfoPanel player(mRoot.get());
    EXPECT_FALSE(player.mLayout.imageSetting->mVisible);
    EXPECT_FALSE(player.mLayout.deleteButton->mVisible);
    gPlayerMode = false;
}

TEST_F(EditorPanelsWindow, SettingsRowsReadAndWriteTheirPreferences) {
    gAppPreferences.init("");
    // The stored values are taken out first, because the expectations below are the defaults:
    // following the system, and both hardware switches on. They are removed again at the end.
    gAppPreferences.remove("language");
    gAppPreferences.remove("gpu_decode");
    gAppPreferences.remove("gpu_encode");
    // The page that was open last is kept in this global rather than in the panel, which is how a
    // new panel can open on it. Zero is the language page.
    gSettingPanelIndex = 0;
    auto panel = std::make_unique<SettingPanel>(mRoot.get());
    ASSERT_NE(panel->mLanguagePanel, nullptr) << "the first panel opens on the language page";
    // Points into the language page, which is destroyed when another item is chosen; it must not
    // be used after that.
    ButtonGroup* languages = panel->mLanguagePanel->mLayout.languageItems;
    EXPECT_EQ(languages->getCheckIndex(), 0);
    this->shot("settings_language");

    // English: stored, applied and announced; every label looks its tag up again.
    TextLabel* item = panel->mLayout.settingItems->mItems[1]->findChildTextLabel();
    const int widthInEnglish = item->mTextureWidth;
    const std::string chinese = TextLabel::displayText("HardwareAcceleration");
    // The second argument makes the group report the change as a click would; the stored code
    // below depends on it.
    languages->setCheckIndex(1, true);  // 简体中文
    EXPECT_EQ(gAppPreferences.getString("language", "?"), "zh-CN");
    SDL_PumpEvents();
    SDL_Event e;
    bool announced = false;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        // No main loop runs here, so the announcement is taken off the queue and handed to the
        // widget tree by hand. Without that the labels would keep their old textures although the
        // language has changed.
        if (e.type == ON_LANGUAGE_CHANGED) {
            announced = true;
            mRoot->dispatchSDLMessage(e);
        }
    }
    EXPECT_TRUE(announced);
    const cv::Mat zh = this->shot("settings_language_zh");
    EXPECT_EQ(TextLabel::displayText("HardwareAcceleration"),
              std::string(getLocalizedText("HardwareAcceleration")));
    EXPECT_NE(TextLabel::displayText("HardwareAcceleration"), "Hardware Acceleration");
    // The source text stays the tag in every language; only the rendered texture changes. That is
    // what lets a label be rendered again after another switch.
    EXPECT_EQ(item->mSourceText, "HardwareAcceleration");
    EXPECT_NE(item->mTextureWidth, widthInEnglish) << "the label was rendered again in Chinese";
    languages->setCheckIndex(3, true);
    EXPECT_EQ(gAppPreferences.getString("language", "?"), "en");
    SDL_Event changed{};
    changed.type = ON_LANGUAGE_CHANGED;
    mRoot->dispatchSDLMessage(changed);
    // The switch to English queued its own announcement, but the tree has already had the one
    // built by hand. The queued one is dropped, so that it cannot be mistaken for a later change.
    takeEvents(0);
    EXPECT_EQ(TextLabel::displayText("HardwareAcceleration"), "Hardware Acceleration");
    EXPECT_EQ(item->mTextureWidth, widthInEnglish);
    // Follow System stores the empty code.
    languages->setCheckIndex(0, true);
    std::map<std::string, std::string> stored;
    gAppPreferences.readAll(stored);
    EXPECT_EQ(stored.count("language"), 0u) << "an empty value reads back as absent";
    // Leaves English stored; the panel built after the restart is expected to show index 3 because
    // of this line.
    languages->setCheckIndex(3, true);
    takeEvents(0);

    // The watermark and about items build their pages in the same pane, one page at a time.
    panel->mLayout.settingItems->setCheckIndex(2, true);
    ASSERT_NE(panel->mWatermarkPanel, nullptr);
    EXPECT_EQ(panel->mLanguagePanel, nullptr);
    EXPECT_FALSE(this->shot("settings_watermark").empty());
    panel->mLayout.settingItems->setCheckIndex(3, true);
    ASSERT_NE(panel->mAboutPanel, nullptr);
    EXPECT_EQ(panel->mWatermarkPanel, nullptr);
    EXPECT_FALSE(this->shot("settings_about").empty());

    // Hardware page: both on by default; toggling the decoder twice brings no notice, once does.
    panel->mLayout.settingItems->setCheckIndex(1, true);
    ASSERT_NE(panel->mGpuAccePanel, nullptr);
    EXPECT_EQ(panel->mLanguagePanel, nullptr);
    // Valid until another item is chosen. After the return to this page the test asks the panel
    // for it again, since it is then a new object.
    GpuAccePanel* gpu = panel->mGpuAccePanel.get();
    EXPECT_TRUE(gpu->mLayout.decodeItem->mChecked && gpu->mLayout.encodeItem->mChecked);
    const cv::Mat hardware = this->shot("settings_hardware");
    ASSERT_FALSE(hardware.empty());
    // The right pane's grey (0.125) beside the page, the box's grey (0.15) in the item column.
    const UIRect& pane = panel->mLayout.rightBackground->mRect;
    EXPECT_TRUE(orvex::test::nearColour(hardware.at<cv::Vec3b>(kH - int(pane.y0) - 20, int(pane.x0) + 20), 32,
                                        32, 32, 3));
    gpu->mLayout.decodeItem->onClick(1);
    EXPECT_EQ(gAppPreferences.getString("gpu_decode", "?"), "0");
    gpu->mLayout.decodeItem->onClick(1);
    EXPECT_EQ(gAppPreferences.getString("gpu_decode", "?"), "1");
    gpu->mLayout.encodeItem->onClick(1);
    EXPECT_EQ(gAppPreferences.getString("gpu_encode", "?"), "0");
    // Leaving the page is where the decoder's value is compared with the one it had on entry: on,
    // off, on is no change. The encoder does differ, and still no dialog may appear.
    panel->mLayout.settingItems->setCheckIndex(2, true);
    EXPECT_TRUE(mRecorded.dialogs.empty()) << "the decoder is as it was; the encoder alone needs no restart";
    panel->mLayout.settingItems->setCheckIndex(1, true);
    // The rebuilt page starts from decoder on, so this one click leaves a real difference, and
    // closing the panel brings exactly one notice.
    panel->mGpuAccePanel->mLayout.decodeItem->onClick(1);
    EXPECT_FALSE(panel->mGpuAccePanel->mLayout.encodeItem->mChecked) << "read back";
    panel->close();
    EXPECT_EQ(mRecorded.dialogs, std::vector<std::string>{"RestartTip"});
    EXPECT_FALSE(panel->mVisible);

    // The values survive a restart: a new preference object on the same file and a new panel,
    // which opens on the item chosen last.
    gAppPreferences.init("");
    // The new panel is built before the old one is released, so for a moment both hang under the
    // root. It opens on the hardware page because the global still holds index 1.
    panel = std::make_unique<SettingPanel>(mRoot.get());
    ASSERT_NE(panel->mGpuAccePanel, nullptr);
    EXPECT_FALSE(panel->mGpuAccePanel->mLayout.decodeItem->mChecked);
    EXPECT_FALSE(panel->mGpuAccePanel->mLayout.encodeItem->mChecked);
    panel->mLayout.settingItems->setCheckIndex(0, true);
    EXPECT_EQ(panel->mLanguagePanel->mLayout.languageItems->getCheckIndex(), 3);
    gAppPreferences.setString("language", "de");
    // The detour over the hardware page destroys the language page, so that it is built anew and
    // reads the changed code. A code outside the list falls back to index 0 instead of leaving
    // nothing checked.
    panel->mLayout.settingItems->setCheckIndex(1, true);
    panel->mLayout.settingItems->setCheckIndex(0, true);
    EXPECT_EQ(panel->mLanguagePanel->mLayout.languageItems->getCheckIndex(), 0) << "unknown code";

    // The red point follows the update check; a click inside the box keeps the panel.
    SDL_Event update{};
    // Given to the panel directly, without the queue. The code alone decides: 1 shows the point
    // and 0 hides it again, so the mark does not stick after a later check finds nothing.
    update.type = ON_UPDATE_CHECKED;
    update.user.code = 1;
    panel->onSDLMessage(update);
    EXPECT_TRUE(panel->mLayout.updateRedPoint->mVisible);
    update.user.code = 0;
    panel->onSDLMessage(update);
    EXPECT_FALSE(panel->mLayout.updateRedPoint->mVisible);
    gAppPreferences.remove("gpu_decode");
    gAppPreferences.remove("gpu_encode");
    gAppPreferences.remove("language");
    // Removing the stored value does not change the language in use, which is a global, so it is
    // set back explicitly for the tests that follow.
    setLanguage("en");
}

}  // namespace
