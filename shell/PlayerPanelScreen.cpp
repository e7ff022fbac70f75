#include "shell/PlayerPanelScreen.h"

#include <typeinfo>
#include <vector>

#include "editor/EditorStateBase.h"
#include "export/ExportingPanel.h"
#include "player/PlayerPanel.h"
#include "shell/FileDialog.h"
#include "shell/PanelsLink.h"
#include "views/ExportView.h"
#include "views/PanoView.h"

namespace Editor {
namespace {

// The pano view of window 0 in a widget subtree, or null.
PanoView* firstPanoView(UIBase* widget) {
    auto* pano = dynamic_cast<PanoView*>(widget);
    if (pano && pano->mWindow == 0) return pano;
    for (UIBase* child : widget->mChildren) {
        if (PanoView* found = child ? firstPanoView(child) : nullptr) return found;
    }
    return nullptr;
}

}  // namespace

PlayerPanelScreen::PlayerPanelScreen(UIBase* parent, MainWindowAudio* audio, std::function<void()> back,
                                     PlayerPanel::MessageDialog dialog, PlayerPanel::Toast toast)
    : mPanel(std::make_unique<PlayerPanel>(parent, audio ? audio->soundPlayer() : nullptr)), mAudio(audio) {
    mPanel->setMessageDialog(std::move(dialog));
    mPanel->setToast(std::move(toast));
    // The export's "save as" asks through the desktop's own dialog (zenity or kdialog).
    mPanel->mExportSaveDialog = [](const std::string& title, const std::string& proposal,
                                   const std::string& pattern) {
        return saveFileWithDesktopDialog(title, proposal, {pattern});
    };
    mPanel->mBackRequest = [panel = mPanel.get(), alive = std::weak_ptr<int>(mAlive),
                            back = std::move(back)] {
        // The key is still being dispatched through the panel, and going back deletes it: the
        // main window goes back at its next draw, unless this player has gone by then (a second
        // Escape of the same burst must not also leave the explorer, which ends the program).
        if (!back || !panel->mParent) return;
        panel->mParent->postTask([alive, back] {
            if (!alive.expired()) back();
        });
    };
    linkPanelsToPlayer(mPanel.get());
}

PlayerPanelScreen::~PlayerPanelScreen() {
    linkPanelsToPlayer(nullptr);
}

UIBase* PlayerPanelScreen::widget() {
    return mPanel.get();
}

int PlayerPanelScreen::init() {
    return mPanel->init();
}

void PlayerPanelScreen::applyTemplate(const std::string& path) {
    // The key-frame reader takes a file name as well as a template's text.
    mPanel->applyTemplate(path);
}

void PlayerPanelScreen::setViewOrientation(const float* quaternion) {
    ExportView* view = mPanel->exportView();
    if (!view) return;
    view->setViewOrientation(quaternion ? std::vector<float>(quaternion, quaternion + 4)
                                        : std::vector<float>());
    // A fixed orientation owns the pitch: vertical drags of the first window no longer move it.
    if (PanoView* pano = firstPanoView(view)) pano->mCamera.mPitchEnabled = quaternion == nullptr;
}

bool PlayerPanelScreen::isPlaying() {
    return mPanel->isPlaying();
}

void PlayerPanelScreen::storePlaying(bool playing) {
    // The program's setPlayState announces the change itself.
    mPanel->storePlaying(playing);
}

int PlayerPanelScreen::editorStateType() {
    return gEditorState ? static_cast<int>(gEditorState->mType) : -1;
}

bool PlayerPanelScreen::hasExportingPanel() {
    for (UIBase* child : mPanel->mChildren) {
        if (child && typeid(*child) == typeid(ExportingPanel)) return true;
    }
    return false;
}

}  // namespace Editor
