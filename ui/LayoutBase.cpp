/*
 * Tears down a built layout and registers its id members.
 */
#include "ui/LayoutBase.h"

#include "ui/UIBase.h"

namespace Editor {

LayoutBase::~LayoutBase() {
    // Nested records go first, while widgets of this record that their containers may hang from
    // still exist.
    for (LayoutBase* nested : mNested) delete nested;
    mNested.clear();
    mIdMap.clear();
    for (UIBase* widget : mWidgets) delete widget;
    mWidgets.clear();
}

void LayoutBase::bind(std::initializer_list<std::pair<const char*, UIBase**>> ids) {
    mIdMap.clear();
    for (const auto& [id, member] : ids) {
        *member = nullptr;
        mIdMap.emplace(id, member);
    }
}

}  // namespace Editor
