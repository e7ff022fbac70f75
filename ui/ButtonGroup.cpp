/*
 * Builds buttons from JSON merged over a template, lays them out in rows and turns their clicks
 * into a selection. Each item gets the toggle callback, which applies the single or multiple rule
 * and reports the item's index. Items are deleted before the layout record that owns their
 * children, both on destruction and when setItems replaces them.
 */
#include "ui/ButtonGroup.h"

#include <algorithm>
#include <cstdint>

#include "base/DeviceInfo.h"
#include "base/Log.h"
#include "ui/Button.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"

namespace Editor {

ButtonGroup::ButtonGroup() {
    mFitContent = true;
}

ButtonGroup::~ButtonGroup() {
    onItemChecked = nullptr;
    onItemUnchecked = nullptr;
    deleteItems();
    mItemLayout.reset();
}

void ButtonGroup::deleteItems() {
    while (!mItems.empty()) {
        Button* last = mItems.back();
        mItems.pop_back();
        delete last;
    }
}

void ButtonGroup::initLayout(LayoutBase& layout, nlohmann::json& node) {
    UIBase::initLayout(layout, node);
    space = node.value("space", 0.0f);
    columnCount = node.value("columnCount", 1000);
    rowSpace = static_cast<float>(node.value("rowSpace", 0));
    allowSelectMulti = node.value("allowSelectMulti", false);
    if (auto temp = node.find("temp"); temp != node.end()) {
        mItemTemplate = *temp;
        for (auto& [key, value] : node.items()) {
            // Takes object entries such as "item0" and skips plain values. The JSON library keeps
            // keys in string order, so "item10" is built before "item2".
            if (key.size() <= 3 || key.find("item") == std::string::npos || !value.is_object()) continue;
            nlohmann::json merged = mItemTemplate;
            // The true merges nested objects key by key, so an item overrides single keys of a
            // template object and keeps the others.
            merged.update(value, true);
            addItem(LayoutManager::createWidget(this, layout, merged));
        }
        updateLayout();
    }
    setCheckIndex(node.value("checkIndex", -1), false);
}

void ButtonGroup::addItem(UIBase* item) {
    if (!item) return;
    auto* button = dynamic_cast<Button*>(item);
    if (!button) {
        logError("ButtonGroup::addItem dynamic_cast Button failed");
        delete item;
        return;
    }
    button->setClickCallback(makeToggleCallback());
    mItems.push_back(button);
}

void ButtonGroup::setItems(const std::list<std::string>& snippets) {
    deleteItems();
    mItemLayout = std::make_unique<LayoutBase>();
    for (const std::string& snippet : snippets) {
        try {
            nlohmann::json merged = mItemTemplate.is_null() ? nlohmann::json::object() : mItemTemplate;
            merged.update(nlohmann::json::parse(snippet), true);
            addItem(LayoutManager::createWidget(this, *mItemLayout, merged));
        } catch (const std::exception& e) {
            logError("ButtonGroup::setItems skipped a snippet [%s]", e.what());
        }
    }
    updateLayout();
}

std::function<void(UIBase*)> ButtonGroup::makeToggleCallback() {
    return [this](UIBase* item) {
        // The item's flag was already flipped, so this must be read before the single-selection
        // code below changes it. Clicking the checked item again in single mode therefore leaves
        // it checked but reports onItemUnchecked.
        const bool nowUnchecked = !item->isCheckedInTree();
        if (!allowSelectMulti) {
            for (Button* b : mItems) b->setCheck(false, false);
            item->setCheck(true, false);
        }
        auto it = std::find(mItems.begin(), mItems.end(), item);
        const int index = it == mItems.end() ? -1 : static_cast<int>(it - mItems.begin());
        if (nowUnchecked) {
            if (onItemUnchecked) onItemUnchecked(item, index);
        } else if (onItemChecked) {
            onItemChecked(item, index);
        }
    };
}

void ButtonGroup::setCheckIndex(int index, bool notify) {
    if (index == getCheckIndex()) return;
    if (index >= 0 && index < static_cast<int>(mItems.size())) {
        // setCheck runs the toggle callback, which is needed to clear the other items. Without
        // notify, onItemChecked is taken away for that call and put back afterwards.
        auto saved = onItemChecked;
        if (!notify) onItemChecked = nullptr;
        mItems[index]->setCheck(true, true);
        onItemChecked = saved;
        return;
    }
    // An index outside the items, such as -1, clears the selection without calling back.
    for (Button* b : mItems) b->setCheck(false, false);
}

int ButtonGroup::getCheckIndex() const {
    for (size_t i = 0; i < mItems.size(); ++i) {
        if (mItems[i]->isCheckedInTree()) return static_cast<int>(i);
    }
    return -1;
}

void ButtonGroup::uncheckAll() {
    for (size_t i = 0; i < mItems.size(); ++i) mItems[i]->setCheck(false, true);
}

Button* ButtonGroup::findItemByTexture(int textureId) {
    for (Button* b : mItems) {
        ImageLabel* image = b->findChild<ImageLabel>();
        if (image && static_cast<int>(image->textureId) == textureId) return b;
    }
    return nullptr;
}

void ButtonGroup::layoutChildren() {
    int x = 0, y = 0;
    auto newRow = [&](Button* item) {
        x = 0;
        // y goes down from 0 into negative values, by the height of the item at hand plus
        // rowSpace.
        y = static_cast<int>(y - (item->getHeight() / UI_SCALE + rowSpace));
    };
    for (size_t i = 0; i < mItems.size(); ++i) {
        Button* item = mItems[i];
        if (item->mVisible) {
            const int w = static_cast<int>(item->getWidth() / UI_SCALE);
            // Wraps before an item that would cross the limit; the 64-bit sum cannot overflow.
            // With items 100 wide, space 8 and a limit of 250, x runs 0, 108, and the third item
            // at 216 would end at 316, so it starts a new row.
            if (columnCount == 1000 && int64_t(x) + w > mMaxRowWidth) newRow(item);
            item->mPosX = x;
            item->mPosY = y;
            UIRect rel(0, 0, 1, 1);
            if (columnCount == 1) rel = UIRect(item->mRelativeRect.x0, item->mRelativeRect.x1, 1, 1);
            item->setRect(rel, item->mAbsoluteRect);
            x = static_cast<int>(w + space + x);
        }
        if (columnCount > 0 && (i + 1) % columnCount == 0) newRow(item);
    }
}

}  // namespace Editor
