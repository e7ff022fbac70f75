// Every screen of the about, "me", privacy, welcome and watermark family on a real X window
// (Xvfb at 96 DPI), through the main window's real loop: each is built, drawn, shot and checked
// by pixel samples where its parts must be. The shots are kept as screenshots/panels_*.png.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "base/LocalizationTable.h"
#include "base/PreferencesUtil.h"
#include "base/UpdateFileDir.h"
#include "panels/AboutPanel.h"
#include "panels/MePanel.h"
#include "panels/MePanelAboutDialog.h"
#include "panels/PanelHost.h"
#include "panels/PhoneHomeMenu.h"
#include "panels/PrivacyDialog.h"
#include "panels/WatermarkChoice.h"
#include "panels/WatermarkPanel.h"
#include "panels/WelcomePanel.h"
#include "shell/MainWindow.h"
#include "tests/shell/PanelHarness.h"
#include "tests/support/WindowShot.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ColorLabel.h"
#include "ui/ColorLabelBlockEvent.h"
#include "ui/ImageLabel.h"
#include "ui/ScrollBar.h"
#include "ui/TextLabel.h"

using Editor::MainWindow;
using Editor::UIBase;
using Editor::UIRect;

namespace {

// One window picture together with the helpers that sample it. Widgets count y upwards and the
// image counts rows downwards, so in a window 600 high y = 0 reads row 599. The pixel access
// checks no bounds; the counting helpers clamp their rectangles for that reason.
struct Shot {
    cv::Mat image;  // BGR, rows from the top
    int height = 0;
    // The pixel at drawable (x, y), origin at the bottom left as the widgets count.
    cv::Vec3b at(int x, int y) const { return image.at<cv::Vec3b>(height - 1 - y, x); }
    // Pixels within `tolerance` of (r, g, b) inside a widget rectangle (drawable pixels).
    int count(const UIRect& r, int red, int green, int blue, int tolerance) const {
        int n = 0;
        // The edges are cut to whole pixels and clamped to the image, with the upper end left out:
        // a rectangle from -3 to 10.7 covers pixels 0 to 9. One that lies wholly outside the
        // window counts 0.
        for (int y = std::max(0, int(r.y0)); y < std::min(height, int(r.y1)); ++y) {
            for (int x = std::max(0, int(r.x0)); x < std::min(image.cols, int(r.x1)); ++x) {
                const cv::Vec3b p = at(x, y);
                // The channels are stored as blue, green, red, so index 2 is compared with red and
                // index 0 with blue.
                if (std::abs(p[2] - red) <= tolerance && std::abs(p[1] - green) <= tolerance &&
                    std::abs(p[0] - blue) <= tolerance)
                    ++n;
            }
        }
        return n;
    }
    // Pixels darker than `level` on every channel inside the rectangle.
    int dark(const UIRect& r, int level) const {
        int n = 0;
        for (int y = std::max(0, int(r.y0)); y < std::min(height, int(r.y1)); ++y) {
            for (int x = std::max(0, int(r.x0)); x < std::min(image.cols, int(r.x1)); ++x) {
                const cv::Vec3b p = at(x, y);
                // All three channels must be below the level. A strong blue such as (6, 95, 211)
                // is therefore not dark at level 200, although its red and green are.
                if (p[0] < level && p[1] < level && p[2] < level) ++n;
            }
        }
        return n;
    }
};

// Fixture that turns a list of screens into per-frame steps of one main window run. The tests keep
// their widgets in local variables, which the build, check and destroy functions share by
// reference.
class PanelScreens : public ::testing::Test {
protected:
    void SetUp() override {
        // The driver has to be chosen before SDL opens its video system; the final 1 replaces a
        // value already set in the environment.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        gAppPreferences.init("");
        // The language decides the texts and also which row of the language sheet is checked, so
        // it is fixed before a screen is built.
        gAppPreferences.setString("language", "en");
        std::error_code error;
        // Marker files from an earlier test would pre-check other watermark buttons. The error
        // code lets a folder that does not exist pass.
        std::filesystem::remove_all(Editor::watermarkChoiceFolder(), error);
    }

