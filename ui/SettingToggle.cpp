#include "ui/SettingToggle.h"

#include <list>
#include <nlohmann/json.hpp>

#include "assets/EmbeddedLayouts.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/LayoutManager.h"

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

std::string settingToggleSnippet(const SettingToggleItem& item) {
    nlohmann::json snippet = {{"userData", item.userData}, {"ui001", {{"text", item.text}}}};
    return snippet.dump();
}

void SettingToggle::setItems(const std::vector<SettingToggleItem>& items) {
    if (!mLayout.settings) return;
    std::list<std::string> snippets;
    for (const SettingToggleItem& item : items) snippets.push_back(settingToggleSnippet(item));
    mLayout.settings->setItems(snippets);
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
