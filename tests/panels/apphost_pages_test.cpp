// The phone forms' pages in the app-host form ("simulator" purax) through the main window's real
// loop on SDL's offscreen driver: the welcome page at the first start and never after agreeing,
// the bottom bar and the "me" page with its language sheet (the row and the window's texts follow
// the choice), the about dialog with the privacy dialog over it, and the marks and toasts of an
// update check.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "base/LocalizationTable.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "panels/MePanel.h"
#include "panels/MePanelAboutDialog.h"
#include "panels/PanelHost.h"
#include "panels/PhoneHomeMenu.h"
#include "panels/PrivacyDialog.h"
#include "panels/WelcomePanel.h"
#include "shell/MainWindow.h"
#include "tests/shell/PanelHarness.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ColorLabel.h"
#include "ui/ColorLabelBlockEvent.h"
#include "ui/ImageLabel.h"
#include "ui/TextLabel.h"

using Editor::MainWindow;
using Editor::MePanel;
using Editor::WelcomePanel;

namespace {

const std::string kGlyph = "\xEE\x80\x83";

// The first text label under `root` whose source text is `text`.
Editor::TextLabel* findLabel(Editor::UIBase* root, const std::string& text) {
    for (Editor::UIBase* child : root->mChildren) {
        if (auto* label = dynamic_cast<Editor::TextLabel*>(child); label && label->mSourceText == text)
            return label;
        if (Editor::TextLabel* found = findLabel(child, text)) return found;
    }
    return nullptr;
}

bool shows(const Editor::UIBase* widget) {
    return widget && widget->isVisibleInTree();
}

class AppHostPages : public ::testing::Test {
protected:
    void SetUp() override { gAppPreferences.init(""); }
    void TearDown() override {
        gAppPreferences.remove(Editor::kWelcomeShownPreference);
        gAppPreferences.remove("language");
        setLanguage("en");
    }
    // Runs the app-host form with the steps (one a frame); the panel host keeps the program's
    // entries, with the update record and the toasts the test's.
    void run(std::vector<std::function<void()>> steps) {
        orvex::test::Harness harness;
        MainWindow window(harness.services());
        mWindow = &window;
        Editor::PanelHost host = Editor::panelHost();
        host.updateInfo = [this] { return mInfo; };
        host.showToast = [this](const char* tag, bool) { mToasts.push_back(tag); };
        Editor::setPanelHost(host);
        size_t ran = 0;
        EXPECT_EQ(orvex::test::runScript(window, {"Orvex", "--simulator", "purax"}, std::move(steps), &ran),
                  MainWindow::RUN_OK);
        mWindow = nullptr;
        mLives = harness.lives.events;
    }
    WelcomePanel* welcome() { return static_cast<WelcomePanel*>(mWindow->mWelcomePanel.get()); }
    MePanel* me() { return mWindow->mMePanel ? static_cast<MePanel*>(mWindow->mMePanel->widget()) : nullptr; }

