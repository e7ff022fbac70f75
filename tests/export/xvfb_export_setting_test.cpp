// The export dialogs in an X window over a stand-in player: the records they hand to the player
// for the choices a user clicks, the choices kept per media and per mode in the media's
// preferences (only while the parameter list is shown), closing and the back key, and
// screenshots of the video dialog collapsed and expanded, the photo dialog and the
// photo-to-video dialog, also in Chinese and with a long option text, checked by pixel samples
// and by the card holding every widget of the dialog.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "base/DeviceInfo.h"
#include "base/HostCode.h"
#include "base/LocalizationTable.h"
#include "base/PreferencesUtil.h"
#include "export/ExportDialogHost.h"
#include "export/ExportSettingJpgToMp4.h"
#include "export/ExportSettingPanoJpg.h"
#include "export/ExportSettingPanoMp4.h"
#include "tests/ui/UiWindowScreen.h"
#include "timeline/KeptRanges.h"
#include "timeline/KeyFrameType.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ColorLabel.h"
#include "ui/HorizontalLayout.h"
#include "ui/ImageLabel.h"
#include "ui/InputBase.h"
#include "ui/InputDispatch.h"
#include "ui/ScrollBarVertical.h"
#include "ui/TextLabel.h"
#include "ui/VerticalLayout.h"

using namespace Editor;

namespace {

// The player side: the media, the mode and the view aspect it reports, and what it was asked.
class StandInPlayer : public ExportDialogHost {
public:
    // The reference points at this object's own field, so a test fills in the media before it
    // opens a dialog, and the player has to live at least as long as the dialog that was given it.
    const StitchVideo::StitchInfo& exportSource() override { return media; }
    int editorMode() override { return mode; }
    float getViewAspect() override { return aspect; }
    // Only the time is noted, nothing is drawn. Keeping a list rather than the last value lets a
    // test tell one request from several, and none from a request for time 0.
    void updateViews(int64_t timeUs) override { views.push_back(timeUs); }
    // Both flags are checked on each export, so a test that never looks at them still fails if a
    // dialog passes others. The record is copied into the list, which keeps it as it was at the
    // moment of the call.
    bool openExportingDialog(StitchVideo::ExportInfo& info, int showPanel, bool useGivenSettings) override {
        EXPECT_EQ(showPanel, 1);
        EXPECT_TRUE(useGivenSettings);
        exports.push_back(info);
        return true;
    }

