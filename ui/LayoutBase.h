#pragma once
// The owner of a built layout: every widget the layout loader makes for a screen, dialog or
// composite widget belongs to one LayoutBase record and is deleted with it, children first. A
// screen derives its own record from it, adds one pointer member per widget it wants to reach and
// registers them by id in mIdMap before it builds its layout text. UI thread only.
#include <initializer_list>
#include <list>
#include <map>
#include <string>
#include <utility>

namespace Editor {

class UIBase;

class LayoutBase {
public:
    LayoutBase() = default;
    LayoutBase(const LayoutBase&) = delete;
    LayoutBase& operator=(const LayoutBase&) = delete;
    // Destroys the nested records (with their widgets), clears the id map, then deletes every
    // widget front to back. Widgets are appended after their subtree, so children go first; each
    // child's destructor leaves its still-living parent.
    ~LayoutBase();

    // Fills mIdMap from (id, member address) pairs, clearing it first; a repeated id keeps its
    // first member. Every member is set to null.
    void bind(std::initializer_list<std::pair<const char*, UIBase**>> ids);

    bool mEditorMode = false;                // built for the layout editor: "onlyEditor" nodes and includes
    bool mCanonical = false;                 // the text is canonical; pre-processing is skipped
    std::list<UIBase*> mWidgets;             // owned, in the order they were finished
    std::map<std::string, UIBase**> mIdMap;  // id -> member that receives the widget
    std::list<LayoutBase*> mNested;          // owned records of included layout files
};

// The address of a binder member typed as a widget class, as mIdMap stores it. Every bound class
// has UIBase as its first base, so the widget's address is the same through either type.
template <typename T>
UIBase** boundMember(T*& member) {
    return reinterpret_cast<UIBase**>(&member);
}

}  // namespace Editor
