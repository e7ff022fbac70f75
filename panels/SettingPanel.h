#pragma once
// The desktop form's settings dialog: a modal box with a column of four items (language,
// hardware acceleration, watermark, about) and, beside it, the page of the chosen item, at most
// one page at a time. The item chosen last is kept for the process (gSettingPanelIndex), so a
// new panel opens on it. Also the two pages that exist only here: the interface language
// (gLanguages) and the hardware decoder and encoder switches.
//
// Threads: UI thread only.
#include <memory>
#include <string>
#include <utility>

#include "panels/AboutPanel.h"
#include "panels/Languages.h"
#include "panels/WatermarkPanel.h"
#include "ui/BlurLabelBlockEvent.h"
#include "ui/LayoutBase.h"

namespace Editor {

class Button;
class ButtonGroup;
class ColorLabel;
class ImageLabel;

// The language page: checks the stored "language"; a choice stores and applies it at once.
class LanguagePanel : public UIBase {
public:
    struct LanguagePanelLayout : LayoutBase {
        LanguagePanelLayout();
        ButtonGroup* languageItems = nullptr;
    };
    explicit LanguagePanel(UIBase* parent);
    ~LanguagePanel() override;
    void onLanguageChosen(int index);
    LanguagePanelLayout mLayout;
};

// The hardware page: "gpu_decode" and "gpu_encode" ("1" or "0", 1 by default). The player's
// decoder reads "gpu_decode" when it starts on a media file and the export reads "gpu_encode"
// for each export. Leaving the page after "gpu_decode" changed tells the user to restart.
class GpuAccePanel : public UIBase {
public:
    struct GpuAccePanelLayout : LayoutBase {
        GpuAccePanelLayout();
        Button* decodeItem = nullptr;
        Button* encodeItem = nullptr;
    };
    explicit GpuAccePanel(UIBase* parent);
    // Shows "RestartTip" when "gpu_decode" differs from the value the page was built with.
    ~GpuAccePanel() override;
    void onDecodeClicked();
    void onEncodeClicked();
    GpuAccePanelLayout mLayout;
    int mDecodeAtStart = 0;
};

class SettingPanel : public BlurLabelBlockEvent {
public:
    struct SettingPanelLayout : LayoutBase {
        SettingPanelLayout();
        ButtonGroup* settingItems = nullptr;
        ColorLabel* rightBackground = nullptr;
        ImageLabel* updateRedPoint = nullptr;
    };

    // Built over the parent, showing the page of gSettingPanelIndex.
    explicit SettingPanel(UIBase* parent);
    ~SettingPanel() override;

    // ON_UPDATE_CHECKED shows the red point of the about item for code 1 and hides it otherwise.
    void onSDLMessage(const SDL_Event& e) override;

    // Deletes the page there is, then builds page `index` (0 language, 1 hardware, 2 watermark,
    // 3 about) under the right pane; any other index leaves the pane empty.
    void showPage(int index);
    // Deletes the page and hides the panel (a click on the dimmed area outside the box).
    void close();
    void deletePages();

    SettingPanelLayout mLayout;
    std::unique_ptr<LanguagePanel> mLanguagePanel;
    std::unique_ptr<GpuAccePanel> mGpuAccePanel;
    std::unique_ptr<WatermarkPanel> mWatermarkPanel;
    std::unique_ptr<AboutPanel> mAboutPanel;
};

}  // namespace Editor

// The settings item chosen last; 0 at start, kept in memory only.
extern int gSettingPanelIndex;
