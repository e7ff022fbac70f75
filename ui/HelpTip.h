#pragma once
// The desktop hover tip: a small grey-on-white box under the pointer, shown once the pointer has
// rested 1.001 s over widgets with the same "helpTip" text, at once while tips are warm (less
// than 0.5 s since a tip was last shown), gone three frames after the last request, and kept
// hidden for a text after a mouse-button press until the pointer leaves. The tip itself stays
// visible; only its background is shown or hidden. UI thread only.
#include <cstdint>
#include <string>

#include "ui/ColorLabel.h"
#include "ui/TextLabel.h"
#include "ui/UIBase.h"

namespace Editor {

class HelpTip : public UIBase {
public:
    // A child of `parent`, the main window.
    explicit HelpTip(UIBase* parent);
    ~HelpTip() override;

    void drawSelf(UIPrograme& ctx) override;
    // ON_MOUSE_BUTTON dismisses the current text.
    void onSDLMessage(const SDL_Event& e) override;
    // A request for `text` at the pointer (x, y), drawable pixels with the origin at the bottom
    // left; made every frame while the pointer is over a widget with that help text. A tip that
    // would pass the window's right edge is put to the left of the pointer instead.
    void show(const std::string& text, int x, int y);

    ColorLabel mBackground{this, UIRect(0, 1, 0, 1), UIRect(), {1, 1, 1, 1}};
    TextLabel mLabel{&mBackground, UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0,   0, nullptr,
                     12,           {0.5f, 0.5f, 0.5f, 1},          200, 1, 0};
    int mFramesLeft = 0;
    int64_t mRequestedAt = 0;   // steady clock, ns
    int64_t mVisibleSince = 0;  // steady clock, ns
    std::string mCurrentText;
    std::string mDismissedText;
};

}  // namespace Editor
