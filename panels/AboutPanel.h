#pragma once
// The about page of the settings dialog: the logo, name and version, one button that shows the
// state of the update check and drives the update (check again, download the installer of a
// newer build, install it), and the links to the download page and the privacy policy.
//
// The installer is fetched by the download worker into getUpdateFileDir() as
// N + "_downloading.exe" and renamed to N + ".exe" once its MD5 digest matches the one the update
// service sent (N: the offered build number, so the names are always plain names inside that
// folder). Only an https installer address is fetched: the digest comes in the same reply as the
// address, so over plain http anyone on the path could swap both. Installing checks the digest
// again, deletes a file that does not match, and hands a matching one to the desktop's handler
// before the program ends through its normal quit path.
//
// Threads: the page lives on the UI thread; onDownloadProgress runs on the download worker's
// thread and touches only gUpdateDownloadPercent and the files of its job.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "base/UpdateInfo.h"
#include "ui/LayoutBase.h"
#include "ui/UIBase.h"

namespace Editor {

class Button;
class TextLabel;

// The installer download's progress in percent; -1 while none runs. Written by the download
// thread, read by the UI thread every frame.
extern std::atomic<float> gUpdateDownloadPercent;

// What the update button shows: enabled or not, and its text (a tag or composed text, at most 63
// bytes).
struct AboutButtonState {
    bool enabled = false;
    std::string text;
};
// The button for the download progress, the last check's record (null: a check runs or none has
// ended) and whether the complete installer of the offered build is present.
AboutButtonState aboutButtonState(float percent, const UpdateInfo* info, bool installerPresent);

// "V1.8.80 (" + the text after the first "commitid[" of the build line up to the next "]" + ")";
// empty parentheses when either marker is missing.
std::string aboutVersionText(const std::string& buildInformation);

// The installer of build N in `folder`: N + "_downloading.exe" while it downloads, else N + ".exe".
std::filesystem::path installerPath(const std::filesystem::path& folder, int32_t buildNumber,
                                    bool downloading);

// The MD5 digest (RFC 1321) of a file as 32 lower-case hexadecimal digits; empty when it cannot
// be read.
std::string fileMd5(const std::filesystem::path& path);
// Whether the file's digest equals `expected`, ignoring case; false for an empty expectation.
bool md5Matches(const std::filesystem::path& path, const std::string& expected);

// The address of the privacy policy for the current language: the web host's "/pc_privacy.html"
// for Chinese, else the English page.
std::string privacyPolicyAddress();
// The product's download page (the web host's "/download").
std::string downloadPageAddress();

// The application preferences holding the product's web host ("https://host") and the address of
// the English privacy page.
inline constexpr char kWebHostPreference[] = "web_host";
inline constexpr char kDefaultWebHost[] = "https://www.orvex-camera.com";
inline constexpr char kEnglishPrivacyPreference[] = "privacy_policy_en";
inline constexpr char kDefaultEnglishPrivacy[] = "https://www.orvex-camera.com/en/privacy.html";

class AboutPanel : public UIBase {
public:
    // One installer download: the values taken on the UI thread when it was queued.
    struct DownloadJob {
        std::filesystem::path temporaryPath;
        std::filesystem::path finalPath;
        std::string expectedMd5;
    };

    explicit AboutPanel(UIBase* parent);
    ~AboutPanel() override;

    // Updates the button's state and text; draws nothing itself.
    void drawSelf(UIPrograme& ctx) override;

    void onCheckUpdateClicked();
    // The download worker's callback for `job` (download thread).
    static void onDownloadProgress(const DownloadJob& job, int32_t state, int64_t received, int64_t total);
    // The install question's answer for the record the question was asked about.
    static void onInstallConfirmed(const UpdateInfo& info, bool confirmed);

    // The wait between two rename attempts (one second; tests shorten it).
    static void (*sRenameWait)();

    struct AboutPanelLayout : LayoutBase {
        explicit AboutPanelLayout(AboutPanel* panel);
        TextLabel* versionLabel = nullptr;
        Button* checkUpdateButton = nullptr;
        Button* downloadUrl = nullptr;
        Button* privacyPolicyButton = nullptr;
    };
    AboutPanelLayout mLayout;
};

}  // namespace Editor
