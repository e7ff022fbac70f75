#pragma once
// The about dialog of the "me" page: the logo, the product name and version, the privacy-policy
// link (which opens the privacy dialog over it) and an update row that this build keeps hidden.
// The "me" page owns it. UI thread only.
#include <SDL.h>

#include "ui/LayoutBase.h"
#include "ui/UIBase.h"

namespace Editor {

class ColorLabelBlockEvent;
class ImageLabel;
class PrivacyDialog;
class TextLabel;

// The application preference holding the contact line under the privacy link.
inline constexpr char kContactLinePreference[] = "contact_line";
inline constexpr char kDefaultContactLine[] = "support@orvex-camera.com";

class MePanelAboutDialog : public UIBase {
public:
    explicit MePanelAboutDialog(UIBase* parent);
    ~MePanelAboutDialog() override;

    // The back key closes the privacy dialog when it shows, else hides this dialog; always taken.
    bool onKeyDown(SDL_Scancode key) override;
    // ON_UPDATE_CHECKED: the update row's texts and, while shown, a toast for a failed check;
    // the mouse's back button acts as the back key.
    void onSDLMessage(const SDL_Event& e) override;

    void onVersionUpdateClicked();

    struct MePanelAboutDialogLayout : LayoutBase {
        explicit MePanelAboutDialogLayout(MePanelAboutDialog* dialog);
        ImageLabel* backButton = nullptr;
        ColorLabelBlockEvent* background = nullptr;
        UIBase* privacyPolicyBack = nullptr;
        TextLabel* versionText = nullptr;
        UIBase* versionUpdate = nullptr;
        ImageLabel* versionUpdateRedPoint = nullptr;
        TextLabel* versionUpdateText = nullptr;
        TextLabel* contactLine = nullptr;  // the contact line under the privacy link
    };
    MePanelAboutDialogLayout mLayout;
    PrivacyDialog* mPrivacyDialog = nullptr;  // owned; at most one

private:
    void showNewerVersion();
};

}  // namespace Editor
