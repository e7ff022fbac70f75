/*
 * Asks for agreement to the privacy policy and remembers that it was given. Both agree buttons end
 * in agree, which hides the page and stores the preference that welcomePanelDue tests. Declining
 * stores nothing: it only opens a second dialog, where the user can still agree or return to the
 * page, so the page stays due until agreement is stored.
 */
#include "panels/WelcomePanel.h"

#include "assets/EmbeddedPanelLayouts.h"
#include "base/Log.h"
#include "base/PreferencesUtil.h"
#include "panels/PrivacyDialog.h"
#include "ui/ColorLabel.h"
#include "ui/ColorLabelBlockEvent.h"
#include "ui/LayoutManager.h"
#include "ui/TextLabel.h"

namespace Editor {

bool welcomePanelDue() {
    // A preference that was never stored reads as 0, so the page is due on a first start.
    return gAppPreferences.getInt(kWelcomeShownPreference, 0) == 0;
}

WelcomePanel::WelcomePanelLayout::WelcomePanelLayout(WelcomePanel* page) {
    bind({{"agreeButton", boundMember(agreeButton)},
          {"checkDialogBack", boundMember(checkDialogBack)},
          {"checkDialogAgreeButton", boundMember(checkDialogAgreeButton)},
          {"checkDialogNoAgree", boundMember(checkDialogNoAgree)},
          {"noAgreeButton", boundMember(noAgreeButton)},
          {"privacyPolicyLabel", boundMember(privacyPolicyLabel)}});
    LayoutManager::createLayout(page, *this, orvexLayoutWelcomePanel);
}

WelcomePanel::WelcomePanel(UIBase* parent) : UIBase(parent), mLayout(this) {
    WelcomePanelLayout& l = mLayout;
    if (l.checkDialogBack) {
        l.checkDialogBack->setVisible(false);
        // Needs no null test inside, as it is installed only when the widget exists; the callables
        // of other buttons below must test for it.
        l.checkDialogBack->mOnClick = [this] { mLayout.checkDialogBack->setVisible(false); };
    }
    if (l.privacyPolicyLabel)
        l.privacyPolicyLabel->mOnClick = [this] {
            // At most one reader exists at a time. Its back key merely hides it, so a hidden one
            // may still be here; deleting null is harmless on the first click. Building it anew
            // also lets it pick up the present interface language.
            delete mPrivacyDialog;
            mPrivacyDialog = new PrivacyDialog(this);
        };
    if (l.agreeButton) l.agreeButton->mOnClick = [this] { agree(); };
    if (l.checkDialogAgreeButton) l.checkDialogAgreeButton->mOnClick = [this] { agree(); };
    if (l.noAgreeButton)
        l.noAgreeButton->mOnClick = [this] {
            if (mLayout.checkDialogBack) mLayout.checkDialogBack->setVisible(true);
        };
    if (l.checkDialogNoAgree)
        l.checkDialogNoAgree->mOnClick = [this] {
            if (mLayout.checkDialogBack) mLayout.checkDialogBack->setVisible(false);
        };
}

WelcomePanel::~WelcomePanel() {
    // The reader is held by a raw pointer and has this page as its parent, so it is deleted here,
    // before the base class goes.
    delete mPrivacyDialog;
}

void WelcomePanel::agree() {
    // The page is hidden first, so a failed write doesn't hold the user up; the failure is only
    // logged.
    setVisible(false);
    if (!gAppPreferences.setString(kWelcomeShownPreference, "1"))
        logError("the privacy agreement could not be stored: the welcome page shows again next time");
}

}  // namespace Editor