    MainWindow* mWindow = nullptr;
    std::shared_ptr<const UpdateInfo> mInfo;
    std::vector<std::string> mToasts;
    std::vector<std::string> mLives;
};

// First start: the page covers the camera page; declining only shows the reminder, which its
// own "Disagree" or the dimmed area closes; agreeing (on the page or in the reminder) hides it
// and stores 1, and the next start does not build it.
TEST_F(AppHostPages, TheWelcomePageShowsUntilTheUserAgrees) {
    for (const bool agreeInReminder : {false, true}) {
        SCOPED_TRACE(agreeInReminder ? "agreed in the reminder" : "agreed on the page");
        gAppPreferences.remove(Editor::kWelcomeShownPreference);
        run({
            [&] {
                ASSERT_NE(welcome(), nullptr);
                EXPECT_TRUE(shows(welcome()));
                ASSERT_TRUE(mWindow->mCameraPanel);
                WelcomePanel::WelcomePanelLayout& l = welcome()->mLayout;
                EXPECT_FALSE(shows(l.checkDialogBack));
                l.noAgreeButton->onClick(1);
                EXPECT_TRUE(shows(l.checkDialogBack));
                l.checkDialogNoAgree->onClick(1);
                EXPECT_FALSE(shows(l.checkDialogBack));
                l.noAgreeButton->onClick(1);
                l.checkDialogBack->onClick(1);  // the dimmed area
                EXPECT_FALSE(shows(l.checkDialogBack));
                EXPECT_TRUE(shows(welcome()));
                EXPECT_EQ(gAppPreferences.getInt(Editor::kWelcomeShownPreference, 0), 0);
                if (agreeInReminder) {
                    l.noAgreeButton->onClick(1);
                    l.checkDialogAgreeButton->onClick(1);
                } else {
                    l.agreeButton->onClick(1);
                }
            },
            [&] {
                EXPECT_FALSE(shows(welcome()));
                EXPECT_EQ(gAppPreferences.getString(Editor::kWelcomeShownPreference, ""), "1");
            },
        });
        run({[&] {
            EXPECT_EQ(mWindow->mWelcomePanel, nullptr);
            EXPECT_TRUE(shows(mWindow->mCameraPanel->widget()));
        }});
    }
}

// The privacy dialog from the welcome page: one part per frame, in the interface language fixed
// when it was built; the back key closes it.
TEST_F(AppHostPages, ThePrivacyDialogShowsItsPartsOverFourFrames) {
    for (const char* language : {"en", "zh-TW"}) {
        SCOPED_TRACE(language);
        gAppPreferences.remove(Editor::kWelcomeShownPreference);
        gAppPreferences.setString("language", language);
        const bool chinese = std::string(language).find("zh") == 0;
        Editor::PrivacyDialog* dialog = nullptr;
        const auto partsMade = [&] {
            int n = 0;
            for (const auto& part : dialog->mParts) n += part ? 1 : 0;
            return n;
        };
        run({
            [&] {
                welcome()->mLayout.privacyPolicyLabel->onClick(1);
                dialog = welcome()->mPrivacyDialog;
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(partsMade(), 0);
            },
            [&] { EXPECT_EQ(partsMade(), 1); },
            [&] {},
            [&] {},
            [&] {
                EXPECT_EQ(partsMade(), 4);
                const auto parts = Editor::privacyPolicyParts(chinese);
                for (size_t i = 0; i < 4; ++i) {
                    ASSERT_TRUE(dialog->mParts[i]);
                    EXPECT_EQ(dialog->mParts[i]->mSourceText, parts[i]);
                    EXPECT_GT(dialog->mParts[i]->mTextureHeight, 100) << "rendered as wrapped text";
                    if (i > 0)
                        EXPECT_LE(dialog->mParts[i]->mRect.y1, dialog->mParts[i - 1]->mRect.y0 + 1)
                            << "each part below the one before";
                }
                EXPECT_EQ(std::string(parts[0]).find("隐私政策") != std::string::npos, chinese);
                EXPECT_TRUE(dialog->onKeyDown(static_cast<SDL_Scancode>(270)));
                EXPECT_FALSE(shows(dialog));
                EXPECT_FALSE(dialog->onKeyDown(SDL_SCANCODE_A));
            },
        });
    }
}

// The bottom bar opens the "me" page once and reuses it; choosing English there stores it,
// updates the language row, hides the sheet, and the window's texts are rendered in English.
TEST_F(AppHostPages, TheMePageChoosesTheLanguage) {
    gAppPreferences.setString(Editor::kWelcomeShownPreference, "1");
    gAppPreferences.setString("language", "zh-CN");
    std::unique_ptr<Editor::PhoneHomeMenu> bar, none;
    MePanel* first = nullptr;
    Editor::TextLabel* title = nullptr;
    int chineseTitleWidth = 0;
    run({
        [&] {
            none = std::make_unique<Editor::PhoneHomeMenu>(mWindow, 3);
            for (Editor::UIBase* entry :
                 {none->mLayout.galleryRoot, none->mLayout.cameraRoot, none->mLayout.meRoot})
                EXPECT_FALSE(entry->mChecked);
            none.reset();
            bar = std::make_unique<Editor::PhoneHomeMenu>(mWindow->mCameraPanel->widget(), 1);
            EXPECT_TRUE(bar->mLayout.cameraRoot->mChecked);
            bar->mLayout.meRoot->onClick(1);
            ASSERT_NE(me(), nullptr);
            first = me();
            EXPECT_TRUE(shows(first));
            EXPECT_FALSE(shows(mWindow->mCameraPanel->widget()));
            EXPECT_TRUE(first->mHomeMenu->mLayout.meRoot->mChecked);
            first->mHomeMenu->mLayout.meRoot->onClick(1);  // showing already: nothing
            EXPECT_EQ(me(), first);
            EXPECT_TRUE(shows(first));
            first->mHomeMenu->mLayout.galleryRoot->onClick(1);
            EXPECT_FALSE(shows(first));
            ASSERT_TRUE(mWindow->mGalleryPanel);
            EXPECT_TRUE(shows(mWindow->mGalleryPanel->widget()));
            bar->mLayout.meRoot->onClick(1);
            EXPECT_EQ(me(), first) << "made only the first time";
            EXPECT_TRUE(shows(first));
            EXPECT_EQ(first->mLayout.languageDesc->mSourceText, "简体中文" + kGlyph);
            EXPECT_TRUE(first->onKeyDown(static_cast<SDL_Scancode>(270))) << "the back key is taken";
            EXPECT_TRUE(shows(first));
        },
        [&] {
            title = findLabel(first, "ProfileTip");
            ASSERT_NE(title, nullptr);
            chineseTitleWidth = title->mTextureWidth;
            first->mLayout.languageSetting->onClick(1);
            ASSERT_NE(first->mLanguageDialog, nullptr);
            EXPECT_TRUE(shows(first->mLanguageDialog));
            Editor::ButtonGroup* group = first->mLanguageDialog->mLayout.languageBG;
            EXPECT_EQ(group->getCheckIndex(), 1);
            group->mItems[3]->onClick(1);  // "English"
            EXPECT_FALSE(shows(first->mLanguageDialog));
            EXPECT_EQ(first->mLayout.languageDesc->mSourceText, "English" + kGlyph);
            EXPECT_EQ(gAppPreferences.getString("language", ""), "en");
            EXPECT_EQ(gLanguage, "en");
        },
        [&] {
            // ON_LANGUAGE_CHANGED went round the loop: the title is rendered again, in English.
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(Editor::TextLabel::displayText(title->mSourceText), "Profile");
            EXPECT_GT(title->mTextureWidth, chineseTitleWidth);
            first->mLayout.languageSetting->onClick(1);
            EXPECT_EQ(first->mLanguageDialog->mLayout.languageBG->getCheckIndex(), 3);
            SDL_Event back;
            SDL_zero(back);
            back.type = ON_MOUSE_BUTTON;
            back.user.code = 4;
            first->onSDLMessage(back);
            EXPECT_FALSE(shows(first->mLanguageDialog));
            bar.reset();
        },
    });
}

// The red points follow a known newer version; a check that found nothing newer shows its toast
// while the about dialog is open; the back key closes the privacy dialog before the about dialog.
TEST_F(AppHostPages, UpdateMarksToastsAndTheAboutDialog) {
    gAppPreferences.setString(Editor::kWelcomeShownPreference, "1");
    UpdateInfo newer;
    newer.buildNumber = 1881;
    newer.version = "V1.9.0";
    UpdateInfo nothing;
    nothing.result = kUpdateNoNewVersion;
    MePanel* page = nullptr;
    Editor::MePanelAboutDialog* about = nullptr;
    run({
        [&] {
            mWindow->showMePanel();
            page = me();
            ASSERT_NE(page, nullptr);
            EXPECT_FALSE(shows(page->mHomeMenu->mLayout.meRedPoint)) << "no record: no mark";
            EXPECT_FALSE(shows(page->mLayout.aboutDescRedPoint));
            mInfo = std::make_shared<UpdateInfo>(newer);
            Editor::UIBase::pushUserEvent(ON_UPDATE_CHECKED, 1, nullptr);
        },
        [&] {
            EXPECT_TRUE(shows(page->mHomeMenu->mLayout.meRedPoint));
            page->mLayout.aboutSetting->onClick(1);
            about = page->mAboutDialog;
            ASSERT_NE(about, nullptr);
            EXPECT_TRUE(shows(about));
            EXPECT_EQ(about->mLayout.versionUpdateText->mSourceText, "New version found VV1.9.0");
            EXPECT_FALSE(shows(about->mLayout.versionUpdate)) << "the update row never shows";
            EXPECT_TRUE(mToasts.empty());
            mInfo = std::make_shared<UpdateInfo>(nothing);
            Editor::UIBase::pushUserEvent(ON_UPDATE_CHECKED, 0, nullptr);
        },
        [&] {
            EXPECT_FALSE(shows(page->mHomeMenu->mLayout.meRedPoint));
            EXPECT_EQ(mToasts, std::vector<std::string>{"update_latest_version"});
            about->mLayout.privacyPolicyBack->onClick(1);
            ASSERT_NE(about->mPrivacyDialog, nullptr);
            EXPECT_TRUE(about->onKeyDown(static_cast<SDL_Scancode>(270)));
            EXPECT_EQ(about->mPrivacyDialog, nullptr);
            EXPECT_TRUE(shows(about));
            EXPECT_TRUE(about->onKeyDown(static_cast<SDL_Scancode>(270)));
            EXPECT_FALSE(shows(about));
            UpdateInfo failed;
            failed.result = -404;
            mInfo = std::make_shared<UpdateInfo>(failed);
            Editor::UIBase::pushUserEvent(ON_UPDATE_CHECKED, 0, nullptr);
        },
        [&] { EXPECT_EQ(mToasts.size(), 1u) << "no toast while the dialog is hidden"; },
    });
}

}  // namespace
