/*
 * Builds a dialog whose shape depends on which of its strings are null. The constructor fills the
 * widgets, picks a two-button, one-button or buttonless arrangement and wires the clicks. Button
 * clicks and keys then meet in result(), which reports the answer, hides the dialog and may store
 * the option. Key handling reads the visibility the constructor set, so the two must change
 * together. The widget pointers may be null and are tested before use.
 */
#include "ui/MessageDialog.h"

#include "assets/EmbeddedLayouts.h"
#include "assets/ResourceRegistry.h"
#include "base/PreferencesUtil.h"
#include "ui/Button.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"
#include "ui/TextLabel.h"

namespace Editor {

namespace {

constexpr SDL_Scancode kMenuKey = static_cast<SDL_Scancode>(118);

// Yields 0 for a name the table lacks; find() is used so that a failed lookup adds no entry.
unsigned imageId(const char* name) {
    auto it = gTextureNames.find(name);
    return it == gTextureNames.end() ? 0u : static_cast<unsigned>(it->second);
}

// Tolerates a missing button or one without a text label; a null text empties the caption.
void setCaption(Button* button, const char* text) {
    if (!button) return;
    if (TextLabel* caption = button->findChildTextLabel()) caption->setText(text ? text : "");
}

}  // namespace

MessageDialog::MessageDialogLayout::MessageDialogLayout(MessageDialog* dialog) {
    bind({{"buttonLabel", boundMember(buttonLabel)},
          {"cancelImageButton", boundMember(cancelImageButton)},
          {"correctImageButton", boundMember(correctImageButton)},
          {"infoLable", boundMember(infoLable)},
          {"noLongerShowButton", boundMember(noLongerShowButton)},
          {"titleLable", boundMember(titleLable)}});
    LayoutManager::createLayoutCanonical(*this, dialog, embeddedLayoutMessageDialog());
}

// Members are constructed in declaration order, so the layout is built before mCallback and
// mOptionKey exist and must not touch them through the dialog pointer.
MessageDialog::MessageDialog(UIBase* parent, const char* title, const char* text,
                             std::function<void(bool)> callback, const char* confirmText,
                             const char* cancelText, const char* optionKey)
    : BlurLabelBlockEvent(parent),
      mLayout(this),
      mCallback(std::move(callback)),
      mOptionKey(optionKey ? optionKey : "") {
    MessageDialogLayout& l = mLayout;
    // The pointer decides, not the length: an empty key string still shows the box.
    if (l.noLongerShowButton) l.noLongerShowButton->setVisible(optionKey != nullptr);

    // Hidden first, so that text held by the layout itself does not appear when the caller gave
    // none.
    if (l.infoLable) l.infoLable->setVisible(false);
    if (text && l.infoLable) {
        l.infoLable->setVisible(true);
        l.infoLable->setText(text);
    }
    if (text && !title) {
        // The text stands alone as the message, in black.
        if (l.infoLable) l.infoLable->color = {0, 0, 0, 1};
        if (l.titleLable) l.titleLable->setVisible(false);
    } else if (l.titleLable) {
        // With both strings present the text keeps the colour from the layout; only a text without
        // a title turns black.
        l.titleLable->setVisible(false);
        if (title) {
            l.titleLable->setVisible(true);
            l.titleLable->setText(title);
        }
    }

    setCaption(l.correctImageButton, confirmText);
    setCaption(l.cancelImageButton, cancelText);

    // cancelText is tested first, so a cancel caption alone also gives two halves, with an empty
    // confirm caption. Cancel spans x 0 to 0.5 and confirm 0.5 to 1.
    if (cancelText) {
        if (l.buttonLabel) l.buttonLabel->setTexture(imageId("messagebox_button_2"));
        if (l.correctImageButton) l.correctImageButton->setRectScaled(UIRect(0.5f, 1, 0, 1), UIRect());
        if (l.cancelImageButton) l.cancelImageButton->setRectScaled(UIRect(0, 0.5f, 0, 1), UIRect());
    } else if (confirmText) {
        if (l.buttonLabel) l.buttonLabel->setTexture(imageId("messagebox_button_1"));
        if (l.cancelImageButton) l.cancelImageButton->setVisible(false);
        if (l.correctImageButton) l.correctImageButton->setRectScaled(UIRect(0, 1, 0, 1), UIRect());
    } else if (l.buttonLabel) {
        // Only the label is hidden, not the two buttons; onKeyDown therefore checks its visibility
        // to learn that there is nothing to press.
        l.buttonLabel->setVisible(false);
    }

    if (l.cancelImageButton) l.cancelImageButton->mOnClick = [this] { result(false); };
    if (l.correctImageButton) l.correctImageButton->mOnClick = [this] { result(true); };
    // Bypasses result(), so no option is stored either.
    if (!confirmText && !cancelText) mOnClick = [this] { setVisible(false); };
    updateLayout();
}

MessageDialog::~MessageDialog() = default;

bool MessageDialog::onKeyDown(SDL_Scancode key) {
    const MessageDialogLayout& l = mLayout;
    // A notice with only a confirm button has its cancel button hidden but the label shown, so
    // canCancel is false and canConfirm true, and Escape ends in result(true). Without buttons
    // both are false.
    const bool canCancel = l.cancelImageButton && l.cancelImageButton->mVisible && l.buttonLabel &&
                           l.buttonLabel->mVisible;
    const bool canConfirm = l.correctImageButton && l.buttonLabel && l.buttonLabel->mVisible;
    switch (key) {
        case SDL_SCANCODE_ESCAPE:
            if (canCancel) {
                result(false);
            } else if (canConfirm) {
                result(true);  // a notice's only button acknowledges it
            } else {
                setVisible(false);
            }
            break;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_RETURN2:
        case SDL_SCANCODE_KP_ENTER:
        case kMenuKey:
            if (canConfirm) {
                result(true);
            } else {
                setVisible(false);
            }
            break;
        default:
            break;
    }
    // While it is shown the dialog has the keyboard: nothing reaches the screen under it.
    return true;
}

// Members are used after the callback returns, so the callback must not delete this dialog.
void MessageDialog::result(bool confirmed) {
    if (mCallback) mCallback(confirmed);
    setVisible(false);
    Button* box = mLayout.noLongerShowButton;
    // The box is visible only if a key was passed, so a dialog without one writes no preference.
    if (box && box->mVisible && box->isCheckedInTree())
        gAppPreferences.setString("user_option_" + mOptionKey, "1");
}

}  // namespace Editor
