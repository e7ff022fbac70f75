// The main window's page switches, opens, dialogs and toasts: the services every screen calls.
#include <filesystem>
#include <system_error>

#include "base/CommandLine.h"
#include "base/HostCode.h"
#include "base/Log.h"
#include "base/PreferencesUtil.h"
#include "camera/DownloadUtil.h"
#include "media/StitchInfo.h"
#include "panels/WelcomePanel.h"
#include "shell/MainWindow.h"
#include "ui/HelpTip.h"
#include "ui/LayoutManager.h"
#include "ui/MessageDialog.h"
#include "ui/Toast.h"
#include "ui/UIDebugLabel.h"
#include "ui/UIRoot.h"
#include "ui/WaittingDialog.h"

// openPlayer hands this to the failure dialog on the forms without an explorer. The failed player
// is already deleted when the dialog shows, so unless another has been opened since, onBack finds
// none and ends the run; only then is the host told the player closed. An unconfirmed dialog
// changes nothing.
void OpenFileFailedCallback(bool confirmed) {
    if (!confirmed) return;
    if (gMainWindow) gMainWindow->onBack();
    if (hostCallback) hostCallback(HOST_PLAYER_CLOSED, 0, "", 0);
}

namespace Editor {

// Null stands for a page not built yet. A page whose own flag is set still counts as not shown
// while its parent is hidden.
bool MainWindow::pageShown(Screen* page) {
    if (!page) return false;
    UIBase* w = page->widget();
    return w->mVisible && (!w->mParent || w->mParent->isVisibleInTree());
}

// Back depends on the form. On the desktop a visible explorer ends the run and every other page
// leads to the explorer, which deletes the player on the way.
void MainWindow::onBack() {
    if (mDeviceInfo.hasForm(FORM_DESKTOP)) {
        if (pageShown(mExplorerPanel.get())) {
            mRunning = false;
        } else {
            showExplorerPanel();
        }
    } else if (mDeviceInfo.hasForm(FORM_HARMONY)) {
        // Existence is enough of a test here: hideAllPanels deletes the player rather than hiding
        // it, so a player that exists is the open one.
        if (mPlayerPanel) {
            // -1 is neither of the lists showMediaList knows, so the gallery keeps the one it had.
            showGalleryPanel(-1);
        } else {
            mRunning = false;
            if (hostCallback) hostCallback(HOST_EXIT, 0, "", 0);
        }
    } else {
        mRunning = false;
    }
}

void MainWindow::deletePlayerPanel() {
    // Cleared first, so nothing the player's destructor reaches finds it still open.
    std::unique_ptr<PlayerScreen> player = std::move(mPlayerPanel);
    // The host pointer is dropped before the player is deleted, or it would dangle. Another host
    // installed in the meantime is left alone.
    if (player && installedPlayStateHost() == player.get()) installPlayStateHost(nullptr);
    player.reset();
}

// Callers show their own page afterwards. The player is deleted, while the other pages are only
// hidden and keep their state. File arguments and the player mode are reset too, so values for a
// new file must be set after this call, as openSource does with commitOptions.
void MainWindow::hideAllPanels() {
    mFileArgs.clear();
    deletePlayerPanel();
    if (mMessageDialog) mMessageDialog->setVisible(false);
    // The cast gives the braced list a single pointer type; the gallery's handle is a
    // GalleryScreen.
    for (Screen* page : {mExplorerPanel.get(), mCameraPanel.get(), static_cast<Screen*>(mGalleryPanel.get()),
                         mMePanel.get()}) {
        if (page) page->widget()->setVisible(false);
    }
    gPlayerMode = false;
}

void MainWindow::showExplorerPanel() {
    hideAllPanels();
    if (mExplorerPanel) {
        mExplorerPanel->widget()->setVisible(true);
        return;
    }
    // Used only for the first build, since an existing explorer returned above with the folder it
    // had. Media at /a/b/c.mp4 gives /a/b.
    const std::string folder = gStitchInfo.url.empty()
                                   ? std::string()
                                   : std::filesystem::path(gStitchInfo.url).parent_path().string();
    if (!mServices.createExplorerPanel) {
        logWarning("the explorer is not built yet: the folder [%s] is not shown", folder.c_str());
        return;
    }
    mExplorerPanel = mServices.createExplorerPanel(this, folder);
}

void MainWindow::showCameraPanel() {
    // Returning early matters: hideAllPanels would also dismiss an open message dialog.
    if (pageShown(mCameraPanel.get())) return;
    hideAllPanels();
    // The welcome page covers the camera page until the privacy policy is agreed to once.
    if (!mWelcomePanel && mDeviceInfo.hasForm(0xE) && welcomePanelDue())
        mWelcomePanel = std::make_unique<WelcomePanel>(this);
    if (!mCameraPanel) {
        if (!mServices.createCameraPanel) {
            logWarning("the camera page is not built yet: nothing is shown");
            return;
        }
        mCameraPanel = mServices.createCameraPanel(this);
        if (!mCameraPanel) return;
    }
    mCameraPanel->widget()->setVisible(true);
    // A camera page built just now is newer than the welcome page, so the welcome page has to be
    // raised again.
    if (mWelcomePanel) mWelcomePanel->bringToFront();
}

void MainWindow::showGalleryPanel(int index) {
    // The paused state is read before the next line clears it. Both lines precede the early
    // return, so downloads resume even when the gallery is already visible.
    if (DownloadUtil::isBusy() && DownloadUtil::isPaused()) showToast("DownloadResetTip", false);
    DownloadUtil::setPause(false);
    if (pageShown(mGalleryPanel.get())) return;
    hideAllPanels();
    if (!mGalleryPanel) {
        if (!mServices.createGalleryPanel) {
            logWarning("the gallery is not built yet: nothing is shown");
            return;
        }
        mGalleryPanel = mServices.createGalleryPanel(this);
        if (!mGalleryPanel) return;
    }
    mGalleryPanel->showMediaList(index);
    mGalleryPanel->widget()->setVisible(true);
}

// Takes ownership and deletes the page held before. After a null, showMePanel builds a new one.
void MainWindow::setMePanel(std::unique_ptr<Screen> panel) {
    mMePanel = std::move(panel);
}

void MainWindow::showMePanel() {
    if (pageShown(mMePanel.get())) return;
    hideAllPanels();
    if (!mMePanel) mMePanel = makeMePanel(this);
    mMePanel->widget()->setVisible(true);
}

bool MainWindow::openFile() {
    return openSource(gStitchInfo, nullptr);
}

// The media description is built from the parsed line first, and the global options stay as they
// are until openSource accepts it.
bool MainWindow::openFile(CommandLine& parsed) {
    return openSource(StitchVideo::stitchInfoFromCommandLine(parsed), &parsed);
}

// Existing media goes to the player, a folder or collect.txt to the desktop explorer. Anything
// else is refused before a page is hidden or an option committed. `parsed` is null when
// gStitchInfo already holds the options.
bool MainWindow::openSource(const StitchVideo::StitchInfo& info, CommandLine* parsed) {
    if (info.exists()) {
        hideAllPanels();  // the old player and its threads are gone before the options change
        if (parsed) commitOptions(*parsed);
        if (!openPlayer()) return false;
    } else {
        if (!mDeviceInfo.hasForm(FORM_DESKTOP)) {
            logError(
                "[%s] can not open, You need to use the -i parameter to specify the path of jpg file or "
                "video "
                "folder",
                info.url.c_str());
            return false;
        }
        // With an error code, is_directory returns false for a missing or unreadable path instead
        // of throwing.
        std::error_code error;
        const std::filesystem::path path(info.url);
        if (!std::filesystem::is_directory(path, error) && path.filename() != "collect.txt") {
            showMessageDialog("notifiInfo", "OpenFileFailTip", {}, "ConfirmOption", nullptr, nullptr);
            return false;
        }
        const std::string folder = info.url;  // info may be gStitchInfo, which the commit replaces
        hideAllPanels();
        if (parsed) commitOptions(*parsed);
        // showExplorerPanel would reuse the old explorer with its old folder; here the folder was
        // asked for, so the panel is rebuilt.
        mExplorerPanel.reset();
        if (!mServices.createExplorerPanel) {
            logWarning("the explorer is not built yet: [%s] is not shown", folder.c_str());
            return false;
        }
        mExplorerPanel = mServices.createExplorerPanel(this, folder);
    }
    updateLayout();
    return true;
}

// Reads gStitchInfo, so options must be committed and the old player gone before the call.
bool MainWindow::openPlayer() {
    if (!mServices.createPlayerPanel) {
        logWarning("the player panel is not built yet: [%s] is not opened", gStitchInfo.url.c_str());
        return false;
    }
    mPlayerPanel = mServices.createPlayerPanel(this, mAudioUtil.get());
    if (!mPlayerPanel) return false;
    // Installed before init, so play state used during init already reaches this player.
    installPlayStateHost(mPlayerPanel.get());
    if (mPlayerPanel->init() != 0) {
        logError("renderThread init error");
        deletePlayerPanel();
        std::function<void(bool)> callback;
        if (mDeviceInfo.hasForm(FORM_DESKTOP)) {
            // The explorer comes before the dialog: its hideAllPanels would hide a dialog shown
            // earlier.
            showExplorerPanel();
        } else {
            callback = OpenFileFailedCallback;
        }
        showMessageDialog("notifiInfo", "OpenFileFailTip", callback, "ConfirmOption", nullptr, nullptr);
        return false;
    }
    if (mDeviceInfo.hasForm(FORM_HARMONY) && gStitchInfo.isRemoteVideo()) {
        // Downloads wait while a remote video plays.
        if (DownloadUtil::isBusy()) showToast("DownloadPauseTip", false);
        // showGalleryPanel lifts this pause, and onBack goes there from the player on this form.
        DownloadUtil::setPause(true);
    }
    return true;
}

void MainWindow::showMessageDialog(const char* title, const char* text, std::function<void(bool)> callback,
                                   const char* confirmText, const char* cancelText, const char* optionKey) {
    MainWindow* self = gMainWindow;
    if (!self) return;
    // A nonzero stored value suppresses the dialog, and its callback is then not called. The key
    // "abc" is looked up as "user_option_abc".
    if (optionKey && gAppPreferences.getInt(std::string("user_option_") + optionKey, 0) != 0) return;
    if (self->mMessageDialog) {
        // A dialog's callback may show the next dialog: the old one is hidden now and deleted
        // once its callback has returned, at the next loop turn.
        self->mMessageDialog->setVisible(false);
        self->mRetiredDialogs.push_back(std::move(self->mMessageDialog));
    }
    self->mMessageDialog = std::make_unique<MessageDialog>(self, title, text, std::move(callback),
                                                           confirmText, cancelText, optionKey);
}

void MainWindow::showToast(const char* textTag, bool showIcon) {
    MainWindow* self = gMainWindow;
    if (!self) return;
    self->mToast.reset();
    self->mToast = std::make_unique<Toast>(self, textTag, showIcon);
}

void MainWindow::showWaittingDialog(bool show) {
    MainWindow* self = gMainWindow;
    if (!self) return;
    // The swap happens in a posted task, so the dialog does not exist yet when this call returns.
    self->postTask([self, show] {
        self->mWaittingDialog.reset();
        if (show) self->mWaittingDialog = std::make_unique<WaittingDialog>(self);
    });
}

// The player goes first, through deletePlayerPanel, so that it is also removed as play-state host.
// Raw globals are set to null after their delete, which makes a second call harmless.
void MainWindow::deleteScreens() {
    deletePlayerPanel();
    mMessageDialog.reset();
    mRetiredDialogs.clear();
    mToast.reset();
    delete gDebugLabel;
    gDebugLabel = nullptr;
    gLastDebugWidget = nullptr;
    mExplorerPanel.reset();
    mWaittingDialog.reset();
    delete gHelpTip;
    gHelpTip = nullptr;
    mWelcomePanel.reset();
    mMePanel.reset();
    mGalleryPanel.reset();
    mCameraPanel.reset();
}

}  // namespace Editor
