/*
 * Builds the option row from an embedded layout and forwards checks and callbacks to its button
 * group. Options come from the layout's "items" or from setItems, which turns each into a JSON
 * snippet, lets the group make the buttons, fits their captions and then checks the first. When
 * the layout gave no group, the methods do nothing or return -1 or null.
 */
#include "ui/SettingToggle.h"

#include <list>
#include <nlohmann/json.hpp>

#include "assets/EmbeddedLayouts.h"
#include "base/DeviceInfo.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"
#include "ui/TextLabel.h"

namespace Editor {

SettingToggle::SettingToggle() {
    mLayout.bind({{"settings", boundMember(mLayout.settings)}});
    LayoutManager::createLayoutCanonical(mLayout, this, embeddedLayoutSettingToggle());
}

void SettingToggle::initLayout(LayoutBase& binder, nlohmann::json& node) {
    UILayout::initLayout(binder, node);
    std::vector<SettingToggleItem> items;
    if (auto it = node.find("items"); it != node.end()) {
        for (const auto& text : *it) items.push_back({text.get<std::string>(), 0});
    }
    setItems(items);
}

// Swaps the -1 marker for a fixed shrink width: a field 60 points wide gives -(60 - 8) = -52. A
// caption with another warpLength is left alone.
void SettingToggle::fitCaption(Button& button) {
    ImageLabel* field = button.findChild<ImageLabel>();
    TextLabel* caption = button.findChildTextLabel();
    if (!field || !caption || caption->mWarpLength != -1) return;
    const int fieldPoints = static_cast<int>(field->getWidth() / UI_SCALE);
    if (fieldPoints <= 2 * kCaptionMargin) return;
    caption->mWarpLength = -(fieldPoints - 2 * kCaptionMargin);
    const std::string text = caption->mSourceText;
    // setText returns early for the text it already holds, so the label is emptied first to make
    // it render with the new width.
    caption->setText(nullptr);
    caption->setText(text.c_str());
}

std::string settingToggleSnippet(const SettingToggleItem& item) {
    nlohmann::json snippet = {{"userData", item.userData}, {"ui001", {{"text", item.text}}}};
    return snippet.dump();
}

void SettingToggle::setItems(const std::vector<SettingToggleItem>& items) {
    if (!mLayout.settings) return;
    std::list<std::string> snippets;
    for (const SettingToggleItem& item : items) snippets.push_back(settingToggleSnippet(item));
    mLayout.settings->setItems(snippets);
    for (Button* button : mLayout.settings->mItems) fitCaption(*button);
    // Runs after the fitting, because that changed the caption sizes.
    mLayout.settings->updateLayout();
    mLayout.settings->setCheckIndex(0, true);
}

int SettingToggle::getCheckIndex() const {
    return mLayout.settings ? mLayout.settings->getCheckIndex() : -1;
}

UIBase* SettingToggle::getCheckedItem() const {
    if (!mLayout.settings || mLayout.settings->mItems.empty()) return nullptr;
    const int index = getCheckIndex();
    if (index < 0 || index >= static_cast<int>(mLayout.settings->mItems.size()))
        return mLayout.settings->mItems.front();
    return mLayout.settings->mItems[index];
}

void SettingToggle::setCheckCallback(std::function<void(const UIBase* item, int index)> callback) {
    if (mLayout.settings) mLayout.settings->onItemChecked = std::move(callback);
}

}  // namespace Editor