    // Runs the window; each screen gets three frames (the X screen shows the frame swapped before
    // the current one) before `check` sees its shot.
    struct Screen {
        // The name becomes part of the picture's file name, as in "panels_about".
        const char* name;
        std::function<void()> build;
        std::function<void(const Shot&)> check;
        // May be empty; the widgets then stay alive and the next screen goes on from them.
        std::function<void()> destroy;
    };
    // Each screen becomes four steps, build, two idle frames and check, so two screens give eight.
    // The steps hold references into the list, which must therefore outlive the run; a list
    // written in the call itself does, as it lives until the call returns.
    void run(const std::vector<Screen>& screens) {
        orvex::test::Harness harness;
        MainWindow window(harness.services());
        mWindow = &window;
        // The present host is copied and only two callbacks are replaced, so the others keep
        // working. The update record is read from the fixture when a panel asks for it, not when
        // the host is set.
        Editor::PanelHost host = Editor::panelHost();
        host.updateInfo = [this] { return mInfo; };
        host.appVersion = [] { return std::string("1.8.80"); };
        Editor::setPanelHost(host);
        std::vector<std::function<void()>> steps;
        for (const Screen& s : screens) {
            steps.push_back(s.build);
            // Empty steps let frames pass, so that the picture taken in the fourth step already
            // shows what the first one built.
            steps.push_back([] {});
            steps.push_back([] {});
            steps.push_back([this, &s] {
                SDL_Window* sdl = SDL_GL_GetCurrentWindow();
                // A failed ASSERT leaves this step only: the remaining screens still run, but this
                // screen's destroy function is skipped.
                ASSERT_NE(sdl, nullptr);
                int w = 0, h = 0;
                SDL_GetWindowSize(sdl, &w, &h);
                Shot shot;
                shot.image = orvex::test::windowShot(sdl, w, h, std::string("panels_") + s.name);
                shot.height = h;
                ASSERT_FALSE(shot.image.empty());
                // The check comes before the destroy function because it reads the positions of
                // live widgets.
                s.check(shot);
                if (s.destroy) s.destroy();
            });
        }
        EXPECT_EQ(orvex::test::runScript(window, {"Orvex"}, steps), MainWindow::RUN_OK);
        // The window is a local variable of this function, so the pointer must not be kept beyond
        // it.
        mWindow = nullptr;
    }

    MainWindow* mWindow = nullptr;
    std::shared_ptr<const UpdateInfo> mInfo;
};

TEST_F(PanelScreens, SettingsPagesAboutAndWatermark) {
    UpdateInfo newer;
    newer.buildNumber = 1881;
    newer.version = "V1.9.0";
    // Set before the run, so the about page already finds the newer build when it is made.
    mInfo = std::make_shared<UpdateInfo>(newer);
    // The choice has to be stored before the watermark page is built, since the page takes its
    // checked button from the marker file. No video choice is stored, which leaves the video group
    // at button 0.
    Editor::onSelectWatermark(false, 1);  // photos: top left
    // The pane serves both screens and is the parent of both pages, so it is declared first and
    // outlives them.
    std::unique_ptr<Editor::ColorLabel> pane;
    std::unique_ptr<Editor::AboutPanel> about;
    std::unique_ptr<Editor::WatermarkPanel> watermark;
    const auto makePane = [&] {
        // The settings dialog's right pane: 400 x 500 points, grey 0.125.
        pane =
            std::make_unique<Editor::ColorLabel>(mWindow, UIRect(0.5f, 0.5f, 0.5f, 0.5f), UIRect(0, 0, 0, 0),
                                                 std::vector<float>{0.125f, 0.125f, 0.125f, 1});
        // With all anchors at the centre and no offsets the anchors give the pane no extent; its
        // size comes from these two values, which the layout call then applies.
        pane->mWidth = 400;
        pane->mHeight = 500;
        pane->updateLayout();
    };
    run({
        {"about",
         [&] {
             makePane();
             about = std::make_unique<Editor::AboutPanel>(pane.get());
             about->setRect(UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0));
             // Laying out the pane also places the new page in it, so the page has its rectangle
             // before the first frame.
             pane->updateLayout();
         },
         [&](const Shot& shot) {
             const UIRect& button = about->mLayout.checkUpdateButton->mRect;
             // The share of blue below is relative to the button's own area, which a button
             // squeezed to a few pixels could also reach, so the width is checked separately.
             EXPECT_GT(button.x1 - button.x0, 100);
             // The blue button with its white text, on the grey box, on the pane.
             EXPECT_GT(shot.count(button, 84, 153, 217, 12),
                       0.5 * (button.x1 - button.x0) * (button.y1 - button.y0));
             // The wide tolerance of 40 also counts the softened edges of the letters.
             EXPECT_GT(shot.count(button, 255, 255, 255, 40), 20);
             const UIRect& version = about->mLayout.versionLabel->mRect;
             EXPECT_GT(shot.count(version, 38, 38, 38, 6), 0) << "the box's grey around the version";
             // The pane's 0.125 times 255 is about 32 in each channel.
             EXPECT_GT(shot.count(pane->mRect, 32, 32, 32, 3), 1000) << "the pane's grey";
         },
         [&] { about.reset(); }},
        {"watermark",
         [&] {
             watermark = std::make_unique<Editor::WatermarkPanel>(pane.get());
             watermark->setRect(UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0));
             pane->updateLayout();
         },
         [&](const Shot& shot) {
             Editor::ImageLabel* preview = watermark->mLayout.previewLabel;
             ASSERT_NE(preview, nullptr);
             EXPECT_EQ(watermark->mLayout.pictureBG->getCheckIndex(), 1) << "the stored photo choice";
             EXPECT_EQ(watermark->mLayout.videoBG->getCheckIndex(), 0);
             EXPECT_TRUE(watermark->mLayout.pictureBG->isVisibleInTree());
             EXPECT_FALSE(watermark->mLayout.videoBG->isVisibleInTree());
             // The logo's blue disc in the preview's top-left quarter and nowhere else.
             const UIRect& p = preview->mRect;
             // The centre splits the preview into quarters. As y grows upwards, the top half runs
             // from my to y1: in a preview of 200 by 100 at the origin the top-left quarter is x 0
             // to 100, y 50 to 100.
             const float mx = (p.x0 + p.x1) / 2, my = (p.y0 + p.y1) / 2;
             EXPECT_GT(shot.count(UIRect(p.x0, mx, my, p.y1), 61, 165, 255, 40), 20);
             // The whole right half and then the bottom-left quarter, which together with the
             // check above cover the preview.
             EXPECT_EQ(shot.count(UIRect(mx, p.x1, p.y0, p.y1), 61, 165, 255, 40), 0);
             EXPECT_EQ(shot.count(UIRect(p.x0, mx, p.y0, my), 61, 165, 255, 40), 0);
             // The checked place button's yellow frame.
             const UIRect& chosen = watermark->mLayout.pictureBG->mItems[1]->mRect;
             EXPECT_GT(shot.count(chosen, 255, 204, 0, 30), 50);
         },
         [&] {
             // The page goes before the pane it was built on, and both go while the window still
             // exists.
             watermark.reset();
             pane.reset();
         }},
    });
}

