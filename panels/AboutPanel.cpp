/*
 * Works out one button's text and action from the state of the update, and carries a download from
 * the click to a finished installer. Each draw computes the button afresh from the download
 * percentage, the host's latest record and whether the installer is on disk. A click reads the
 * same record and file, then starts a check, asks whether to install, or queues a download. The
 * worker's callback owns a copy of its job and reports back through gUpdateDownloadPercent, so it
 * needs no live panel.
 */
#include "panels/AboutPanel.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

#include "assets/EmbeddedPanelLayouts.h"
#include "base/LocalizationTable.h"
#include "base/FrameRequest.h"
#include "base/Log.h"
#include "base/PreferencesUtil.h"
#include "base/UpdateFileDir.h"
#include "camera/DownloadUtil.h"
#include "panels/PanelHost.h"
#include "ui/Button.h"
#include "ui/LayoutManager.h"
#include "ui/TextLabel.h"

namespace fs = std::filesystem;

// Exactly -1 means idle; any other value, 0 included, counts as a running download and disables
// the button.
std::atomic<float> Editor::gUpdateDownloadPercent{-1.0f};

namespace Editor {

namespace {

constexpr size_t kMaxButtonText = 63;

void waitOneSecond() {
    std::this_thread::sleep_for(std::chrono::seconds(1));
}

// The localised format of `tag` ("... %s ...") with one value, cut to the button's 63 bytes.
std::string formattedTag(const char* tag, const std::string& value) {
    // The extra byte holds the terminating zero; snprintf cuts longer text instead of overrunning
    // the buffer.
    char text[kMaxButtonText + 1];
    std::snprintf(text, sizeof text, getLocalizedText(tag), value.c_str());
    return text;
}

bool isRegularFile(const fs::path& path) {
    // The error_code overload reports failure without throwing, so a path that cannot be queried
    // counts as no file.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool removeFile(const fs::path& path) {
    std::error_code error;
    return fs::remove(path, error);
}

bool isHttps(const std::string& url) {
    return url.rfind("https://", 0) == 0;
}

}  // namespace

void (*AboutPanel::sRenameWait)() = waitOneSecond;

AboutButtonState aboutButtonState(float percent, const UpdateInfo* info, bool installerPresent) {
    AboutButtonState state;
    // The exact comparison works because idle is stored as the literal -1.0f. A running download
    // outranks any check result, and the button stays disabled because enabled starts as false.
    if (percent != -1.0f) {
        char text[kMaxButtonText + 1];
        std::snprintf(text, sizeof text, "%.1f%%", percent);
        state.text = text;
        return state;
    }
    if (!info) {
        state.text = "CheckingUpdatesTip";
        return state;
    }
    state.enabled = true;
    // A service that offered nothing (-61) answered: the installed build is the latest, as the
    // "me" page's about dialog says too, not a failure.
    if (info->result < 0 && info->result != kUpdateNoNewVersion) {
        // Only negative results reach this branch, so a result of -5 appears as "[-5]" after the
        // localised text. The button is already enabled, which lets a click repeat the check.
        char text[kMaxButtonText + 1];
        std::snprintf(text, sizeof text, "%s[% d]", getLocalizedText("failed_to_detect_version"),
                      info->result);
        state.text = text;
    } else if (info->buildNumber <= kOwnBuildNumber) {
        state.text = "VersionTip";
    } else if (installerPresent) {
        state.text = formattedTag("Install", info->version);
    } else {
        state.text = formattedTag("Download", info->version);
    }
    return state;
}

std::string aboutVersionText(const std::string& buildInformation) {
    std::string commit;
    const std::string marker = "commitid[";
    const size_t start = buildInformation.find(marker);
    if (start != std::string::npos) {
        // In "build commitid[3f9a]" the marker starts at 6, the text at 15 and the bracket is
        // found at 19, so four characters are taken: "3f9a".
        const size_t from = start + marker.size();
        const size_t end = buildInformation.find(']', from);
        if (end != std::string::npos) commit = buildInformation.substr(from, end - from);
    }
    return "V1.8.80 (" + commit + ")";
}

fs::path installerPath(const fs::path& folder, int32_t buildNumber, bool downloading) {
    return folder / (std::to_string(buildNumber) + (downloading ? "_downloading" : "") + ".exe");
}

std::string fileMd5(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // EVP_MD_CTX_free accepts null, so this one branch serves both a failed allocation and a
    // failed initialisation.
    if (!context || EVP_DigestInit_ex(context, EVP_md5(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        return {};
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    // The last, short read sets the stream's fail state but still delivers bytes, so gcount
    // decides what is hashed: 150000 bytes arrive as 65536, 65536 and 18928.
    while (ok && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize n = in.gcount();
        if (n > 0) ok = EVP_DigestUpdate(context, buffer.data(), static_cast<size_t>(n)) == 1;
    }
    // A read error ends the loop as well; only having reached the end of the file shows that the
    // digest covers all of it.
    ok = ok && in.eof();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ok = EVP_DigestFinal_ex(context, digest, &length) == 1 && ok;
    EVP_MD_CTX_free(context);
    if (!ok) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half of the byte comes first: 0xAF becomes "af".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

bool md5Matches(const fs::path& path, const std::string& expected) {
    if (expected.size() != 32) return false;
    const std::string actual = fileMd5(path);
    // fileMd5 gives an empty string on failure; this test turns that into a mismatch and keeps the
    // indexing below in range.
    if (actual.size() != 32) return false;
    for (size_t i = 0; i < 32; ++i) {
        char c = expected[i];
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (c != actual[i]) return false;
    }
    return true;
}

std::string privacyPolicyAddress() {
    // Matches "zh" anywhere in the language name, so regional forms such as "zh-CN" count as
    // Chinese too.
    if (gLanguage.find("zh") != std::string::npos)
        return gAppPreferences.getString(kWebHostPreference, kDefaultWebHost) + "/pc_privacy.html";
    return gAppPreferences.getString(kEnglishPrivacyPreference, kDefaultEnglishPrivacy);
}

std::string downloadPageAddress() {
    return gAppPreferences.getString(kWebHostPreference, kDefaultWebHost) + "/download";
}

AboutPanel::AboutPanelLayout::AboutPanelLayout(AboutPanel* panel) {
    // The members start as null, and the panel tests each one before use: a control that stays
    // null just goes without its text or action.
    bind({{"versionLabel", boundMember(versionLabel)},
          {"checkUpdateButton", boundMember(checkUpdateButton)},
          {"downloadUrl", boundMember(downloadUrl)},
          {"privacyPolicyButton", boundMember(privacyPolicyButton)}});
    LayoutManager::createLayout(panel, *this, orvexLayoutAboutPanel);
}

AboutPanel::AboutPanel(UIBase* parent) : UIBase(parent), mLayout(this) {
    const PanelHost& host = panelHost();
    if (mLayout.versionLabel)
        mLayout.versionLabel->setText(
            aboutVersionText(host.buildInformation ? host.buildInformation() : std::string()).c_str());
    if (mLayout.checkUpdateButton) mLayout.checkUpdateButton->mOnClick = [this] { onCheckUpdateClicked(); };
    if (mLayout.downloadUrl)
        mLayout.downloadUrl->mOnClick = [] {
            // The host is looked up at the click, not captured, so an openUrl set after the panel
            // was built is still used.
            if (panelHost().openUrl) panelHost().openUrl(downloadPageAddress());
        };
    if (mLayout.privacyPolicyButton)
        mLayout.privacyPolicyButton->mOnClick = [] {
            if (panelHost().openUrl) panelHost().openUrl(privacyPolicyAddress());
        };
}

AboutPanel::~AboutPanel() = default;

void AboutPanel::drawSelf(UIPrograme&) {
    Button* button = mLayout.checkUpdateButton;
    if (!button) return;
    const PanelHost& host = panelHost();
    const std::shared_ptr<const UpdateInfo> info = host.updateInfo ? host.updateInfo() : nullptr;
    bool present = false;
    // The disk is queried only when a newer build is on offer; in the other cases aboutButtonState
    // never looks at the flag.
    if (info && info->buildNumber > kOwnBuildNumber)
        present = isRegularFile(installerPath(getUpdateFileDir(), info->buildNumber, false));
    const AboutButtonState state = aboutButtonState(gUpdateDownloadPercent.load(), info.get(), present);
    button->mDisable = !state.enabled;
    if (TextLabel* label = button->findChildTextLabel()) label->setText(state.text.c_str());
}

void AboutPanel::onCheckUpdateClicked() {
    // drawSelf disables the button during a download, so this return also keeps a second click
    // from queuing the same installer twice.
    if (mLayout.checkUpdateButton && mLayout.checkUpdateButton->isDisabledInTree()) return;
    const PanelHost& host = panelHost();
    const std::shared_ptr<const UpdateInfo> info = host.updateInfo ? host.updateInfo() : nullptr;
    // The record's result is not consulted here: without a newer build to offer, a click means
    // checking again.
    if (!info || info->buildNumber <= kOwnBuildNumber) {
        if (host.startCheckUpdate) host.startCheckUpdate();
        return;
    }
    const fs::path folder = getUpdateFileDir();
    if (isRegularFile(installerPath(folder, info->buildNumber, false))) {
        // The answer may come after this method has returned and the host holds another record, so
        // the callback keeps its own copy of the one the question was about.
        const UpdateInfo record = *info;
        if (host.showMessageDialog)
            host.showMessageDialog(
                "notifiInfo", "UpdateTip",
                [record](bool confirmed) { onInstallConfirmed(record, confirmed); }, "ConfirmOption",
                "cancelOption");
        return;
    }
    if (!isHttps(info->fileUrl)) {
        // The digest arrives with the address: over plain http both could be replaced on the way.
        logError("the installer address is not https, nothing is downloaded: [%s]", info->fileUrl.c_str());
        if (host.showMessageDialog)
            host.showMessageDialog("notifiInfo", "UpdateAddressRefusedTip", {}, "ConfirmOption", nullptr);
        return;
    }
    if (folder.empty()) {
        logError("the installer has no folder: there is no per-user data folder");
        return;
    }
    // Must be stored before the download is queued: the callback runs on another thread, and a
    // quick failure's -1 would be overwritten by a later 0, leaving the button disabled.
    gUpdateDownloadPercent = 0.0f;
    DownloadJob job{installerPath(folder, info->buildNumber, true),
                    installerPath(folder, info->buildNumber, false), info->fileMd5};
    // The job is captured by value, so its paths and digest outlive this call.
    DownloadUtil::download(info->fileUrl, job.temporaryPath.string(),
                           [job](int32_t state, int64_t received, int64_t total) {
                               onDownloadProgress(job, state, received, total);
                           });
}

void AboutPanel::onDownloadProgress(const DownloadJob& job, int32_t state, int64_t received, int64_t total) {
    // The button shows the progress at its next draw: ask for one once the value is stored.
    struct RedrawWhenDone {
        // Running in the destructor places the request after the store on every return path below.
        ~RedrawWhenDone() { requestRedraw(); }
    } redraw;
    if (state == -1) {
        gUpdateDownloadPercent = -1.0f;
        return;
    }
    if (state == 2) {
        // State 2 reports the end of the transfer, but without a file there is nothing to verify,
        // so the button returns to its idle text.
        if (!isRegularFile(job.temporaryPath)) {
            gUpdateDownloadPercent = -1.0f;
            return;
        }
        if (!md5Matches(job.temporaryPath, job.expectedMd5)) {
            logError("the installer's digest [%s] is not the expected [%s]: deleted",
                     fileMd5(job.temporaryPath).c_str(), job.expectedMd5.c_str());
            removeFile(job.temporaryPath);
            gUpdateDownloadPercent = -1.0f;
            return;
        }
        // Ten attempts have nine waits between them, about nine seconds with the default wait. The
        // wait blocks the download worker, not the UI thread.
        for (int attempt = 1; attempt <= 10; ++attempt) {
            std::error_code error;
            fs::rename(job.temporaryPath, job.finalPath, error);
            if (!error) break;
            logError("std::filesystem::rename failed [%d]", error.value());
            if (attempt < 10) sRenameWait();
        }
        // Cleared only after the renaming, so that a draw which finds the download idle also finds
        // the finished installer and shows "Install" instead of "Download".
        gUpdateDownloadPercent = -1.0f;
        return;
    }
    // An unknown total would divide by zero, so the last value stays. With 3 of 8 bytes received
    // the value is 37.5, shown as "37.5%".
    if (total > 0) gUpdateDownloadPercent = float(received) * 100.0f / float(total);
}

void AboutPanel::onInstallConfirmed(const UpdateInfo& info, bool confirmed) {
    if (!confirmed) return;
    const fs::path installer = installerPath(getUpdateFileDir(), info.buildNumber, false);
    // The file may have lain on disk since an earlier run, so the check made after the download is
    // not relied on here. A missing file fails as well, because its digest is empty.
    if (!md5Matches(installer, info.fileMd5)) {
        logError("the installer's digest [%s] is not the expected [%s]: deleted, nothing is started",
                 fileMd5(installer).c_str(), info.fileMd5.c_str());
        removeFile(installer);
        return;
    }
    const PanelHost& host = panelHost();
    // The program quits only once the installer was opened; a failure leaves it running with the
    // file still in place.
    if (!host.openFile || !host.openFile(installer.string())) {
        logError("the installer [%s] could not be opened", installer.string().c_str());
        return;
    }
    if (host.quit) host.quit();
}

}  // namespace Editor
