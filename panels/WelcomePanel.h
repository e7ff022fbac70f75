#pragma once
// The first-start welcome page of the phone forms: it covers the screen until the user agrees to
// the privacy policy once, which the global preference "has_show_welcome_panel" records. Declining
// only shows a reminder; the page can be left by agreeing alone. UI thread only.
#include "ui/LayoutBase.h"
#include "ui/UIBase.h"

namespace Editor {

class ColorLabel;
class ColorLabelBlockEvent;
class PrivacyDialog;
class TextLabel;

inline constexpr char kWelcomeShownPreference[] = "has_show_welcome_panel";

// Whether the welcome page is due: the preference is absent or 0.
bool welcomePanelDue();

class WelcomePanel : public UIBase {
public:
    explicit WelcomePanel(UIBase* parent);
    ~WelcomePanel() override;

    // Hides the page and stores "has_show_welcome_panel" = "1".
    void agree();

    struct WelcomePanelLayout : LayoutBase {
        explicit WelcomePanelLayout(WelcomePanel* page);
        ColorLabel* agreeButton = nullptr;
        ColorLabelBlockEvent* checkDialogBack = nullptr;
        ColorLabel* checkDialogAgreeButton = nullptr;
        UIBase* checkDialogNoAgree = nullptr;
        ColorLabel* noAgreeButton = nullptr;
        TextLabel* privacyPolicyLabel = nullptr;
    };
    WelcomePanelLayout mLayout;
    PrivacyDialog* mPrivacyDialog = nullptr;  // owned
};

}  // namespace Editor
