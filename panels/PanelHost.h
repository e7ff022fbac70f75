#pragma once
// What the settings pages, the about screens, the phone home menu, the "me" page and the welcome
// page ask of the program around them: the main window's update check and its record, dialogs,
// toasts and page switches, the system's address and file handlers, and the program's normal end.
// The main window's services install the program's own host (shell/MainWindowServices.cpp); a
// test installs its own. An empty entry does nothing (or answers nothing). UI thread only.
#include <functional>
#include <memory>
#include <string>

#include "base/UpdateInfo.h"

namespace Editor {

struct PanelHost {
    // The last finished update check's record; null while a check runs or before the first.
    std::function<std::shared_ptr<const UpdateInfo>()> updateInfo;
    std::function<void()> startCheckUpdate;
    // The main window's message dialog (localisation tags; null texts are absent).
    std::function<void(const char* title, const char* text, std::function<void(bool)> result,
                       const char* confirm, const char* cancel)>
        showMessageDialog;
    std::function<void(const char* textTag, bool showIcon)> showToast;
    // Opens a web address in the default browser.
    std::function<void(const std::string& url)> openUrl;
    // Hands a verified local file to the desktop's handler; false when it could not be started.
    std::function<bool(const std::string& path)> openFile;
    // Ends the program through its normal quit path (exit code 0).
    std::function<void()> quit;
    // The page switches of the phone forms' bottom bar.
    std::function<void(int list)> showGalleryPanel;
    std::function<void()> showCameraPanel;
    // Hides the other pages and shows the "me" page, making it on first use; nothing while it
    // shows already.
    std::function<void()> showMePanel;
    // The "app_version" start-up option and the program's build line ("... commitid[...]time[...]
    // branch[...]").
    std::function<std::string()> appVersion;
    std::function<std::string()> buildInformation;
};

// The host every panel of this family uses; empty until one is installed.
void setPanelHost(PanelHost host);
const PanelHost& panelHost();

// The main window's record when it says that a newer version is known (a check whose reply
// offered an update fills "version"); null otherwise.
std::shared_ptr<const UpdateInfo> knownNewerVersion();

}  // namespace Editor