    StitchVideo::StitchInfo media;
    int mode = KEYFRAME_CUT_VIDEO;
    float aspect = 16.0f / 9.0f;
    std::vector<int64_t> views;
    std::vector<StitchVideo::ExportInfo> exports;
};

// Unstitched camera media (a recording folder) with lens frames `height` high at `fps`.
StitchVideo::StitchInfo cameraMedia(int height, float fps) {
    StitchVideo::StitchInfo m;
    m.url = "/media/VID_0001";
    // Width equals height because one lens frame is square. The panorama is twice as wide as it is
    // high, so a lens height of 2880 leads to the 5760x2880 expected in the cases.
    m.width = height;
    m.height = height;
    m.fps = fps;
    m.codecName = "h265";
    // The expected rates for camera media do not follow from this number: 5760x2880 at 30 fps
    // gives 82'944'000, and H.264 goes above the source rate to 132'710'400.
    m.bitrate = 120'000'000;
    return m;
}

// This is global because recordHost is a free function and has no fixture to write to. SetUp
// empties it, and a test clears it again between steps it wants to judge separately.
std::vector<std::pair<int, std::string>> gHostCalls;
void recordHost(int code, float value, const char*, int) {
    // The value is cut to a whole number and kept as text, so 0.0f becomes "0" and whole call
    // sequences can be compared exactly. The text and the last argument are not recorded.
    gHostCalls.emplace_back(code, std::to_string(int(value)));
}

// A click on option `index` of a toggle, as the pointer gives it.
void choose(SettingToggle* toggle, int index) {
    // A fatal assertion in a helper leaves only the helper. The calling test goes on with the
    // choice unmade, so later failures in it may only be a consequence of this one.
    ASSERT_NE(toggle, nullptr);
    ASSERT_LT(index, int(toggle->mLayout.settings->mItems.size()));
    toggle->mLayout.settings->mItems[size_t(index)]->onClick(1);
}

// This reads the text as it was set on the label, before TextLabel::displayText translates it, so
// expectations stay the same in whatever language is set.
std::string caption(SettingToggle* toggle, int index) {
    return toggle->mLayout.settings->mItems[size_t(index)]->findChildTextLabel()->mSourceText;
}

// Options are listed whether or not they are visible. A hidden option still appears here, which is
// why the tests check mVisible separately for the panorama option.
std::vector<std::string> captions(SettingToggle* toggle) {
    std::vector<std::string> out;
    for (size_t i = 0; i < toggle->mLayout.settings->mItems.size(); ++i)
        out.push_back(caption(toggle, int(i)));
    return out;
}

// The whole store is returned, so comparing it with an expected map also catches a key that should
// not have been written. The map sorts the keys, so the order of writing does not matter.
std::map<std::string, std::string> storedChoices() {
    std::map<std::string, std::string> all;
    gMediaPreferences.readAll(all);
    return all;
}

// The fixture owns one dialog at a time over a real window. It resets the process-wide state that
// the dialogs read (language, device form, kept ranges, preferences), because that state outlives
// a single test.
class ExportSettingScreen : public orvex::test::UiWindowScreen {
protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 720;
    ExportSettingScreen() : UiWindowScreen("export dialogs", kWidth, kHeight) {}
    void SetUp() override {
        UiWindowScreen::SetUp();
        // If the base could not set up the window, there is nothing to attach the picture and the
        // dialogs to, so the rest is left out.
        if (HasFatalFailure()) return;
        setLanguage("en");
        gMediaPreferences.init("export_dialog_media");
        std::map<std::string, std::string> all;
        // Choices left in the file by an earlier run would change the defaults that the tests
        // expect. The keys are read into a separate map first, so removing them does not disturb
        // the loop.
        gMediaPreferences.readAll(all);
        for (const auto& [key, value] : all) gMediaPreferences.remove(key);
        // The kept range starts at 500'000, not at 0, so a test can tell "first kept frame" from
        // "start of the media" when a flat export calls updateViews.
        keptRanges.store({{500'000, 2'500'000}});
        // An orange player picture under the dialog, so the blurred backdrop shows in the shots.
        mPlayer = std::make_unique<ColorLabel>(mRoot.get(), UIRect(0, 1, 0, 1), UIRect(),
                                               std::vector<float>{1, 0.55f, 0, 1});
        gHostCalls.clear();
    }
    void TearDown() override {
        // The callback goes first, so nothing the dialog does while it is destroyed is recorded.
        // The dialog and the picture then go before the base's teardown, since both were built
        // under mRoot.
        hostCallback = nullptr;
        mDialog.reset();
        mPlayer.reset();
        keptRanges.store({{0, 1}});
        setLanguage("en");
        mDevice.form = FORM_DESKTOP;
        UiWindowScreen::TearDown();
    }
    // The new dialog is built before the assignment destroys the old one. After that, pointers and
    // layout references taken from the earlier dialog dangle, so a test must use the returned
    // pointer. The prefix begins the preference keys, as in "normal_export_mode".
    ExportSettingPanoMp4* openVideo(const std::string& prefix = "normal") {
        mDialog = std::make_unique<ExportSettingPanoMp4>(mRoot.get(), &mHost, prefix);
        return static_cast<ExportSettingPanoMp4*>(mDialog.get());
    }
    // This works on whichever dialog is open, so the video, photo and photo-to-video tests all
    // confirm the same way, through the button's own click handler.
    void confirm() { mDialog->mLayout.exportButton->onClick(1); }
    // Every visible widget of the card lies within the card (one pixel of rounding allowed).
    void expectInsideCard(UIBase* widget, const UIRect& card, const std::string& path) {
        // A hidden widget ends the walk for its whole subtree, so options that are switched off
        // may lie anywhere.
        if (!widget->mVisible) return;
        const UIRect& r = widget->mRect;
        // Only the left and right edges are compared, because the option list scrolls vertically
        // and its rows may lie above or below the card. The path names the chain of classes down
        // to the widget that sticks out.
        EXPECT_TRUE(r.x0 >= card.x0 - 1 && r.x1 <= card.x1 + 1) << path << " x " << r.x0 << ".." << r.x1;
        for (UIBase* child : widget->mChildren)
            expectInsideCard(child, card, path + "/" + child->className());
    }
    void expectCardHoldsEverything() {
        UIBase* card = mDialog->mLayout.backgroud;
        for (UIBase* child : card->mChildren) expectInsideCard(child, card->mRect, child->className());
        // And the card stands inside the window.
        EXPECT_GE(card->mRect.y0, 0);
        EXPECT_LE(card->mRect.y1, kHeight);
    }
    // Pixel samples of a shot: the white card with dark text in its title bar, the blurred
    // orange player beside it.
    void expectCardShot(const cv::Mat& image) {
        // Sampling an empty image would read outside its memory, so this has to be fatal.
        ASSERT_FALSE(image.empty());
        const UIRect& card = mDialog->mLayout.backgroud->mRect;
        const int cx = int((card.x0 + card.x1) / 2);
        // Widget coordinates grow upwards and image rows grow downwards. With a window 720 high, a
        // card whose upper edge y1 is 700 starts at image row 20.
        const int top = kHeight - int(card.y1);  // image rows run downwards
        // The sample lies 150 pixels left of the middle, outside the 120-pixel-wide strip searched
        // for title text below, so it should meet plain card.
        EXPECT_TRUE(orvex::test::nearColour(image.at<cv::Vec3b>(top + 6, cx - 150), 255, 255, 255, 3));
        // The player's green of 0.55 is about 140 of 255, which gives 255, 140, 0. The tolerance
        // is 30 here, against 3 for the white card, since the backdrop is blurred.
        EXPECT_TRUE(orvex::test::nearColour(image.at<cv::Vec3b>(kHeight / 2, 20), 255, 140, 0, 30));
        // Nothing of the card spills below it: the strip under it is the blurred player.
        const int bottom = kHeight - int(card.y0);
        int spilled = 0;
        // The strip begins four rows down to stay clear of the card's edge, and the minimum keeps
        // it within the image. If the card reaches the window's lower edge, the strip is empty and
        // the count stays 0.
        for (int y = bottom + 4; y < std::min(bottom + 40, kHeight); ++y)
            for (int x = int(card.x0); x < int(card.x1); ++x)
                spilled += !orvex::test::nearColour(image.at<cv::Vec3b>(y, x), 255, 140, 0, 30);
        EXPECT_EQ(spilled, 0);
        // The title's text: dark pixels in the title bar's middle.
        int dark = 0;
        // The area is 80 rows by 120 columns, 9600 pixels. A few dark ones could come from an
        // edge, so more than 40 are required before it counts as text.
        for (int y = top; y < top + 80; ++y)
            for (int x = cx - 60; x < cx + 60; ++x) dark += image.at<cv::Vec3b>(y, x)[0] < 90;
        EXPECT_GT(dark, 40);
    }

    // Members are destroyed in reverse order, so the player declared here outlives the dialog that
    // holds a pointer to it.
    StandInPlayer mHost;
    std::unique_ptr<ColorLabel> mPlayer;
    std::unique_ptr<ExportSettingBase> mDialog;
};

}  // namespace

TEST_F(ExportSettingScreen, TheVideoDialogsRecordFollowsTheChoices) {
    struct Case {
        const char* name;
        StitchVideo::StitchInfo media;
        int form;
        float aspect;
        int mode;                       // 0 flat, 1 panorama
        // These are positions in the toggles, and what a position means depends on the mode:
        // resolution 1 is 5.7K for a panorama but 2.7K for a flat export of the same media.
        int res, fps, bitrate, encode;  // option indices clicked
        int width, height;
        float outFps;
        int32_t rate;
        const char* codec;
        bool pano;
    };
    // This is a finished 16:9 file. The case clicks panorama, the lowest bitrate and H.264, and
    // still expects 1920x1080, 29.97 fps and the file's own 20'000'000.
    StitchVideo::StitchInfo single;
    single.url = "/media/clip.mp4";
    single.width = 1920;
    single.height = 1080;
    single.fps = 29.97f;
    single.bitrate = 20'000'000;
    single.codecName = "h264";
    const StitchVideo::StitchInfo lens2880 = cameraMedia(2880, 30);
    // For camera media the high rate is width x height x fps / 6: 5760 x 2880 x 30 / 6 =
    // 82'944'000. Medium takes 0.75 of it and H.264 multiplies by 1.6. The wide 60 fps case at
    // high is the exception: 6480 x 2160 x 60 / 6 = 139'968'000, of which 0.85 is expected,
    // 118'972'800.
    const Case cases[] = {
        {"5.7K panorama H.265", lens2880, FORM_DESKTOP, 2, 1, 1, 0, 2, 0, 5760, 2880, 30, 82'944'000, "h265",
         true},
        {"5.7K panorama H.264", lens2880, FORM_DESKTOP, 2, 1, 1, 0, 2, 1, 5760, 2880, 30, 132'710'400, "h264",
         true},
        {"4K panorama medium", lens2880, FORM_DESKTOP, 2, 1, 0, 0, 1, 0, 3840, 1920, 30, 27'648'000, "h265",
         true},
        {"iOS wide flat 60 fps high", lens2880, FORM_IOS, 3, 0, 2, 1, 2, 0, 6480, 2160, 60, 118'972'800,
         "h265", false},
        {"iOS wide flat 60 fps medium", lens2880, FORM_IOS, 3, 0, 2, 1, 1, 0, 6480, 2160, 60, 104'976'000,
         "h265", false},
        {"iOS wide flat 30 fps high", lens2880, FORM_IOS, 3, 0, 2, 0, 2, 0, 6480, 2160, 30, 69'984'000,
         "h265", false},
        {"4:3 flat 4K", lens2880, FORM_DESKTOP, 1.3333334f, 0, 2, 0, 2, 0, 3840, 2880, 30, 55'296'000, "h265",
         false},
        {"16:9 flat 1080P", lens2880, FORM_DESKTOP, 1.7777778f, 0, 0, 0, 2, 0, 1920, 1080, 30, 10'368'000,
         "h265", false},
        // A single 16:9 file keeps its own parameters and is flat, whatever is chosen.
        {"single file", single, FORM_DESKTOP, 1.7777778f, 1, 0, 0, 0, 1, 1920, 1080, 29.97f, 20'000'000,
         "h264", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Form, media and aspect are set before the dialog is opened, so that it is built for this
        // case and not for the previous one.
        mDevice.form = c.form;
        mHost.media = c.media;
        mHost.aspect = c.aspect;
        mHost.views.clear();
        mHost.exports.clear();
        ExportSettingPanoMp4* dialog = openVideo();
        auto& l = dialog->mLayout;
        // With the list shown the choices are stored, so each case opens with those of the one
        // before. Clicking all five toggles makes the case independent of them.
        dialog->expand();
        // The mode has to come first, because changing it swaps the resolution and frame rate
        // options and brings back that mode's own choices.
        choose(l.modeToggle, c.mode);
        choose(l.exportRes, c.res);
        choose(l.exportFps, c.fps);
        choose(l.exportBitrate, c.bitrate);
        choose(l.exportEncode, c.encode);
        confirm();
        // This is fatal because the next line takes the first record. The size of exactly one also
        // shows that a single click exports once.
        ASSERT_EQ(mHost.exports.size(), 1u);
        const StitchVideo::ExportInfo& e = mHost.exports[0];
        EXPECT_EQ(e.width, c.width);
        EXPECT_EQ(e.height, c.height);
        EXPECT_FLOAT_EQ(e.fps, c.outFps);
        EXPECT_EQ(e.bitrate, c.rate);
        EXPECT_EQ(e.codec, c.codec);
        EXPECT_EQ(e.isPano, c.pano);
        EXPECT_TRUE(e.outputPath.empty());
        EXPECT_TRUE(e.hasAudio);
        EXPECT_FALSE(e.isSofterEncoder);
        // A flat export starts the views at the first kept frame.
        EXPECT_EQ(mHost.views, c.mode == 0 ? std::vector<int64_t>{500'000} : std::vector<int64_t>{});
        // Confirming hides the dialog but does not destroy it. The object stays in mDialog until
        // the next one replaces it.
        EXPECT_FALSE(dialog->mVisible);
    }
}

TEST_F(ExportSettingScreen, TheVideoDialogOffersWhatTheMediaHolds) {
    // At 50 fps the only flat option is 60fps, while the same lens size at 30 fps offers both
    // 30fps and 60fps.
    mHost.media = cameraMedia(2880, 50);
    ExportSettingPanoMp4* dialog = openVideo();
    auto& l = dialog->mLayout;
    choose(l.modeToggle, 0);
    EXPECT_EQ(captions(l.exportFps), std::vector<std::string>{"60fps"});
    EXPECT_EQ(captions(l.exportRes), (std::vector<std::string>{"1080P", "2.7K", "4K"}));
    mHost.media = cameraMedia(2880, 30);
    // Opening again destroys the dialog that l refers to, so the checks from here on go through
    // the returned pointer.
    dialog = openVideo();
    EXPECT_EQ(captions(dialog->mLayout.exportFps), (std::vector<std::string>{"30fps", "60fps"}));
    // A panorama allows only the 30fps of the media and has its own resolution list, so both lists
    // must be rebuilt when the mode changes.
    choose(dialog->mLayout.modeToggle, 1);
    EXPECT_EQ(captions(dialog->mLayout.exportFps), std::vector<std::string>{"30fps"});
    EXPECT_EQ(captions(dialog->mLayout.exportRes), (std::vector<std::string>{"4K", "5.7K"}));
    EXPECT_EQ(dialog->mLayout.modeToggleDesc->mSourceText, "ExportPanoVideoTip");
    // Panorama starts on the largest resolution.
    EXPECT_EQ(dialog->mLayout.exportRes->getCheckIndex(), 1);

    // The one-cut dialog never offers a panorama.
    mHost.mode = KEYFRAME_ONE_CUT;
    gMediaPreferences.setString("normal_export_mode", "1");
    dialog = openVideo("onecut");
    // The panorama option is hidden, not removed. It keeps position 1, so flat is still position 0
    // in this dialog as in the others.
    EXPECT_FALSE(dialog->mLayout.modeToggle->mLayout.settings->mItems[1]->mVisible);
    EXPECT_EQ(dialog->mLayout.modeToggle->getCheckIndex(), 0);
    confirm();
    ASSERT_EQ(mHost.exports.size(), 1u);
    EXPECT_FALSE(mHost.exports[0].isPano);

    // The codec's description follows the codec.
    mHost.mode = KEYFRAME_CUT_VIDEO;
    dialog = openVideo();
    dialog->expand();
    EXPECT_EQ(dialog->mLayout.title->mSourceText, "exportOption\xEE\x80\x81");
    // Codec 1 is chosen before codec 0, so each description has to replace the other and neither
    // can pass merely by being the text shown at opening.
    choose(dialog->mLayout.exportEncode, 1);
    EXPECT_EQ(dialog->mLayout.exportEncodeDesc->mSourceText, "better_compatibility_tip");
    choose(dialog->mLayout.exportEncode, 0);
    EXPECT_EQ(dialog->mLayout.exportEncodeDesc->mSourceText, "save_storage_tip");
}

// On the Android phone form the record says whether the model needs the software encoder, the
// tip says what that means and the media's preferences keep the answer.
TEST_F(ExportSettingScreen, OnAndroidTheModelDecidesTheSoftwareEncoder) {
    mDevice.form = FORM_ANDROID;
    mHost.media = cameraMedia(2880, 30);
    struct Case {
        const char* model;
        int res;  // panorama option: 0 "4K", 1 "5.7K"
        bool softer;
    };
    // The first two rows differ only in the resolution and the first and third only in the model,
    // so the answer must depend on both: Pixel 5 needs the software encoder at 5.7K but not at 4K.
    for (const Case& c : {Case{"Pixel 5", 1, true}, Case{"Pixel 5", 0, false}, Case{"SM-S9080", 1, false}}) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.res));
        mDevice.model = c.model;
        mHost.exports.clear();
        ExportSettingPanoMp4* dialog = openVideo();
        dialog->expand();
        choose(dialog->mLayout.modeToggle, 1);
        // Option 1 means 5.7K only in the panorama list, so the resolution is clicked after the
        // mode.
        choose(dialog->mLayout.exportRes, c.res);
        confirm();
        ASSERT_EQ(mHost.exports.size(), 1u);
        EXPECT_EQ(mHost.exports[0].isSofterEncoder, c.softer);
        EXPECT_EQ(dialog->mLayout.exportInfo->mSourceText,
                  c.softer ? "hdExportDeviceinfo" : "hdExportCompatibilityInfo");
        // The default is an empty text, which matches neither "1" nor "0", so a key that was never
        // written fails the check.
        EXPECT_EQ(gMediaPreferences.getString("normal_isSofterEncoder", ""), c.softer ? "1" : "0");
    }
    // TearDown puts back the device form but not the model, so the test clears that itself.
    mDevice.model.clear();
}

TEST_F(ExportSettingScreen, ChoicesAreKeptPerMediaAndModeOnlyWhileTheListIsShown) {
    mHost.media = cameraMedia(2880, 30);
    ExportSettingPanoMp4* dialog = openVideo();
    auto& l = dialog->mLayout;
    // Through the summary row alone nothing is stored.
    confirm();
    EXPECT_TRUE(storedChoices().empty());

    dialog = openVideo();
    dialog->expand();
    // The two modes get different choices on purpose: panorama takes resolution 0, bitrate 1 and
    // codec 1, flat takes resolution 2, frame rate 1 and bitrate 0. A mix-up between the modes
    // then shows in at least one toggle.
    choose(dialog->mLayout.modeToggle, 1);
    choose(dialog->mLayout.exportRes, 0);
    choose(dialog->mLayout.exportBitrate, 1);
    choose(dialog->mLayout.exportEncode, 1);
    choose(dialog->mLayout.modeToggle, 0);
    choose(dialog->mLayout.exportRes, 2);
    choose(dialog->mLayout.exportFps, 1);
    choose(dialog->mLayout.exportBitrate, 0);
    // Back to panorama: that mode's choices come back, not the flat ones.
    choose(dialog->mLayout.modeToggle, 1);
    EXPECT_EQ(dialog->mLayout.exportRes->getCheckIndex(), 0);
    EXPECT_EQ(dialog->mLayout.exportBitrate->getCheckIndex(), 1);
    EXPECT_EQ(dialog->mLayout.exportEncode->getCheckIndex(), 1);
    dialog->close();
    (void)l;

    // The digit at the end of a key is the mode, 0 flat and 1 panorama. The flat codec and the
    // panorama frame rate were never clicked, yet both are stored as "0", so a mode's choices are
    // kept as a whole.
    const std::map<std::string, std::string> expected = {
        {"normal_export_bitrate0", "0"},    {"normal_export_bitrate1", "1"},
        {"normal_export_encode0", "0"},     {"normal_export_encode1", "1"},
        {"normal_export_fps0", "1"},        {"normal_export_fps1", "0"},
        {"normal_export_mode", "1"},        {"normal_export_resolution0", "2"},
        {"normal_export_resolution1", "0"},
    };
    EXPECT_EQ(storedChoices(), expected);

    // The program starts again over the same media: the file is all that is left.
    gMediaPreferences.init("export_dialog_media");
    dialog = openVideo();
    EXPECT_EQ(dialog->mLayout.modeToggle->getCheckIndex(), 1);
    // The summary row must be filled from the restored choices even though the list is closed.
    EXPECT_EQ(dialog->mLayout.simpaleInfo->mSourceText, "Panorama | 4K \xEE\x80\x82");
    confirm();
    // The first record comes from the confirm at the start of the test, since the list of exports
    // is not cleared in between.
    ASSERT_EQ(mHost.exports.size(), 2u);
    EXPECT_EQ(mHost.exports[1].width, 3840);
    EXPECT_EQ(mHost.exports[1].codec, "h264");
    // This is 36'864'000 for 3840x1920 at 30 fps, times 0.75 for medium and 1.6 for H.264, which
    // makes 44'236'800. The restored bitrate and codec both have to reach the record to give it.
    EXPECT_EQ(mHost.exports[1].bitrate, int32_t(3840.0 * 1920 * 30 / 6 * 0.75 * 1.6));
    dialog = openVideo();
    choose(dialog->mLayout.modeToggle, 0);
    EXPECT_EQ(dialog->mLayout.exportRes->getCheckIndex(), 2);
    EXPECT_EQ(dialog->mLayout.exportFps->getCheckIndex(), 1);
    EXPECT_EQ(dialog->mLayout.exportBitrate->getCheckIndex(), 0);
    EXPECT_EQ(storedChoices(), expected);  // unchanged: the list stayed closed

    // Stored numbers out of range, negative ones included, take the nearest option.
    gMediaPreferences.setString("normal_export_mode", "-4");
    gMediaPreferences.setString("normal_export_resolution0", "99");
    gMediaPreferences.setString("normal_export_bitrate0", "-2");
    gMediaPreferences.setString("normal_export_fps0", "x");
    dialog = openVideo();
    EXPECT_EQ(dialog->mLayout.modeToggle->getCheckIndex(), 0);
    EXPECT_EQ(dialog->mLayout.exportRes->getCheckIndex(), 2);
    EXPECT_EQ(dialog->mLayout.exportBitrate->getCheckIndex(), 0);
    EXPECT_EQ(dialog->mLayout.exportFps->getCheckIndex(), 0);
}

TEST_F(ExportSettingScreen, ThePhotoDialogsRecords) {
    struct Case {
        const char* name;
        int form;
        int mediaHeight;
        float aspect;
        int mode, res;
        std::vector<std::string> options;
        int width, height;
        bool pano;
    };
    // The 12K option gives 11968x5984, not the 11520x5760 of the photo itself. A photo 2000 high
    // is left with 4K alone, and 4K at 4:3 is 2880x2160 here, where the video dialog gives
    // 3840x2880.
    const Case cases[] = {
        {"12K", FORM_DESKTOP, 5760, 2, 1, 2, {"4K", "5.7K", "12K"}, 11968, 5984, true},
        {"small panorama", FORM_DESKTOP, 2000, 2, 1, 0, {"4K"}, 3840, 1920, true},
        {"16:9 2.7K", FORM_DESKTOP, 5760, 1.7777778f, 0, 0, {"2.7K", "4K"}, 2560, 1440, false},
        {"4:3 4K keeps 4:3", FORM_DESKTOP, 5760, 1.3333334f, 0, 1, {"2.7K", "4K"}, 2880, 2160, false},
        {"camera screen", FORM_CAMERA_SCREEN, 5760, 1.7777778f, 0, 1, {"2.7K", "4K"}, 3840, 2160, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mDevice.form = c.form;
        mHost.media = cameraMedia(c.mediaHeight, 30);
        mHost.media.url = "/media/IMG_0001.jpg";
        // cameraMedia makes a square lens frame. A photo is already a panorama, so its width is
        // set to twice its height.
        mHost.media.width = 2 * c.mediaHeight;
        mHost.aspect = c.aspect;
        mHost.exports.clear();
        mHost.views.clear();
        mDialog = std::make_unique<ExportSettingPanoJpg>(mRoot.get(), &mHost);
        auto& l = mDialog->mLayout;
        // Unlike the two video dialogs, this one opens with its parameter list shown, so the test
        // never calls expand.
        EXPECT_TRUE(l.allParam->mVisible);
        EXPECT_FALSE(l.exportFpsGroup->mVisible || l.exportBitrateGroup->mVisible ||
                     l.exportEncodeGroup->mVisible);
        EXPECT_FALSE(l.fileSizeDesc->mVisible);
        EXPECT_EQ(l.modeToggle->getCheckIndex(), 0);  // always opens flat
        const bool camera = c.form == FORM_CAMERA_SCREEN;
        EXPECT_EQ(l.modeToggle->mLayout.settings->mItems[1]->mVisible, !camera);
        EXPECT_EQ(l.modeToggleDesc->mSourceText, camera ? "" : "ExportFlatJpgTip");
        // On the camera screen the panorama option is hidden and the dialog is already flat, so
        // there is no mode to click.
        if (!camera) choose(l.modeToggle, c.mode);
        EXPECT_EQ(captions(l.exportRes), c.options);
        choose(l.exportRes, c.res);
        confirm();
        ASSERT_EQ(mHost.exports.size(), 1u);
        const StitchVideo::ExportInfo& e = mHost.exports[0];
        EXPECT_EQ(e.width, c.width);
        EXPECT_EQ(e.height, c.height);
        EXPECT_EQ(e.isPano, c.pano);
        // A still picture has neither rate nor frame rate, and both must be zero rather than
        // values taken over from the media, which reports 30 fps and 120'000'000.
        EXPECT_EQ(e.bitrate, 0);
        EXPECT_EQ(e.fps, 0);
        // Even a flat photo export leaves the views alone, whereas a flat video export moves them
        // to the first kept frame.
        EXPECT_TRUE(mHost.views.empty());
    }
    // The list was visible during the clicks, yet this dialog stores nothing, so the rule of the
    // video dialog does not carry over.
    EXPECT_TRUE(storedChoices().empty());
}

TEST_F(ExportSettingScreen, ThePhotoToVideoDialogsRecordAndChoices) {
    mHost.media.url = "/media/IMG_0001.jpg";
    mHost.media.width = 5760;
    mHost.media.height = 2880;
    mHost.aspect = 1.7777778f;
    struct Case {
        int encode;
        const char* codec;
        int32_t rate;
    };
    // 3840 x 2160 x 60 / 6 is 82'944'000, and medium takes 0.75 of it, 62'208'000. H.264 then
    // expects 1.6 times that, 99'532'800.
    const int32_t base = int32_t(3840.0 * 2160 * 60 / 6 * 0.75);
    for (const Case& c : {Case{0, "h265", base}, Case{1, "h264", int32_t(base * 1.6)}}) {
        SCOPED_TRACE(c.codec);
        mHost.exports.clear();
        mHost.views.clear();
        mDialog = std::make_unique<ExportSettingJpgToMp4>(mRoot.get(), &mHost);
        auto& l = mDialog->mLayout;
        EXPECT_TRUE(l.simpaleParam->mVisible);
        EXPECT_FALSE(l.modeToggle->mLayout.settings->mItems[1]->mVisible);
        EXPECT_EQ(captions(l.exportFps), std::vector<std::string>{"60fps"});
        // The second round finds the same defaults, high bitrate and H.265, because the first
        // round made its choices with the list closed.
        EXPECT_EQ(l.exportBitrate->getCheckIndex(), 2);
        EXPECT_EQ(l.exportEncode->getCheckIndex(), 0);
        choose(l.exportRes, 2);
        choose(l.exportBitrate, 1);
        choose(l.exportEncode, c.encode);
        // Chosen with the list closed: nothing stored yet.
        EXPECT_TRUE(storedChoices().empty());
        confirm();
        ASSERT_EQ(mHost.exports.size(), 1u);
        const StitchVideo::ExportInfo& e = mHost.exports[0];
        EXPECT_EQ(e.width, 3840);
        EXPECT_EQ(e.height, 2160);
        EXPECT_EQ(e.fps, 60);
        EXPECT_EQ(e.bitrate, c.rate);
        EXPECT_EQ(e.codec, c.codec);
        EXPECT_FALSE(e.isPano);
        EXPECT_EQ(mHost.views, std::vector<int64_t>{500'000});
    }
    // Confirming hid the dialog, so it is shown again instead of being opened anew. That keeps the
    // choices of the last round, bitrate 1 and codec 1, in its toggles.
    mDialog->setVisible(true);
    mDialog->expand();
    // A single click with the list shown stores all four values, including the bitrate and codec
    // chosen earlier while it was closed. These keys have no mode digit, since the dialog is
    // always flat.
    choose(mDialog->mLayout.exportRes, 1);
    const std::map<std::string, std::string> stored = {{"jpgToMp4_export_bitrate", "1"},
                                                       {"jpgToMp4_export_encode", "1"},
                                                       {"jpgToMp4_export_fps", "0"},
                                                       {"jpgToMp4_export_resolution", "1"}};
    EXPECT_EQ(storedChoices(), stored);
    gMediaPreferences.init("export_dialog_media");
    mDialog = std::make_unique<ExportSettingJpgToMp4>(mRoot.get(), &mHost);
    EXPECT_EQ(mDialog->mLayout.exportRes->getCheckIndex(), 1);
    EXPECT_EQ(mDialog->mLayout.exportBitrate->getCheckIndex(), 1);
    EXPECT_EQ(mDialog->mLayout.exportEncode->getCheckIndex(), 0);  // the codec is not restored
    EXPECT_EQ(mDialog->mLayout.simpaleInfo->mSourceText, "Flat | 2.7K \xEE\x80\x82");
}

TEST_F(ExportSettingScreen, ClosingAndTheBackKey) {
    // The callback is set before the dialog is opened, because opening already makes a host call.
    hostCallback = recordHost;
    mHost.media = cameraMedia(2880, 30);
    openVideo();
    ASSERT_FALSE(gHostCalls.empty());
    EXPECT_EQ(gHostCalls.front().first, HOST_ENTER_EDIT);
    gHostCalls.clear();
    // A frame is drawn first, so the clicks below aim at the card where it stands on the screen.
    drawFrame();
    // A click inside the card is the card's; one outside closes.
    const UIRect card = mDialog->mLayout.backgroud->mRect;
    // y0 is the lower edge, so this point lies five pixels above it, inside the card. The click
    // counts as handled, but it neither closes the dialog nor calls the host.
    EXPECT_TRUE(dispatchInput(mRoot.get(), INPUT_CLICK, (card.x0 + card.x1) / 2, card.y0 + 5, 1, 0));
    EXPECT_TRUE(mDialog->mVisible);
    EXPECT_TRUE(gHostCalls.empty());
    // The corner of the window lies outside the card. The dialog takes this click too, so it does
    // not reach what lies underneath.
    EXPECT_TRUE(dispatchInput(mRoot.get(), INPUT_CLICK, 10, 10, 1, 0));
    EXPECT_FALSE(mDialog->mVisible);
    EXPECT_EQ(gHostCalls, (std::vector<std::pair<int, std::string>>{{HOST_INFO_PANEL, "0"}}));

    // An interval photo group says so on opening and on closing.
    gHostCalls.clear();
    mHost.media.url = "/media/image_itp.jpg";
    openVideo();
    mDialog->mLayout.closeButton->onClick(1);
    EXPECT_FALSE(mDialog->mVisible);
    // The whole sequence is compared, so an extra call or another order fails as well. Plain media
    // ended with HOST_INFO_PANEL 0, while a photo group ends with the value 1.
    const std::vector<std::pair<int, std::string>> group = {
        {HOST_ENTER_EDIT, "0"}, {HOST_INFO_PANEL, "0"}, {HOST_INFO_PANEL, "1"}};
    EXPECT_EQ(gHostCalls, group);

    openVideo();
    // Escape is reported as not handled, so the caller may use it for something else. The next key
    // is taken and leaves the dialog hidden.
    EXPECT_FALSE(mDialog->onKeyDown(SDL_SCANCODE_ESCAPE));
    EXPECT_TRUE(mDialog->onKeyDown(static_cast<SDL_Scancode>(270)));
    EXPECT_FALSE(mDialog->mVisible);
    // None of the ways of closing may hand a record to the player; only confirming does.
    EXPECT_TRUE(mHost.exports.empty());
}

TEST_F(ExportSettingScreen, Screenshots) {
    mHost.media = cameraMedia(2880, 30);
    mHost.media.durationUs = 2'000'000;
    ExportSettingPanoMp4* video = openVideo();
    // The flat 1080P rate of 10'368'000 bits per second over 2 s makes 2'592'000 bytes, which
    // divided by 1'048'576 is 2.47.
    EXPECT_EQ(video->mLayout.fileSizeDesc->mSourceText,
              std::string("File size is approximately: ") +
                  // 2 s at the flat 1080P default (16:9, high, H.265)
                  "2.47MB");
    EXPECT_TRUE(video->mLayout.simpaleParam->mVisible);
    EXPECT_FALSE(video->mLayout.allParam->mVisible);
    expectCardShot(shot("export_dialog_video_collapsed"));
    expectCardHoldsEverything();

    video->expand();
    cv::Mat image = shot("export_dialog_video_expanded");
    expectCardShot(image);
    expectCardHoldsEverything();
    // The checked option is the accent-filled button: bright blue pixels in the list.
    EXPECT_GT(cv::countNonZero([&] {
                  cv::Mat mask;
                  cv::inRange(image, cv::Scalar(200, 120, 0), cv::Scalar(255, 200, 100), mask);
                  return mask;
              }()),
              500);

    // Choosing the codec scrolls the list to its end: what scrolls out above stays out of the
    // title bar, which keeps only its white and the title.
    choose(video->mLayout.exportEncode, 1);
    // Without this check the title bar test below would prove nothing, because a list that did not
    // scroll has no rows to draw over the title.
    EXPECT_GT(video->mLayout.allParam->mOffset, 0);
    image = shot("export_dialog_video_scrolled");
    expectCardShot(image);
    {
        const UIRect& card = video->mLayout.backgroud->mRect;
        const int top = kHeight - int(card.y1);
        int overdrawn = 0;
        // The area is the left part of the title bar, from 8 to 120 pixels inside the card, away
        // from the title in the middle. Any pixel there that is not white must come from a row of
        // the list.
        for (int y = top + 4; y < top + 80; ++y)
            for (int x = int(card.x0) + 8; x < int(card.x0) + 120; ++x)
                overdrawn += !orvex::test::nearColour(image.at<cv::Vec3b>(y, x), 255, 255, 255, 3);
        EXPECT_EQ(overdrawn, 0);
    }

    setLanguage("zh-CN");
    video = openVideo();
    video->expand();
    expectCardShot(shot("export_dialog_video_chinese"));
    expectCardHoldsEverything();
    // The label keeps the key and displayText translates it. The trailing character must survive
    // the translation, so it is compared along with the word.
    EXPECT_EQ(TextLabel::displayText(video->mLayout.title->mSourceText), "导出\xEE\x80\x81");

    setLanguage("fr");
    video = openVideo();
    video->expand();
    // The long option is put in after the dialog was laid out, so updateLayout has to run before
    // the shot, or the widgets would keep the sizes of the old options.
    video->mLayout.exportRes->setItems(
        {{"Une option au libellé vraiment très long pour voir s'il tient", 1080}, {"4K", 2160}});
    video->updateLayout();
    expectCardShot(shot("export_dialog_video_long_option"));
    expectCardHoldsEverything();
    setLanguage("en");

    mHost.media.url = "/media/IMG_0001.jpg";
    mHost.media.width = 11520;
    mHost.media.height = 5760;
    mDialog = std::make_unique<ExportSettingPanoJpg>(mRoot.get(), &mHost);
    // Panorama at this height offers three resolutions, 12K among them, so the shot shows the
    // fuller list.
    choose(mDialog->mLayout.modeToggle, 1);
    expectCardShot(shot("export_dialog_photo"));
    expectCardHoldsEverything();

    mDialog = std::make_unique<ExportSettingJpgToMp4>(mRoot.get(), &mHost);
    expectCardShot(shot("export_dialog_photo_to_video"));
    expectCardHoldsEverything();
}
