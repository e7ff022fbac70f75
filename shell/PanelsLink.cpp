/*
 * Fills the record through which the panels reach the rest of the program, in two groups with
 * different lifetimes. linkPanelsToMainWindow sets the entries that look up gMainWindow at each
 * call. linkPanelsToPlayer sets those that act on the open player, by way of linkPanelsToViews;
 * they hold the bare player pointer, so they must be cleared with a null panel before that player
 * is deleted. Neither group overwrites the other's entries.
 */
#include "shell/PanelsLink.h"

#include <utility>

#include "editor/EditorStateBase.h"
#include "views/ExportView.h"
#include "views/PanoView.h"
#include "player/PlayerPanel.h"
#include "panels/ExplorerPanel.h"
#include "panels/PanelsHost.h"
#include "shell/MainWindow.h"
#include "base/UpdateInfo.h"
#include "stitch/SensorHelperApi.h"
#include "timeline/KeyFrameManager.h"

namespace Editor {

void linkPanelsToMainWindow() {
    PanelsHost& host = panelsHost();
    host.showToast = [](const char* text) { MainWindow::showToast(text, false); };
    host.showMessageDialog = [](const char* title, const char* text, std::function<void(bool)> result,
                                const char* confirm, const char* cancel) {
        MainWindow::showMessageDialog(title, text, std::move(result), confirm, cancel, nullptr);
    };
    host.back = [] {
        if (gMainWindow) gMainWindow->onBack();
    };
    host.backThen = [](std::function<void()> after) {
        if (!gMainWindow) return;
        // Going back deletes the player and the state whose dialog or button asked: both run at
        // the main window's next draw, outside that dispatch.
        gMainWindow->postTask([after = std::move(after)] {
            // Tested again because the window may have gone between posting and running. The
            // follow-up comes second, so it finds the player already closed.
            if (gMainWindow) gMainWindow->onBack();
            if (after) after();
        });
    };
    host.openForEditing = [](const std::string& path) {
        MainWindow::openFile(("exe -i " + quoteOpenRequestValue(path)).c_str());
    };
    host.showOpenFileDialog = [] {
        if (gMainWindow) gMainWindow->showOpenFileDialog();
    };
    host.reloadExplorer = [] {
        if (!gMainWindow) return;
        // Searches the window's direct children by type, so a hidden explorer is reloaded as well,
        // and without one nothing happens.
        for (UIBase* child : gMainWindow->mChildren) {
            if (auto* explorer = dynamic_cast<ExplorerPanel*>(child)) explorer->loadDirectory();
        }
    };
    host.offeredBuildNumber = [] {
        const auto info = gMainWindow ? gMainWindow->updateInfo() : nullptr;
        // 0 stands for no known update.
        return info ? info->buildNumber : 0;
    };
}

// `views` is called anew at each use instead of keeping its result, since the view can be missing
// or replaced.
void linkPanelsToViews(std::function<ExportView*()> views, std::function<void()> redecode,
                       std::function<int()> stateType) {
    PanelsHost& host = panelsHost();
    // Empties every entry set below, which also releases what the lambdas captured. Panels must
    // test an entry before calling it, as an empty std::function throws.
    if (!views) {
        host.currentViewCamera = nullptr;
        host.currentWindowId = nullptr;
        host.hasGps = nullptr;
        host.setMirrorImage = nullptr;
        host.setDistortionCorrection = nullptr;
        host.setLensProtected = nullptr;
        host.redecodeCurrentFrame = nullptr;
        host.editorStateType = nullptr;
        return;
    }
    host.currentViewCamera = [views]() -> PanoCamera* {
        ExportView* view = views();
        PanoView* window = view ? view->currentPanoView() : nullptr;
        // Points into the current window, so it is valid only while that window lives; callers
        // should not store it.
        return window ? &window->mCamera : nullptr;
    };
    host.currentWindowId = [views] {
        ExportView* view = views();
        PanoView* window = view ? view->currentPanoView() : nullptr;
        // -1 means there is no current window.
        return window ? window->mWindow : -1;
    };
    host.hasGps = [views] {
        ExportView* view = views();
        return view && view->mSensorHelper && sensorHelperHasGps(view->mSensorHelper);
    };
    host.setMirrorImage = [views](bool on) {
        if (ExportView* view = views()) view->setMirrorImage(on);
    };
    host.setDistortionCorrection = [views](bool on) {
        if (ExportView* view = views()) view->setDistortionCorrection(on);
    };
    host.setLensProtected = [views](int flag) {
        if (ExportView* view = views()) view->setLensProtected(flag);
    };
    host.redecodeCurrentFrame = std::move(redecode);
    host.editorStateType = std::move(stateType);
}

void linkPanelsToPlayer(PlayerPanel* panel) {
    if (!panel) {
        linkPanelsToViews(nullptr, nullptr, nullptr);
        return;
    }
    // Captures the bare pointer without owning the player.
    linkPanelsToViews([panel] { return panel->exportView(); },
                      // Seeking again to the playhead decodes and draws the current frame anew.
                      [panel] { panel->requestSeek(currentPlayTime.load()); },
                      [] { return gEditorState ? static_cast<int>(gEditorState->mType) : -1; });
}

}  // namespace Editor
