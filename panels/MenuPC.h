#pragma once
// The desktop form's editing menu: a wrapping row of mode buttons, chosen by the kind of the
// opened media, that keeps the button of the current editor state checked and answers the digit
// keys 1 to 9 and 0 (the first ten items). A choice switches the editor state through
// ON_SWITCH_EDITOR_MODE, or asks to clear every edit (the last item). UI thread only.
#include "panels/MenuBase.h"

namespace Editor {

class MenuPC : public MenuBase {
public:
    explicit MenuPC(UIBase* parent);
    ~MenuPC() override;

    // Digit keys check the item they address, with notification.
    bool onKeyDown(SDL_Scancode key) override;
    // Checks, without notification, the item of the state's mode by the fixed (mode, icon)
    // table; an unmatched state leaves the checked item as it was.
    void onEditorStateChanged(EditorStateBase* state) override;
    // ON_WINDOW_RESIZED sets the wrap width again.
    void onSDLMessage(const SDL_Event& e) override;

    // The group's selection callable.
    void onItemChosen(UIBase* item);
    // onEditorStateChanged by mode number (a KeyFrameType value; -1 for none).
    void checkItemOfState(int mode);
    // The group wraps at the menu's width less 300 points.
    void updateWrapWidth();
};

}  // namespace Editor
