#pragma once
// The phone forms' "me" page: the language, watermark and about rows, the bottom bar with the
// "me" entry current, and the dialogs the rows open (each made on first use and kept). The main
// window owns the one page once the bottom bar has made it. UI thread only.
#include <SDL.h>

#include "ui/LayoutBase.h"
#include "ui/UIBase.h"

namespace Editor {

class ButtonGroup;
class ColorLabel;
class ColorLabelBlockEvent;
class ImageLabel;
class MePanelAboutDialog;
class MePanelWatermarkDialog;
class PhoneHomeMenu;
class TextLabel;

class MePanel : public UIBase {
public:
    // The bottom sheet listing the interface languages.
    class LanguageSettingDialog : public UIBase {
    public:
        explicit LanguageSettingDialog(MePanel* parent);
        ~LanguageSettingDialog() override;

        // Stores and applies the language of entry `index`, then hides the sheet.
        void onLanguageChosen(int index);

        struct LanguageSettingDialogLayout : LayoutBase {
            explicit LanguageSettingDialogLayout(LanguageSettingDialog* dialog);
            ColorLabelBlockEvent* background = nullptr;
            ButtonGroup* languageBG = nullptr;
        };
        LanguageSettingDialogLayout mLayout;
        MePanel& mPage;
    };

    explicit MePanel(UIBase* parent);
    ~MePanel() override;

    // The back key hides the language sheet; it is always taken.
    bool onKeyDown(SDL_Scancode key) override;
    // The mouse's back button hides the language sheet while the page shows.
    void onSDLMessage(const SDL_Event& e) override;

    // "languageDesc": the display text of the stored language and the glyph U+E003.
    void updateLanguageDesc();

    struct MePanelLayout : LayoutBase {
        explicit MePanelLayout(MePanel* page);
        ImageLabel* aboutDescRedPoint = nullptr;
        ColorLabel* aboutSetting = nullptr;
        TextLabel* languageDesc = nullptr;
        UIBase* languageSetting = nullptr;
        UIBase* watermarkSetting = nullptr;
    };
    MePanelLayout mLayout;
    PhoneHomeMenu* mHomeMenu = nullptr;  // owned
    LanguageSettingDialog* mLanguageDialog = nullptr;
    MePanelAboutDialog* mAboutDialog = nullptr;
    MePanelWatermarkDialog* mWatermarkDialog = nullptr;
};

// The display text of the stored "language" preference as the "me" page shows it.
std::string languageDescription();

}  // namespace Editor