// The screens form a chain and depend on their order: one page object serves everything from "me"
// to "me_watermark", each dialog is opened by a click on the page or on the dialog before it, and
// the privacy text is reached through the about dialog, which therefore stays open until then.
TEST_F(PanelScreens, MePagesWelcomeAndPrivacy) {
    std::unique_ptr<Editor::MePanel> me;
    std::unique_ptr<Editor::WelcomePanel> welcome;
    run({
        {"me",
         [&] {
             me = std::make_unique<Editor::MePanel>(mWindow);
             me->setRect(UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0));
             me->updateLayout();
         },
         [&](const Shot& shot) {
             EXPECT_GT(shot.count(me->mRect, 246, 246, 246, 2), 10000) << "the page's grey";
             const UIRect& about = me->mLayout.aboutSetting->mRect;
             // The remaining fifth of the row leaves room for its text and other marks.
             EXPECT_GT(shot.count(about, 255, 255, 255, 2),
                       0.8 * (about.x1 - about.x0) * (about.y1 - about.y0));
             EXPECT_GT(shot.dark(about, 80), 20) << "the row's black text";
             const UIRect& bar = me->mHomeMenu->mRect;
             EXPECT_GT(bar.y1 - bar.y0, 20);
             // The origin is at the bottom left, so a lower edge below 1 means that the bar
             // touches the window's bottom.
             EXPECT_LT(bar.y0, 1) << "along the bottom edge";
             EXPECT_GT(shot.count(bar, 255, 255, 255, 2), 0.6 * (bar.x1 - bar.x0) * (bar.y1 - bar.y0));
         },
         {}},
        {"me_language", [&] { me->mLayout.languageSetting->onClick(1); },
         [&](const Shot& shot) {
             Editor::ButtonGroup* group = me->mLanguageDialog->mLayout.languageBG;
             // The fixture stored "en", which is entry 3 of the language list.
             EXPECT_EQ(group->getCheckIndex(), 3);
             // The dimmed page above the sheet, the blue "English" in the white sheet.
             const UIRect& top = me->mLayout.aboutSetting->mRect;
             // The row was white on the screen before; at half brightness 255 becomes 127.
             EXPECT_GT(shot.count(top, 127, 127, 127, 3), 100);
             EXPECT_GT(shot.count(group->mItems[3]->mRect, 6, 95, 211, 40), 10);
             // Entry 0 is not the chosen language, so its row is used to check the white of the
             // sheet.
             EXPECT_GT(shot.count(group->mItems[0]->mRect, 255, 255, 255, 2), 100);
         },
         [&] { me->mLanguageDialog->setVisible(false); }},
        {"me_about",
         [&] { me->mLayout.aboutSetting->onClick(1); },
         [&](const Shot& shot) {
             Editor::MePanelAboutDialog* about = me->mAboutDialog;
             ASSERT_NE(about, nullptr);
             // Compared with the pixel count of the whole picture, so the dialog has to fill most
             // of the window and not just its own rectangle.
             EXPECT_GT(shot.count(about->mRect, 255, 255, 255, 2), 0.7 * shot.image.total());
             EXPECT_GT(shot.count(about->mLayout.privacyPolicyBack->mRect, 6, 95, 211, 60), 5);
             EXPECT_GT(shot.dark(about->mLayout.versionText->mRect, 200), 5);
         },
         {}},
        {"me_privacy", [&] { me->mAboutDialog->mLayout.privacyPolicyBack->onClick(1); },
         [&](const Shot& shot) {
             Editor::PrivacyDialog* privacy = me->mAboutDialog->mPrivacyDialog;
             ASSERT_NE(privacy, nullptr);
             // The first part is used on the next line, so a policy text without parts must stop
             // the check here.
             ASSERT_TRUE(privacy->mParts[0]);
             EXPECT_GT(shot.dark(privacy->mParts[0]->mRect, 120), 500) << "the policy's text";
             EXPECT_GT(shot.dark(privacy->mTitle->mRect, 80), 50) << "the title";
         },
         [&] { me->mAboutDialog->setVisible(false); }},
        {"me_watermark", [&] { me->mLayout.watermarkSetting->onClick(1); },
         [&](const Shot& shot) {
             Editor::MePanelWatermarkDialog* dialog = me->mWatermarkDialog;
             ASSERT_NE(dialog, nullptr);
             // This dialog opens on the videos, whereas the settings page above shows the photo
             // group first.
             EXPECT_TRUE(dialog->mLayout.videoScrollBar->isVisibleInTree()) << "videos first";
             const UIRect& preview = dialog->mLayout.previewLabel->mRect;
             EXPECT_GT(preview.y1 - preview.y0, 100);
             EXPECT_GT(shot.count(dialog->mRect, 0, 0, 0, 2), 10000) << "the black page";
             // The page behind the preview is black, so a picture that failed to load would leave
             // its rectangle mostly black. At most a fifth may be.
             EXPECT_LT(shot.count(preview, 0, 0, 0, 2),
                       0.2 * (preview.x1 - preview.x0) * (preview.y1 - preview.y0))
                 << "the preview picture";
             // No video choice is stored, so the yellow frame belongs on the first button.
             EXPECT_GT(shot.count(dialog->mLayout.videoBG->mItems[0]->mRect, 255, 204, 0, 30), 50);
         },
         [&] { me.reset(); }},
        {"welcome",
         [&] {
             welcome = std::make_unique<Editor::WelcomePanel>(mWindow);
             welcome->setRect(UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0));
             welcome->updateLayout();
         },
         [&](const Shot& shot) {
             const UIRect& agree = welcome->mLayout.agreeButton->mRect;
             // The label's letters cover part of the button, so 60 percent of the plain colour is
             // enough.
             EXPECT_GT(shot.count(agree, 6, 95, 211, 6), 0.6 * (agree.x1 - agree.x0) * (agree.y1 - agree.y0));
             const UIRect& decline = welcome->mLayout.noAgreeButton->mRect;
             EXPECT_GT(shot.count(decline, 242, 242, 242, 3),
                       0.6 * (decline.x1 - decline.x0) * (decline.y1 - decline.y0));
             EXPECT_GT(shot.count(welcome->mLayout.privacyPolicyLabel->mRect, 6, 95, 211, 60), 5);
         },
         {}},
        {"welcome_reminder", [&] { welcome->mLayout.noAgreeButton->onClick(1); },
         [&](const Shot& shot) {
             const UIRect& decline = welcome->mLayout.noAgreeButton->mRect;
             // The same button measured 242 on the screen before; half of that is 121, which shows
             // that the page is still drawn below the dimming layer.
             EXPECT_GT(shot.count(decline, 121, 121, 121, 4),
                       0.4 * (decline.x1 - decline.x0) * (decline.y1 - decline.y0))
                 << "the page dimmed by half";
             const UIRect& agree = welcome->mLayout.checkDialogAgreeButton->mRect;
             // The reminder's own button has the full blue, so it is drawn above the layer that
             // dims the page.
             EXPECT_GT(shot.count(agree, 6, 95, 211, 6), 0.6 * (agree.x1 - agree.x0) * (agree.y1 - agree.y0));
         },
         [&] { welcome.reset(); }},
    });
}

}  // namespace
