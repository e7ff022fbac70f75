#pragma once
// Buttons in a grid or a wrapping row, built from JSON snippets over a shared item template,
// whose toggles become single or multiple selection reported by index. Menus, tab strips, option
// lists and settings rows are button groups. The group owns its items (built from its layout
// node or by setItems); the items' children belong to the layout record that built them.
// UI thread only.
#include <climits>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "ui/LayoutBase.h"
#include "ui/UIBase.h"

namespace Editor {

class Button;

class ButtonGroup : public UIBase {
public:
    ButtonGroup();
    ~ButtonGroup() override;

    // Base keys, then "space", "columnCount", "rowSpace", "allowSelectMulti", "temp" with the
    // node's "item" entries, and "checkIndex" (without notification) last.
    void initLayout(LayoutBase& layout, nlohmann::json& node) override;
    // Rows of items from the inner top-left; hidden items keep their place but count for the
    // column breaks. Positions are whole layout points.
    void layoutChildren() override;

    // Takes a button into the items with the group's toggle callback; anything else is refused
    // with a log line (and deleted: it belongs to no record).
    void addItem(UIBase* item);
    // Replaces the items: each snippet (a JSON object text) merged over the item template. A
    // snippet that is not valid JSON, or whose widget cannot be built, is skipped with a log line.
    // Snippets carrying outside text must be made with the JSON library (see SettingToggle).
    void setItems(const std::list<std::string>& snippets);
    void setCheckIndex(int index, bool notify);
    // First item checked itself or through its parent chain; -1 when none.
    int getCheckIndex() const;
    void uncheckAll();
    Button* findItemByTexture(int textureId);
    // The callback every item gets: selection rules, then onItemChecked / onItemUnchecked.
    std::function<void(UIBase*)> makeToggleCallback();

    nlohmann::json mItemTemplate;             // copy of the layout's "temp"
    std::unique_ptr<LayoutBase> mItemLayout;  // owner of the children of setItems' items
    std::deque<Button*> mItems;               // owned
    std::function<void(const UIBase* item, int index)> onItemChecked;
    std::function<void(const UIBase* item, int index)> onItemUnchecked;
    bool allowSelectMulti = false;
    float space = 0;             // points between the items of a row
    float rowSpace = 0;          // points between rows
    int columnCount = 1000;      // items per row; 1000: rows wrap at mMaxRowWidth
    int mMaxRowWidth = INT_MAX;  // points

private:
    void deleteItems();
};

}  // namespace Editor
