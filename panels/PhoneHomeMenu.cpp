/*
 * Lays out the bottom bar and connects its three entries to the page switches of panelHost(). The
 * mark on the third entry is set from knownNewerVersion() at construction and again after each
 * finished update check.
 */
#include "panels/PhoneHomeMenu.h"

#include "assets/EmbeddedPanelLayouts.h"
#include "base/DeviceInfo.h"
#include "base/UserEvent.h"
#include "panels/PanelHost.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"

namespace Editor {

PhoneHomeMenu::PhoneHomeMenuLayout::PhoneHomeMenuLayout(PhoneHomeMenu* menu) {
    bind({{"cameraRoot", boundMember(cameraRoot)},
          {"galleryRoot", boundMember(galleryRoot)},
          {"meRedPoint", boundMember(meRedPoint)},
          {"meRoot", boundMember(meRoot)}});
    // Creates the children under the menu, so the menu's UIBase part must be built already; the
    // names are bound first so that the members get filled.
    LayoutManager::createLayout(menu, *this, orvexLayoutPhoneHomeMenu);
}

PhoneHomeMenu::PhoneHomeMenu(UIBase* parent, int current) : UIBase(parent), mLayout(this) {
    // The strip along the parent's bottom edge: 50 points over the system navigation bar.
    setRectScaled(UIRect(0, 1, 0, 0), UIRect(0, 0, 0, float(50 + gNavBarHeight)));
    if (mLayout.galleryRoot)
        mLayout.galleryRoot->mOnClick = [] {
            // The host is looked up at the time of the click, so one installed after this menu was
            // made is used too.
            if (panelHost().showGalleryPanel) panelHost().showGalleryPanel(-1);
        };
    if (mLayout.cameraRoot)
        mLayout.cameraRoot->mOnClick = [] {
            if (panelHost().showCameraPanel) panelHost().showCameraPanel();
        };
    if (mLayout.meRoot)
        mLayout.meRoot->mOnClick = [] {
            if (panelHost().showMePanel) panelHost().showMePanel();
        };
    if (mLayout.meRedPoint) mLayout.meRedPoint->setVisible(knownNewerVersion() != nullptr);
    // The order has to match the meaning of `current`: 1, for example, checks cameraRoot. Other
    // numbers are stopped by the range test before the array is read.
    UIBase* entries[] = {mLayout.galleryRoot, mLayout.cameraRoot, mLayout.meRoot};
    if (current >= 0 && current < 3 && entries[current]) entries[current]->setCheck(true, false);
}

PhoneHomeMenu::~PhoneHomeMenu() = default;

void PhoneHomeMenu::onSDLMessage(const SDL_Event& e) {
    if (e.type == ON_UPDATE_CHECKED && mLayout.meRedPoint)
        mLayout.meRedPoint->setVisible(knownNewerVersion() != nullptr);
}

}  // namespace Editor
