/*
 * Shows the application's version and contact line, opens the privacy dialog, and reports the
 * outcome of update checks. The version and the checks come through the panel host, whose
 * functions are optional and are tested before each call. A newer version is displayed through one
 * helper, used both while the dialog is built and when a check finishes, so it does not matter
 * which happens first. The back key and the mouse's back button share one path.
 */
#include "panels/MePanelAboutDialog.h"

#include "assets/EmbeddedPanelLayouts.h"
#include "base/HostCode.h"
#include "base/LocalizationTable.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "panels/DialogClosing.h"
#include "panels/PanelHost.h"
#include "panels/PrivacyDialog.h"
#include "ui/ColorLabelBlockEvent.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"
#include "ui/TextLabel.h"

namespace Editor {

MePanelAboutDialog::MePanelAboutDialogLayout::MePanelAboutDialogLayout(MePanelAboutDialog* dialog) {
    bind({{"backButton", boundMember(backButton)},
          {"background", boundMember(background)},
          {"privacyPolicyBack", boundMember(privacyPolicyBack)},
          {"versionText", boundMember(versionText)},
          {"versionUpdate", boundMember(versionUpdate)},
          {"versionUpdateRedPoint", boundMember(versionUpdateRedPoint)},
          {"versionUpdateText", boundMember(versionUpdateText)},
          {"contactLine", boundMember(contactLine)}});
    LayoutManager::createLayout(dialog, *this, orvexLayoutMePanelAboutDialog);
}

MePanelAboutDialog::MePanelAboutDialog(UIBase* parent) : UIBase(parent), mLayout(this) {
    if (mLayout.backButton) mLayout.backButton->mOnClick = [this] { setVisible(false); };
    if (mLayout.privacyPolicyBack)
        mLayout.privacyPolicyBack->mOnClick = [this] {
            // Each click builds a fresh privacy dialog. The previous one is deleted first, which
            // keeps at most one alive; on the first click the pointer is null and delete does
            // nothing.
            delete mPrivacyDialog;
            mPrivacyDialog = new PrivacyDialog(this);
        };
    if (mLayout.versionText) {
        const PanelHost& host = panelHost();
        const std::string version = "V " + (host.appVersion ? host.appVersion() : std::string());
        mLayout.versionText->setText(version.c_str());
    }
    if (mLayout.contactLine)
        mLayout.contactLine->setText(
            gAppPreferences.getString(kContactLinePreference, kDefaultContactLine).c_str());
    // Hidden before showNewerVersion runs, which only ever turns the dot on; swapped, the two
    // steps would hide a dot that was just shown.
    if (mLayout.versionUpdateRedPoint) mLayout.versionUpdateRedPoint->setVisible(false);
    showNewerVersion();
    if (mLayout.versionUpdate) {
        mLayout.versionUpdate->mOnClick = [this] { onVersionUpdateClicked(); };
        // The row answers only an app host's own installer, which this build has none of.
        mLayout.versionUpdate->setVisible(false);
    }
}

MePanelAboutDialog::~MePanelAboutDialog() {
    delete mPrivacyDialog;
}

// Without a known newer version everything stays as it was. For a version string "2.1.0" the text
// becomes the localised message followed by " V2.1.0".
void MePanelAboutDialog::showNewerVersion() {
    const std::shared_ptr<const UpdateInfo> newer = knownNewerVersion();
    if (!newer) return;
    if (mLayout.versionUpdateRedPoint) mLayout.versionUpdateRedPoint->setVisible(true);
    if (mLayout.versionUpdateText) {
        const std::string text =
            std::string(getLocalizedText("update_found_new_version")) + " V" + newer->version;
        mLayout.versionUpdateText->setText(text.c_str());
    }
}

void MePanelAboutDialog::onVersionUpdateClicked() {
    // With no newer version known, a click asks the host to check and stops there; the update
    // request goes to the host callback only once one is known.
    if (!knownNewerVersion()) {
        if (panelHost().startCheckUpdate) panelHost().startCheckUpdate();
        return;
    }
    if (hostCallback) hostCallback(HOST_APP_UPDATE, 0, "", 0);
}

bool MePanelAboutDialog::onKeyDown(SDL_Scancode key) {
    if (!isBackKey(key)) return false;
    if (mPrivacyDialog && mPrivacyDialog->isVisibleInTree()) {
        delete mPrivacyDialog;
        // Cleared so that the next back key does not touch the deleted dialog and hides this one
        // instead.
        mPrivacyDialog = nullptr;
    } else {
        setVisible(false);
    }
    return true;
}

void MePanelAboutDialog::onSDLMessage(const SDL_Event& e) {
    if (e.type == ON_UPDATE_CHECKED) {
        // Done even while the dialog is hidden, so the texts are right when it is next shown; only
        // the toasts below depend on visibility. A result that is neither "no new version" nor
        // negative raises no toast.
        showNewerVersion();
        const PanelHost& host = panelHost();
        const std::shared_ptr<const UpdateInfo> info = host.updateInfo ? host.updateInfo() : nullptr;
        if (!isVisibleInTree() || !info || !host.showToast) return;
        if (info->result == kUpdateNoNewVersion)
            host.showToast("update_latest_version", false);
        else if (info->result < 0)
            host.showToast("failed_to_detect_version", false);
    } else if (isMouseBack(e) && isVisibleInTree()) {
        onKeyDown(static_cast<SDL_Scancode>(kBackScancode));
    }
}

}  // namespace Editor
