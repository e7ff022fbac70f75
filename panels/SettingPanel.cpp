/*
 * Builds the settings dialog and two of its pages. Checking an item in the left column leads to
 * showPage, which destroys the old page before it builds the next one under the right pane. The
 * two pages defined here load their state from gAppPreferences when built and write each choice
 * back at once, so a page can be deleted at any moment without a save step. Preferences and the
 * chosen item's index therefore outlive the widgets.
 */
#include "panels/SettingPanel.h"

#include <algorithm>
#include <list>
#include <map>
#include <nlohmann/json.hpp>

#include "assets/EmbeddedLayouts.h"
#include "base/LocalizationTable.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "panels/PanelsHost.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ColorLabel.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"

int gSettingPanelIndex = 0;

namespace Editor {

namespace {

// The program's own build number; an offered build above it marks the about item.
constexpr int kBuildNumber = 1880;

// Gives the preference text for a button's present check state; a missing button counts as off.
const char* checkedFlag(UIBase* button) {
    return button && button->isCheckedInTree() ? "1" : "0";
}

}  // namespace

LanguagePanel::LanguagePanelLayout::LanguagePanelLayout() {
    bind({{"languageItems", boundMember(languageItems)}});
}

LanguagePanel::LanguagePanel(UIBase* parent) : UIBase(parent) {
    LayoutManager::createLayout(this, mLayout, embeddedLayoutLanguagePanel());
    ButtonGroup* group = mLayout.languageItems;
    if (!group) return;
    // One item per language, the first rounded at its top and the last at its bottom.
    std::list<std::string> items;
    // Items are added in the order of gLanguages, because onLanguageChosen uses the item's index
    // directly as an index into that table.
    for (int i = 0; i < kLanguageCount; ++i) {
        nlohmann::json item = {{"ui000", {{"text", gLanguages[i].displayText}}}};
        if (i == 0) item["radiu"] = {0, 0, 8, 8};  // corners from the bottom left, anticlockwise
        if (i == kLanguageCount - 1) item["radiu"] = {8, 8, 0, 0};
        items.push_back(item.dump());
    }
    group->setItems(items);
    group->onItemChecked = [this](const UIBase*, int index) { onLanguageChosen(index); };
    std::map<std::string, std::string> all;
    gAppPreferences.readAll(all);
    const auto stored = all.find("language");
    const std::string code = stored == all.end() ? std::string() : stored->second;
    // A negative index from languageIndexOf falls back to the first language. The check is made
    // without notification, so merely opening the page stores nothing.
    group->setCheckIndex(std::max(0, languageIndexOf(code)), false);
}

LanguagePanel::~LanguagePanel() = default;

void LanguagePanel::onLanguageChosen(int index) {
    // Keeps the table access below within bounds.
    if (index < 0 || index >= kLanguageCount) return;
    const std::string code = gLanguages[index].code;
    // The choice is stored and applied before the event is pushed, so whoever handles
    // ON_LANGUAGE_CHANGED finds the new language in place.
    gAppPreferences.setString("language", code);
    setLanguage(code);
    pushUserEvent(ON_LANGUAGE_CHANGED, 0, nullptr);
}

GpuAccePanel::GpuAccePanelLayout::GpuAccePanelLayout() {
    bind({{"decodeItem", boundMember(decodeItem)}, {"encodeItem", boundMember(encodeItem)}});
}

GpuAccePanel::GpuAccePanel(UIBase* parent) : UIBase(parent) {
    LayoutManager::createLayout(this, mLayout, embeddedLayoutGpuAccePanel());
    mDecodeAtStart = 0;
    if (mLayout.decodeItem) mLayout.decodeItem->mOnClick = [this] { onDecodeClicked(); };
    if (mLayout.encodeItem) mLayout.encodeItem->mOnClick = [this] { onEncodeClicked(); };
    // Remembered for the comparison in the destructor. The default of 1 must be the same in both
    // places, or a preference that was never stored would look changed.
    mDecodeAtStart = gAppPreferences.getInt("gpu_decode", 1);
    if (mLayout.decodeItem && mDecodeAtStart == 1) mLayout.decodeItem->setCheck(true, false);
    if (mLayout.encodeItem && gAppPreferences.getInt("gpu_encode", 1) == 1)
        mLayout.encodeItem->setCheck(true, false);
}

GpuAccePanel::~GpuAccePanel() {
    // Only the net change counts: switching the decoder off and on again shows no message. Since
    // this is the destructor, it runs when another item is chosen as well as when the dialog
    // closes.
    if (gAppPreferences.getInt("gpu_decode", 1) == mDecodeAtStart) return;
    const PanelsHost& host = panelsHost();
    if (host.showMessageDialog) host.showMessageDialog(nullptr, "RestartTip", nullptr, "getInfo", nullptr);
}

void GpuAccePanel::onDecodeClicked() {
    // Reads the state the button has when its click callable runs, so the button must have
    // switched its check before calling.
    gAppPreferences.setString("gpu_decode", checkedFlag(mLayout.decodeItem));
}

void GpuAccePanel::onEncodeClicked() {
    gAppPreferences.setString("gpu_encode", checkedFlag(mLayout.encodeItem));
}

SettingPanel::SettingPanelLayout::SettingPanelLayout() {
    bind({{"settingItems", boundMember(settingItems)},
          {"rightBackground", boundMember(rightBackground)},
          {"updateRedPoint", boundMember(updateRedPoint)}});
}

SettingPanel::SettingPanel(UIBase* parent) : BlurLabelBlockEvent(parent) {
    LayoutManager::createLayout(this, mLayout, embeddedLayoutSettingPanel());
    mOnClick = [this] { close(); };
    if (mLayout.settingItems) {
        // The callable must be installed before the check below, because that notified check is
        // what builds the first page through showPage.
        mLayout.settingItems->onItemChecked = [this](const UIBase*, int index) { showPage(index); };
        mLayout.settingItems->setCheckIndex(gSettingPanelIndex, true);
    }
    const PanelsHost& host = panelsHost();
    // The host's callable may be unset, so it is tested first. The comparison is strict: an
    // offered build of 1880 leaves the point as it is, 1881 shows it.
    if (mLayout.updateRedPoint && host.offeredBuildNumber && host.offeredBuildNumber() > kBuildNumber)
        mLayout.updateRedPoint->setVisible(true);
}

SettingPanel::~SettingPanel() {
    // The pages were built with the right pane as their parent, so they are deleted while the
    // panel still stands.
    deletePages();
}

// Can be called repeatedly, as close and then the destructor do, since resetting an empty pointer
// does nothing. Deleting the hardware page may make it ask the host for the restart message.
void SettingPanel::deletePages() {
    mLanguagePanel.reset();
    mGpuAccePanel.reset();
    mWatermarkPanel.reset();
    mAboutPanel.reset();
}

void SettingPanel::showPage(int index) {
    deletePages();
    // Recorded even when the layout has no right pane. Choosing the current item again also comes
    // through here and rebuilds its page from the stored preferences.
    gSettingPanelIndex = index;
    UIBase* pane = mLayout.rightBackground;
    if (!pane) return;
    if (index == 0) mLanguagePanel = std::make_unique<LanguagePanel>(pane);
    if (index == 1) mGpuAccePanel = std::make_unique<GpuAccePanel>(pane);
    if (index == 2) mWatermarkPanel = std::make_unique<WatermarkPanel>(pane);
    if (index == 3) mAboutPanel = std::make_unique<AboutPanel>(pane);
}

// The panel object stays alive, but it has no page until showPage runs again.
void SettingPanel::close() {
    deletePages();
    setVisible(false);
}

void SettingPanel::onSDLMessage(const SDL_Event& e) {
    if (e.type == ON_UPDATE_CHECKED && mLayout.updateRedPoint)
        mLayout.updateRedPoint->setVisible(e.user.code == 1);
}

}  // namespace Editor
