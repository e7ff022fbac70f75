/*
 * Lists the cameras a scan has found and turns row clicks into pairing events. Each result enters
 * through addScanCameraItem, which updates the row already showing that camera or appends one;
 * setCamera then derives the row's caption, button and note from the name. The name's second
 * letter carries the pairing state: 'U' for paired, 'u' for unpaired. A row click leaves the page
 * as a queued user event whose text lives in gScanChoiceMessage.
 */
#include "cameraui/ScanCamera.h"

#include "base/DeviceInfo.h"
#include "base/HostCode.h"
#include "base/Log.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "cameraui/CameraDevicePages.h"
#include "cameraui/CameraPanel.h"
#include "cameraui/CameraTexts.h"
#include "ui/ColorLabel.h"
#include "ui/ImageLabel.h"
#include "ui/ScrollBarVertical.h"
#include "ui/TextLabel.h"

namespace Editor {

// Kept outside the rows because the queued event holds only a raw pointer, and the clicked row may
// be gone when it is handled.
std::string gScanChoiceMessage;

namespace {

const std::vector<float> kDarkText{0.125f, 0.125f, 0.125f, 1};
const std::vector<float> kWhite{1, 1, 1, 1};
const std::vector<float> kGrey95{0.95f, 0.95f, 0.95f, 1};
const std::vector<float> kGrey90{0.9f, 0.9f, 0.9f, 1};

// The checks stop at the first mismatch, so a text that ends early is not read past its
// terminator. "Zu-12" and "ZU-12" pass, "zu-12" does not.
bool isCameraName(const char* name) {
    return name[0] == 'Z' && (name[1] == 'u' || name[1] == 'U') && name[2] == '-';
}

}  // namespace

ScanCamera::ScanCamera(UIBase* parent, CameraPanel& panel) : UIBase(parent), mPanel(panel) {
    // The first rect holds anchors, the second offsets, both as left, right, lower and upper edge
    // with y growing upwards: the list ends 100 points above the page's bottom and 50 below its
    // top, leaving room for mBottomBar and mHeader.
    mList = std::make_unique<ScrollBarVertical>(this, UIRect(0, 1, 0, 1), UIRect(0, 0, 100, -50));
    mBottomBar = std::make_unique<ColorLabel>(this, UIRect(0, 1, 0, 0), UIRect(0, 0, 0, 100), kWhite);
    mTopEdge = std::make_unique<ColorLabel>(this, UIRect(0, 1, 1, 1), UIRect(0, 0, -5, 15), kGrey95);
    mTopBand = std::make_unique<ColorLabel>(this, UIRect(0, 1, 1, 1), UIRect(0, 0, -50, 0), kWhite);
    mEmptyPicture = std::make_unique<ImageLabel>(this, UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0,
                                                 cameraImageId("camerapanel_scancamera_nophone"), 0);
    mCancelButton = std::make_unique<ColorLabel>(this, UIRect(0.5f, 0.5f, 0, 0), UIRect(-115, 115, 44, 90), kGrey95);
    mCancelCaption = std::make_unique<TextLabel>(mCancelButton.get(), UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0,
                                                 "cancelOption", 15, kDarkText, 10000, 1, 0);
    mHeader = std::make_unique<UIBase>(this);
    mHeader->setRectScaled(UIRect(0, 1, 1, 1), UIRect(0, 0, -50, 0));
    mHeaderTitle = std::make_unique<TextLabel>(mHeader.get(), UIRect(0, 0, 0.5f, 0.5f), 16, 0, "conn_found_device",
                                               15, kDarkText, 10000, 0, 0);
    mScanningMark = std::make_unique<ImageLabel>(mHeaderTitle.get(), UIRect(1, 1, 0.5f, 0.5f), 24, 0,
                                                 cameraImageId("camerapanel_finddevice_waitting0"), 0);
    mInnerScanningMark = std::make_unique<ImageLabel>(mScanningMark.get(), UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0,
                                                      cameraImageId("camerapanel_finddevice_waitting1"), 0);
    // Its centre 24 points right of the title's end: the anchor places its right edge.
    mScanningMark->mPosX = 24 + int(float(mScanningMark->getWidth()) / 2 / UI_SCALE);
    mHeaderLine = std::make_unique<ColorLabel>(mHeader.get(), UIRect(0, 1, 0, 0), UIRect(0, 0, 0, 1), kGrey90);
    sendHostRequest(HOST_CAMERA_PAGE_SHOWN, 0, "");
    mCancelButton->setRadius(6);
    // Captures nothing, so the callback does not rely on this page while the other one is opened.
    mCancelButton->mOnClick = [] {
        sendHostRequest(HOST_BLE_SCAN_STOP, 0, "");
        CameraPanel::openConnectCamera(std::string());
    };
    mBottomBar->setRadius(std::vector<float>{14, 14, 0, 0});
    mTopBand->setRadius(std::vector<float>{0, 0, 14, 14});
    mScanningMark->rotateSpeed = 180;
    mInnerScanningMark->rotateSpeed = -180;
    updateLayout();
}

ScanCamera::~ScanCamera() {
    // The rows go before the list that parents them.
    mRows.clear();
}

// Cameras are matched by name in both spellings of the second letter, so a changed pairing state
// updates the existing row: with "Zu-12" listed, "ZU-12" changes that row and adds none.
void ScanCamera::addScanCameraItem(const char* name, const char* deviceId) {
    // The null test must precede the std::string built from name; a length over 2 also makes the
    // writes to index 1 below valid.
    if (!name || std::string(name).size() <= 2 || !deviceId || !isCameraName(name)) return;
    std::string lower = name, upper = name;
    lower[1] = 'u';
    upper[1] = 'U';
    for (const auto& row : mRows) {
        if (row->mName == lower || row->mName == upper) {
            row->setCamera(name, deviceId);
            return;
        }
    }
    mEmptyPicture->setVisible(false);
    logInfo("addScanCameraItem name[%s] deviceId[%s]", name, deviceId);
    mRows.push_back(std::make_unique<ScanCameraItem>(&mList->mContent, mPanel, name, deviceId));
    for (size_t j = 0; j < mRows.size(); ++j) {
        ScanCameraItem& row = *mRows[j];
        // Rows stack downwards from the content's top, 80 points each: row 0 spans 0 to -80, row 1
        // spans -80 to -160.
        row.setRectScaled(UIRect(0, 1, 1, 1), UIRect(0, 0, -80.0f * float(j + 1), -80.0f * float(j)));
        row.updateLayout();
    }
    mList->updateContentExtent();
    mList->scrollBy(0);
}

ScanCamera::ScanCameraItem::ScanCameraItem(UIBase* parent, CameraPanel& panel, const std::string& name,
                                           const std::string& deviceId)
    : UIBase(parent), mPanel(panel) {
    // 50 x 50 points, 10 from the left, vertically centred.
    mIcon = std::make_unique<ImageLabel>(this, UIRect(0, 0, 0.5f, 0.5f), 10, 0,
                                         cameraImageId("camerapanel_cameraitem_icon"), 0);
    mIcon->mWidth = 50;
    mIcon->mHeight = 50;
    mNameCaption = std::make_unique<TextLabel>(this, UIRect(0, 0, 0.5f, 0.5f), 70, 0, nullptr, 17, kDarkText, 10000,
                                               0, 0);
    mButton = std::make_unique<ColorLabel>(this, UIRect(1, 1, 0.5f, 0.5f), UIRect(-95, -15, -16, 16), kGrey95);
    mButton->setRadius(16);
    mButtonCaption = std::make_unique<TextLabel>(mButton.get(), UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0, nullptr, 14,
                                                 kDarkText, 10000, 1, 0);
    mPairedNote = std::make_unique<TextLabel>(this, UIRect(1, 1, 0.5f, 0.5f), -15, 0, "paired_by_other", 12,
                                              std::vector<float>{0.5f, 0.5f, 0.5f, 1}, 120, 2, 0);
    mRowLine = std::make_unique<ColorLabel>(this, UIRect(0, 1, 0, 0), UIRect(70, 0, 0, 1), kGrey90);
    mButton->mOnClick = [this] { onClick(); };
    // Must stay last: setCamera writes to the captions, the button and the note created above.
    setCamera(name, deviceId);
}

ScanCamera::ScanCameraItem::~ScanCameraItem() = default;

void ScanCamera::ScanCameraItem::setCamera(const std::string& name, const std::string& deviceId) {
    mName = name;
    mDeviceId = deviceId;
    mNameCaption->setLiteralText(cameraDisplayName(name).c_str());
    // An earlier call may have hidden the button and shown the note, so both are reset before the
    // state is chosen.
    mButton->setVisible(true);
    mPairedNote->setVisible(false);
    if (name.size() > 1 && name[1] == 'U') {
        mShowsPaired = true;
        std::string remembered = gAppPreferences.getString("paired_device_name", "");
        // The stored name may carry either spelling; forced to 'U' here, a remembered "Zu-12"
        // equals a scanned "ZU-12".
        if (remembered.size() > 2) remembered[1] = 'U';
        // Unpairing is offered only in direct mode and for the remembered camera; another paired
        // camera gets the note in place of the button.
        if (mPanel.mDirectMode && name == remembered) {
            mButtonCaption->setText("unpair");
            mButtonCaption->color = {1, 1, 1, 1};
            mButton->color = {0.023f, 0.371f, 0.828f, 0.5f};
        } else {
            mButton->setVisible(false);
            mPairedNote->setVisible(true);
        }
    } else {
        mShowsPaired = false;
        mButtonCaption->setText("conn_match");
        mButtonCaption->color = {0.023f, 0.371f, 0.828f, 1};
        mButton->color = {0.95f, 0.95f, 0.95f, 1};
    }
    mButton->updateLayout();
}

// The event code is 1 from a row showing as paired, otherwise 0. mShowsPaired is then cleared, so
// a further click sends 0 until setCamera marks the row as paired again.
void ScanCamera::ScanCameraItem::onClick() {
    const bool paired = mShowsPaired;
    if (paired) mButtonCaption->setText("canceling");
    gScanChoiceMessage = scanChoiceMessage(mName, mDeviceId);
    pushUserEvent(ON_CLICK_PAIR_CAMERA_BUTTON, paired ? 1 : 0, const_cast<char*>(gScanChoiceMessage.c_str()));
    mShowsPaired = false;
}

}  // namespace Editor
