#pragma once
// The two screens that choose the logo watermark's place for photos and for videos: the
// watermark page of the settings dialog and the watermark dialog of the "me" page. Each shows a
// preview picture with the logo where the choice puts it, the media kind switch and six place
// buttons per kind; a choice writes the kind's marker file at once (WatermarkChoice.h), which the
// export view reads before each export. UI thread only, GL context current (the preview's logo
// owns a texture).
#include <SDL.h>

#include <memory>

#include "ui/LayoutBase.h"
#include "ui/UIBase.h"

namespace Editor {

class ButtonGroup;
class ImageLabel;
class ScrollBar;
class WatermarkLogo;

// The preview both screens share: the logo over the preview picture, reloaded from the markers
// for the kind shown.
class WatermarkPreview {
public:
    explicit WatermarkPreview(ImageLabel* previewLabel);
    ~WatermarkPreview();
    // Loads the logo of the kind at the preview picture's size (an empty media path: the default
    // logo).
    void reload(bool isVideo);
    // Pre-checks the two groups' buttons from the marker files, without notification.
    static void checkChosenButtons(ButtonGroup* pictureGroup, ButtonGroup* videoGroup);

    ImageLabel* mPreviewLabel;
    std::unique_ptr<WatermarkLogo> mLogo;
};

class WatermarkPanel : public UIBase {
public:
    explicit WatermarkPanel(UIBase* parent);
    ~WatermarkPanel() override;

    // 0 photos, 1 videos: shows that kind's buttons and its logo.
    void onKindChosen(int index);
    void onPositionChosen(bool isVideo, int index);

    struct WatermarkPanelLayout : LayoutBase {
        explicit WatermarkPanelLayout(WatermarkPanel* page);
        ButtonGroup* pictureBG = nullptr;
        ImageLabel* previewLabel = nullptr;
        ButtonGroup* tempTypeBG = nullptr;
        ButtonGroup* videoBG = nullptr;
    };
    WatermarkPanelLayout mLayout;
    std::unique_ptr<WatermarkPreview> mPreview;
};

class MePanelWatermarkDialog : public UIBase {
public:
    explicit MePanelWatermarkDialog(UIBase* parent);
    ~MePanelWatermarkDialog() override;

    // 0 videos, 1 photos (the dialog's own order).
    void onKindChosen(int index);
    void onPositionChosen(bool isVideo, int index);
    // The back key hides the dialog (taken); other keys are declined.
    bool onKeyDown(SDL_Scancode key) override;
    // The mouse's back button hides the dialog while it shows.
    void onSDLMessage(const SDL_Event& e) override;

    struct MePanelWatermarkDialogLayout : LayoutBase {
        explicit MePanelWatermarkDialogLayout(MePanelWatermarkDialog* dialog);
        ImageLabel* backButton = nullptr;
        ButtonGroup* pictureBG = nullptr;
        ScrollBar* pictureScrollBar = nullptr;
        ImageLabel* previewLabel = nullptr;
        ButtonGroup* typeBG = nullptr;
        ButtonGroup* videoBG = nullptr;
        ScrollBar* videoScrollBar = nullptr;
    };
    MePanelWatermarkDialogLayout mLayout;
    std::unique_ptr<WatermarkPreview> mPreview;

private:
    // Scrolls the strip so the chosen button's centre moves to its middle.
    void centreChosen(ScrollBar* scroller, ButtonGroup* group, int index);
};

}  // namespace Editor
