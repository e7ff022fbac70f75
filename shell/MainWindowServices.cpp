/*
 * Supplies the concrete parts behind the main window's interfaces and gives the panels their way
 * back to it. Downwards, the window calls the entries of the programServices record, and each page
 * comes back in a small adapter that owns the real panel. Upwards, panels call host records whose
 * lambdas end in MainWindow's methods; those needing the instance test gMainWindow first and do
 * nothing, or return an empty value, without it. Requests to open media travel as command-line
 * text, which is why paths have to be quoted.
 */
#include "shell/MainWindowServices.h"

#include <EGL/egl.h>
#include <SDL.h>

#include <cstdlib>

#include "base/HostCode.h"
#include "base/Log.h"
#include "camera/Favorites.h"
#include "camera/FileItemThumbMaker.h"
#include "cameraui/CameraPanel.h"
#include "cameraui/CameraPanelHost.h"
#include "gallery/GalleryPanel.h"
#include "media/AudioUtil.h"
#include "panels/ExplorerPanel.h"
#include "panels/MePanel.h"
#include "panels/PanelHost.h"
#include "panels/PhoneHomeMenu.h"
#include "shell/DesktopOpen.h"
#include "shell/MainWindow.h"
#include "shell/PlayerPanelScreen.h"
#include "ui/PlayState.h"
#include "ui/WaittingDialog.h"

