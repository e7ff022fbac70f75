#pragma once
// The modal question or notice over a blurred backdrop: a title and/or a text, up to two buttons
// and an optional check box for not showing the notice again (kept in the application
// preferences as "user_option_<key>" = "1"), with one result callback. Created visible; its
// result hides it, and its creator (the main window) deletes it when it makes the next one.
// UI thread only (GL context current).
#include <functional>
#include <string>

#include "ui/BlurLabelBlockEvent.h"
#include "ui/LayoutBase.h"

namespace Editor {

class Button;
class ImageLabel;
class TextLabel;

class MessageDialog : public BlurLabelBlockEvent {
public:
    // Null texts are absent: no title, no text, no caption, no check box (optionKey null).
    // Without confirmText and cancelText a click anywhere closes the notice, without callback.
    MessageDialog(UIBase* parent, const char* title, const char* text, std::function<void(bool)> callback,
                  const char* confirmText, const char* cancelText, const char* optionKey);
    ~MessageDialog() override;

    // The dialog takes every key while it is shown. Return (either Enter, or the Menu key)
    // confirms; Escape cancels, or closes a notice that has only its confirm button (as that
    // button would). A notice without buttons closes on either.
    bool onKeyDown(SDL_Scancode key) override;

    struct MessageDialogLayout : LayoutBase {
        explicit MessageDialogLayout(MessageDialog* dialog);
        ImageLabel* buttonLabel = nullptr;
        Button* cancelImageButton = nullptr;
        Button* correctImageButton = nullptr;
        TextLabel* infoLable = nullptr;
        Button* noLongerShowButton = nullptr;
        TextLabel* titleLable = nullptr;
    } mLayout;
    std::function<void(bool)> mCallback;
    std::string mOptionKey;

private:
    // The callback, then hiding, then the remembered choice (on confirm and cancel alike).
    void result(bool confirmed);
};

}  // namespace Editor
