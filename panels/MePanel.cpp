/*
 * Runs the settings page of the phone forms and its language sheet. A click on a row makes that
 * row's dialog on first use and only shows it again later, so the dialog outlives its hiding. The
 * sheet stores the chosen code in the application preferences, and the page builds its row text by
 * reading that preference back, so storing has to come before refreshing. Layout members can be
 * null, and each is tested before use.
 */
#include "panels/MePanel.h"

#include "assets/EmbeddedPanelLayouts.h"
#include "base/LocalizationTable.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "panels/DialogClosing.h"
#include "panels/Languages.h"
#include "panels/MePanelAboutDialog.h"
#include "panels/PanelHost.h"
#include "panels/PhoneHomeMenu.h"
#include "panels/WatermarkPanel.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ColorLabel.h"
#include "ui/ColorLabelBlockEvent.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"
#include "ui/TextLabel.h"

namespace Editor {

namespace {

constexpr char kLanguageGlyph[] = "\xEE\x80\x83";  // U+E003 of the embedded font

std::string storedLanguage() {
    std::map<std::string, std::string> all;
    gAppPreferences.readAll(all);
    const auto it = all.find("language");
    return it == all.end() ? std::string() : it->second;
}

}  // namespace

// A stored code the table lacks gives index -1, and the text is then the glyph alone; "zh-TW"
// gives index 2 and so that entry's own name followed by the glyph. The sign test must stay ahead
// of the array access.
std::string languageDescription() {
    const int index = languageIndexOf(storedLanguage());
    return std::string(index < 0 ? "" : gLanguages[index].displayText) + kLanguageGlyph;
}

MePanel::MePanelLayout::MePanelLayout(MePanel* page) {
    // The names are bound before the layout is created, because createLayout fills the members
    // through these bindings.
    bind({{"aboutDescRedPoint", boundMember(aboutDescRedPoint)},
          {"aboutSetting", boundMember(aboutSetting)},
          {"languageDesc", boundMember(languageDesc)},
          {"languageSetting", boundMember(languageSetting)},
          {"watermarkSetting", boundMember(watermarkSetting)}});
    LayoutManager::createLayout(page, *this, orvexLayoutMePanel);
}

MePanel::MePanel(UIBase* parent) : UIBase(parent), mLayout(this) {
    mHomeMenu = new PhoneHomeMenu(this, 2);
    mHomeMenu->bringToFront();
    if (mLayout.languageSetting)
        mLayout.languageSetting->mOnClick = [this] {
            if (!mLanguageDialog) mLanguageDialog = new LanguageSettingDialog(this);
            mLanguageDialog->setVisible(true);
        };
    if (mLayout.watermarkSetting)
        mLayout.watermarkSetting->mOnClick = [this] {
            if (!mWatermarkDialog) mWatermarkDialog = new MePanelWatermarkDialog(this);
            mWatermarkDialog->setVisible(true);
        };
    if (mLayout.aboutSetting)
        mLayout.aboutSetting->mOnClick = [this] {
            if (!mAboutDialog) mAboutDialog = new MePanelAboutDialog(this);
            mAboutDialog->setVisible(true);
        };
    if (mLayout.aboutDescRedPoint) mLayout.aboutDescRedPoint->setVisible(knownNewerVersion() != nullptr);
    updateLanguageDesc();
}

// The dialogs go while the page is still whole, since the language sheet holds a reference to it.
// Rows that were never opened leave null pointers, which delete ignores.
MePanel::~MePanel() {
    delete mWatermarkDialog;
    delete mAboutDialog;
    delete mLanguageDialog;
    delete mHomeMenu;
}

bool MePanel::onKeyDown(SDL_Scancode key) {
    if (!isBackKey(key)) return false;
    if (mLanguageDialog) mLanguageDialog->setVisible(false);
    return true;
}

void MePanel::onSDLMessage(const SDL_Event& e) {
    // The visibility test keeps a hidden page from reacting to the button.
    if (isMouseBack(e) && isVisibleInTree() && mLanguageDialog) mLanguageDialog->setVisible(false);
}

void MePanel::updateLanguageDesc() {
    if (mLayout.languageDesc) mLayout.languageDesc->setText(languageDescription().c_str());
}

MePanel::LanguageSettingDialog::LanguageSettingDialogLayout::LanguageSettingDialogLayout(
    LanguageSettingDialog* dialog) {
    bind({{"background", boundMember(background)}, {"languageBG", boundMember(languageBG)}});
    LayoutManager::createLayout(dialog, *this, orvexLayoutLanguageSettingDialog);
}

MePanel::LanguageSettingDialog::LanguageSettingDialog(MePanel* parent)
    : UIBase(parent), mLayout(this), mPage(*parent) {
    if (mLayout.background) mLayout.background->mOnClick = [this] { setVisible(false); };
    if (mLayout.languageBG) {
        ButtonGroup& group = *mLayout.languageBG;
        group.onItemChecked = [this](const UIBase*, int index) { onLanguageChosen(index); };
        // Entry 0 is the fallback: a stored code the table lacks (-1) leaves it checked, and only
        // an index above 0 moves the check.
        group.setCheckIndex(0, false);
        const int index = languageIndexOf(storedLanguage());
        if (index > 0) group.setCheckIndex(index, false);
    }
}

MePanel::LanguageSettingDialog::~LanguageSettingDialog() = default;

void MePanel::LanguageSettingDialog::onLanguageChosen(int index) {
    if (index < 0 || index >= kLanguageCount) return;
    const std::string code = gLanguages[index].code;
    // Written before updateLanguageDesc, which reads the preference again; the other order would
    // show the previous language.
    gAppPreferences.setString("language", code);
    mPage.updateLanguageDesc();
    setLanguage(code);
    // Pushed after setLanguage, so a handler of the event finds the new language in force.
    pushUserEvent(ON_LANGUAGE_CHANGED, 0, nullptr);
    setVisible(false);
}

}  // namespace Editor