namespace Editor {
namespace {

// The list-thumbnail worker as the main window holds it: stopped, then joined and freed, both
// before the UI context goes.
class ThumbnailWorker : public MainWindowWorker {
public:
    // Covers an owner that drops the handle without joining. After an explicit join this calls
    // destroy a second time.
    ~ThumbnailWorker() override { join(); }
    void stop() override {
        // The worker lives in this global rather than in the handle, so there may be none to stop.
        if (gFileItemThumbMaker) gFileItemThumbMaker->stop();
    }
    void join() override { FileItemThumbMaker::destroy(); }
};

// The program's sound: the playback thread behind the main window's audio interface.
class ProgramAudio : public MainWindowAudio {
public:
    void setPlaying(bool playing) override { mAudio.mPlaying = playing; }
    void setExporting(bool exporting) override { mAudio.mExporting = exporting; }
    // Only clears the flag. It has to precede join, which would otherwise wait for a loop that is
    // still running.
    void stop() override { mAudio.mRunning = false; }
    void join() override { mAudio.join(); }
    // Points into this object, so whoever fills the sound player must be gone before the audio
    // object is deleted.
    AudioUtil* soundPlayer() override { return &mAudio; }

private:
    AudioUtil mAudio;  // constructing it starts the thread "AudioUtil"
};

// The explorer as a screen of the main window.
class ExplorerScreen : public Screen {
public:
    ExplorerScreen(UIBase* parent, const std::string& folder, ExplorerHost host)
        : mPanel(std::make_unique<ExplorerPanel>(parent, folder, std::move(host))) {}
    UIBase* widget() override { return mPanel.get(); }

private:
    // The panel has the main window as its UI parent, but this pointer owns it: deleting the
    // screen deletes the panel, and widget() only lends it.
    std::unique_ptr<ExplorerPanel> mPanel;
};

// The gallery as a screen of the main window.
class GalleryPanelScreen : public GalleryScreen {
public:
    GalleryPanelScreen(UIBase* parent, GalleryHost host) : mPanel(std::make_unique<GalleryPanel>(parent, std::move(host))) {}
    UIBase* widget() override { return mPanel.get(); }
    void showMediaList(int source) override { mPanel->showMediaList(source); }

private:
    std::unique_ptr<GalleryPanel> mPanel;
};

// The main window's entries for the gallery: its open request, waiting dialog, toast, dialog and
// task queue, and the phone home menu.
GalleryHost mainWindowGalleryHost() {
    GalleryHost host;
    // The gallery passes a complete request line, which goes on unchanged; nothing is quoted here.
    host.openFile = [](const std::string& args) { MainWindow::openFile(args.c_str()); };
    host.postToMainWindow = [](std::function<void()> task) {
        if (gMainWindow) gMainWindow->postTask(std::move(task));
    };
    host.showWaittingDialog = [](bool show) { MainWindow::showWaittingDialog(show); };
    host.setWaittingProgress = [](float progress) {
        // The waiting dialog is created in a posted task, so progress reported before that task
        // has run is dropped.
        if (gMainWindow && gMainWindow->mWaittingDialog) gMainWindow->mWaittingDialog->setProgress(progress);
    };
    host.showToast = [](const char* textTag, bool showIcon) { MainWindow::showToast(textTag, showIcon); };
    // The callback comes last in this signature but third in the main window's, hence the
    // reordering. The null option key means no stored preference can suppress these dialogs.
    host.showMessageDialog = [](const char* title, const char* text, const char* confirm, const char* cancel,
                                std::function<void(bool)> result) {
        MainWindow::showMessageDialog(title, text, std::move(result), confirm, cancel, nullptr);
    };
    host.makeHomeMenu = [](UIBase* parent) -> std::unique_ptr<UIBase> {
        return std::make_unique<PhoneHomeMenu>(parent, 0);
    };
    return host;
}

ExplorerHost mainWindowExplorerHost() {
    ExplorerHost host;
    host.open = [](const std::string& path, bool playerMode) {
        // The explorer knows only a path and a mode; explorerOpenRequest turns them into the
        // quoted request line.
        MainWindow::openFile(explorerOpenRequest(path, playerMode).c_str());
    };
    host.showMessageDialog = [](const char* text, const char* confirm, const char* cancel,
                                std::function<void(bool)> result) {
        MainWindow::showMessageDialog(nullptr, text, std::move(result), confirm, cancel, nullptr);
    };
    host.showToast = [](const std::string& text) { MainWindow::showToast(text.c_str(), false); };
    host.back = [] {
        if (gMainWindow) gMainWindow->onBack();
    };
    host.showOpenFileDialog = [] {
        // The play state is switched off before the file dialog opens, and this happens even
        // without a main window.
        setPlayState(false);
        if (gMainWindow) gMainWindow->showOpenFileDialog();
    };
    host.newerVersionKnown = [] {
        if (!gMainWindow) return false;
        // Keeps one record for both the test and the comparison. No update information counts as
        // no newer version, and so does an equal build number: with an own build of 100, only 101
        // and up give true.
        const auto info = gMainWindow->updateInfo();
        return info && info->buildNumber > kOwnBuildNumber;
    };
    host.openUrl = [](const std::string& url) {
        // SDL returns 0 on success. A failure is only logged, and the user sees no message.
        if (SDL_OpenURL(url.c_str()) != 0)
            logWarning("the home page [%s] did not open: %s", url.c_str(), SDL_GetError());
    };
    useProgramFavoritesAndThumbs(host);
    return host;
}

// The "me" page as a screen of the main window.
class MeScreen : public Screen {
public:
    explicit MeScreen(UIBase* parent) : mPanel(std::make_unique<MePanel>(parent)) {}
    UIBase* widget() override { return mPanel.get(); }

private:
    std::unique_ptr<MePanel> mPanel;
};

// The camera page as a screen of the main window.
class CameraScreen : public Screen {
public:
    explicit CameraScreen(UIBase* parent) : mPanel(std::make_unique<CameraPanel>(parent)) {}
    UIBase* widget() override { return mPanel.get(); }

private:
    std::unique_ptr<CameraPanel> mPanel;
};

// The first explorer of a run without media opens on the user's home folder rather than on
// nothing; later ones show the folder they are asked for (empty included).
std::string firstExplorerFolder(const std::string& folder) {
    // The flag is used up by the first call, whatever folder it names. A first call with an empty
    // folder gives HOME, and a second gives the empty string. If the first call names /media, a
    // later empty one stays empty as well. An unset HOME also leaves the folder empty.
    static bool first = true;
    const bool wasFirst = first;
    first = false;
    if (!folder.empty() || !wasFirst) return folder;
    const char* home = std::getenv("HOME");
    return home ? std::string(home) : std::string();
}

}  // namespace

// The quoted value follows -i without a space, so callers must pass the bare path: a path quoted
// beforehand would be quoted twice.
std::string explorerOpenRequest(const std::string& path, bool playerMode) {
    return std::string(playerMode ? "exe --player_mode -i" : "exe -i") + quoteOpenRequestValue(path);
}

// Outside the unnamed namespace because MainWindow::showMePanel calls it directly; this page has
// no entry in the services record.
std::unique_ptr<Screen> makeMePanel(UIBase* parent) {
    return std::make_unique<MeScreen>(parent);
}

// The lambdas capture nothing and look up gMainWindow at each call, so the record never holds a
// pointer to a window that has gone.
void installPanelHost() {
    PanelHost host;
    host.updateInfo = []() -> std::shared_ptr<const UpdateInfo> {
        return gMainWindow ? gMainWindow->updateInfo() : nullptr;
    };
    host.startCheckUpdate = [] {
        if (gMainWindow) gMainWindow->startCheckUpdate();
    };
    host.showMessageDialog = [](const char* title, const char* text, std::function<void(bool)> result,
                                const char* confirm, const char* cancel) {
        MainWindow::showMessageDialog(title, text, std::move(result), confirm, cancel, nullptr);
    };
    host.showToast = [](const char* textTag, bool showIcon) { MainWindow::showToast(textTag, showIcon); };
    host.openUrl = [](const std::string& url) {
        if (SDL_OpenURL(url.c_str()) != 0) logWarning("[%s] did not open: %s", url.c_str(), SDL_GetError());
    };
    host.openFile = openWithDesktopHandler;
    host.quit = [] {
        // Clears only the run flag, as onBack does, so the screen whose button asked is still
        // alive when the call returns.
        if (gMainWindow) gMainWindow->mRunning = false;
    };
    host.showGalleryPanel = [](int list) {
        if (gMainWindow) gMainWindow->showGalleryPanel(list);
    };
    host.showCameraPanel = [] {
        if (gMainWindow) gMainWindow->showCameraPanel();
    };
    host.showMePanel = [] {
        if (gMainWindow) gMainWindow->showMePanel();
    };
    host.appVersion = [] { return gMainWindow ? gMainWindow->mAppVersion : std::string(); };
    host.buildInformation = programBuildInformation;
    // The record is handed over last, once all entries are set, because the move leaves the local
    // one unusable.
    setPanelHost(std::move(host));
    installCameraPanelHost();
}

void installCameraPanelHost() {
    CameraPanelHost camera;
    camera.showToast = [](const char* textTag, bool showIcon) { MainWindow::showToast(textTag, showIcon); };
    camera.showMessageDialog = [](const char* title, const char* text, std::function<void(bool)> result,
                                  const char* confirm, const char* cancel, const char* optionKey) {
        // Unlike the other panel hosts here, this one passes the option key on, so a stored
        // preference can keep a camera dialog from showing.
        MainWindow::showMessageDialog(title, text, std::move(result), confirm, cancel, optionKey);
    };
    camera.openFile = [](const std::string& request) { MainWindow::openFile(request.c_str()); };
    camera.showGalleryPanel = [](int list) {
        if (gMainWindow) gMainWindow->showGalleryPanel(list);
    };
    camera.resetGalleryCameraList = [] {
        // The gallery is built on first use, so there may be no list to reset yet.
        if (gGalleryPanel) gGalleryPanel->resetCameraList();
    };
    camera.makeBottomMenu = [](UIBase* parent) -> std::unique_ptr<UIBase> {
        return std::make_unique<PhoneHomeMenu>(parent, 1);
    };
    setCameraPanelHost(std::move(camera));
}

// Fills every entry, so with this record the main window does not take its "not built yet"
// branches. Nothing is built here; each part is made when its entry is called.
MainWindowServices programServices() {
    MainWindowServices services;
    services.startAudio = [] { return std::make_unique<ProgramAudio>(); };
    services.loadFavorites = [] {
        // The hooks are set before the list is read, so that loading can already use them. The
        // address of hostCallback is passed, not its value, so a callback installed later is found
        // too. The leading :: below selects the global function, not this entry.
        setFavoritesHooks(&MainWindow::showToast, &hostCallback);
        ::loadFavorites();
    };
    // The return type is spelled out because nullptr and the worker pointer would otherwise deduce
    // different types.
    services.startThumbnailWorker = [](SDL_GLContext uiContext) -> std::unique_ptr<MainWindowWorker> {
        // eglGetCurrentDisplay needs the UI context to be current on the calling thread. The cast
        // holds only where SDL made its context through EGL, since SDL_GLContext is an untyped
        // pointer.
        if (!FileItemThumbMaker::create(eglGetCurrentDisplay(), static_cast<EGLContext>(uiContext)))
            return nullptr;
        return std::make_unique<ThumbnailWorker>();
    };
    // The player gets its way back, its dialogs and its toasts as three callbacks, so it needs no
    // panel host record for them.
    services.createPlayerPanel = [](UIBase* parent, MainWindowAudio* audio) -> std::unique_ptr<PlayerScreen> {
        return std::make_unique<PlayerPanelScreen>(
            parent, audio,
            [] {
                if (gMainWindow) gMainWindow->onBack();
            },
            [](const char* title, const char* text, std::function<void(bool)> result, const char* confirm,
               const char* cancel, const char* optionKey) {
                MainWindow::showMessageDialog(title, text, std::move(result), confirm, cancel, optionKey);
            },
            [](const char* textTag, bool showIcon) { MainWindow::showToast(textTag, showIcon); });
    };
    services.createGalleryPanel = [](UIBase* parent) -> std::unique_ptr<GalleryScreen> {
        return std::make_unique<GalleryPanelScreen>(parent, mainWindowGalleryHost());
    };
    services.createExplorerPanel = [](UIBase* parent, const std::string& folder) -> std::unique_ptr<Screen> {
        // The folder passes through firstExplorerFolder at each build, including the rebuild in
        // openSource, so whichever build comes first uses up the HOME fallback.
        return std::make_unique<ExplorerScreen>(parent, firstExplorerFolder(folder),
                                                mainWindowExplorerHost());
    };
    services.createCameraPanel = [](UIBase* parent) -> std::unique_ptr<Screen> {
        return std::make_unique<CameraScreen>(parent);
    };
    return services;
}

}  // namespace Editor
