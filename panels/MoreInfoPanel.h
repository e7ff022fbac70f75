#pragma once
// The editor's "more" panel for the open media (gStitchInfo): its image settings (lens guards,
// distortion correction, mirror image), stored in the media's own preference file and applied at
// once to the open player's views; its kind, capture time and a one-line summary with the
// button to the full file information; on the app-host form the delete and favourite buttons.
// Building it pauses playback; closing only hides it. Texts and check states are taken once.
//
// Threads: UI thread only.
#include <memory>
#include <string>

#include "ui/LayoutBase.h"
#include "ui/UIBase.h"

namespace Editor {

class BlurLabelBlockEvent;
class Button;
class ColorLabel;
class FileInfoPanel;
class ImageLabel;
class TextLabel;
class VerticalLayout;

// The summary line: for a video the duration "%02d:%02d" and "•", the resolution and "•", for a
// video the frame rate "%.1ffps" and "•", then the size.
std::string moreInfoSummary();

class MoreInfoPanel : public UIBase {
public:
    struct MoreInfoPanelLayout : LayoutBase {
        MoreInfoPanelLayout();
        BlurLabelBlockEvent* background = nullptr;
        Button* closeButton = nullptr;
        VerticalLayout* imageSetting = nullptr;
        UIBase* lensProtected = nullptr;
        UIBase* distortionCorrection = nullptr;
        Button* mirrorImageButton = nullptr;
        TextLabel* fileType = nullptr;
        ImageLabel* infoButton = nullptr;
        TextLabel* takePhotoTime = nullptr;
        TextLabel* simpleFileInfo = nullptr;
        ColorLabel* deleteButton = nullptr;
        Button* collectButton = nullptr;
        UIBase* bottomSpace = nullptr;
    };

    explicit MoreInfoPanel(UIBase* parent);
    ~MoreInfoPanel() override;

    // The system back key closes the panel (see FileInfoPanel::onKeyDown).
    bool onKeyDown(SDL_Scancode key) override;

    void onLensGuardClicked();
    void onDistortionClicked();
    void onMirrorClicked();
    // Hides this panel and opens the file information of the open media under its parent.
    void onInfoClicked();
    void onCollectClicked();
    void onDeleteClicked();
    void onDeleteAnswered(bool confirmed);
    void close();

    // The check button of a setting row: its first child that is exactly a Button.
    static Button* rowButton(UIBase* row);

    MoreInfoPanelLayout mLayout;
    std::unique_ptr<FileInfoPanel> mFileInfoPanel;
};

}  // namespace Editor
