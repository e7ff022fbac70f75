#pragma once
// The phone forms' editing menu: a horizontally scrolling bar of tool buttons along the bottom
// edge, whose items depend on the editing state that made it, hidden while the media plays. It
// keeps no item checked: every choice is a fresh one. A hint shows while items lie beyond the
// bar's right edge. UI thread only.
#include <list>
#include <string>

#include "panels/MenuBase.h"

namespace Editor {

class MenuPhone : public MenuBase {
public:
    MenuPhone(UIBase* parent, KeyFrameType current);
    ~MenuPhone() override;

    // Every frame: the bar shows only while nothing plays, the reset item only while the state
    // has key frames of its type, the hint only while items lie beyond the right edge.
    void drawSelf(UIPrograme& ctx) override;

    void onItemChosen(int index);
    // The download item the option "show_downlond_button" asks for: -2 "In queue" (disabled),
    // -1 "Download", 101 and above "Downloaded", any other value none.
    static void addDownloadItem(std::list<std::string>& items);
    void onDownloadConfirmed(bool confirmed);
};

}  // namespace Editor
