/*
 * Runs the connect page: it holds the chosen camera's id and name, turns them into the button's
 * caption and reacts to clicks and pairing events. pairCamera stores a choice and asks the host to
 * pair; ON_CAMERA_PAIRED then sets the panel's mDirectMode, after which a click opens the
 * connecting page. The last paired name is kept in the preferences, and with no camera held it
 * decides between waiting for that camera and offering the scan list. drawSelf works the caption
 * out anew from this state on each draw, so the other methods change the state and leave the
 * button alone.
 */
#include "cameraui/ConnectCamera.h"

#include <cstdio>

#include "assets/EmbeddedPanelLayouts.h"
#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "base/HostCode.h"
#include "base/LocalizationTable.h"
#include "base/Log.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "camera/CameraCredentials.h"
#include "cameraui/CameraDevicePages.h"
#include "cameraui/CameraPanel.h"
#include "cameraui/CameraTexts.h"
#include "cameraui/ScanCamera.h"
#include "ui/ColorLabel.h"
#include "ui/HorizontalLayout.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"
#include "ui/TextLabel.h"

namespace Editor {

// The id and name the constructor passes to pairCamera when the command line gives a camera_ip.
const char* const kSampleCameraId = "5A:55:30:00:22:16";
const char* const kSampleCameraName = "Zu-Orvex_300-30000002216";

namespace {

const char* kPairedNamePreference = "paired_device_name";

// The second letter marks a camera paired with some phone.
bool markedPaired(const std::string& name) {
    // Case matters: kSampleCameraName has a small 'u' and does not count as marked.
    return name.size() >= 3 && name[1] == 'U';
}

std::string withName(const char* tag, const std::string& name) {
    char text[512];
    // The localised text is itself the format, so it may take one %s and no other argument.
    // Results longer than 511 bytes are cut.
    std::snprintf(text, sizeof text, getLocalizedText(tag), name.c_str());
    return text;
}

// The widget and every ancestor visible.
bool shownInTree(const UIBase* widget) {
    for (const UIBase* w = widget; w; w = w->mParent) {
        if (!w->mVisible) return false;
    }
    return true;
}

}  // namespace

ConnectCamera::ConnectCameraLayout::ConnectCameraLayout(ConnectCamera* page) {
    // Ties names in the layout to members. The page's methods test these pointers for null before
    // using them.
    bind({{"batteryLabel", boundMember(batteryLabel)},
          {"cameraInfoBase", &cameraInfoBase},
          {"connectButton", boundMember(connectButton)},
          {"connectButtonText", boundMember(connectButtonText)},
          {"connectButtonWaitting", boundMember(connectButtonWaitting)},
          {"errorLabel", boundMember(errorLabel)},
          {"helpButton", &helpButton},
          {"lowerBlock", &lowerBlock},
          {"moreCameraButton", &moreCameraButton},
          {"phonePicture", boundMember(phonePicture)},
          {"tfLabel", boundMember(tfLabel)}});
    LayoutManager::createLayout(page, *this, orvexLayoutConnectCamera);
}

ConnectCamera::ConnectCamera(UIBase* parent, CameraPanel& panel) : UIBase(parent), mLayout(this), mPanel(panel) {
    if (mLayout.errorLabel) mLayout.errorLabel->setVisible(false);
    if (mLayout.cameraInfoBase) mLayout.cameraInfoBase->setVisible(false);
    mCameraIp = gCommandLine.getString("camera_ip");
    if (!mCameraIp.empty()) {
        // This has to come before mDirectMode is set, because pairCamera clears the flag for a
        // camera that is not marked.
        pairCamera(kSampleCameraId, kSampleCameraName);
        mPanel.mDirectMode = true;
    }
    // The address is read at click time through this, not copied into the callable.
    if (mLayout.connectButton) mLayout.connectButton->mOnClick = [this] { onConnectClick(mCameraIp); };
    if (mLayout.moreCameraButton) mLayout.moreCameraButton->mOnClick = [this] { openScanList(); };
    if (mLayout.helpButton) mLayout.helpButton->mOnClick = [this] { mPanel.showHelpDialog(); };
}

ConnectCamera::~ConnectCamera() = default;

void ConnectCamera::openScanList() {
    mPanel.closeSubPages();
    // Resetting first destroys the old page before the new one is built under the same parent; a
    // plain assignment would build the new one first.
    mPanel.mScanCamera.reset();
    mPanel.mScanCamera = std::make_unique<ScanCamera>(mPanel.mPageBase.get(), mPanel);
}

void ConnectCamera::pairCamera(const std::string& deviceId, const std::string& name) {
    sendHostRequest(HOST_BLE_SCAN_STOP, 0, "");
    mPairedCamera = deviceId;
    mPairedCameraName = name;
    // A marked camera stays stored, so drawSelf can name it in the repair_camera caption, but no
    // pair request is sent for it.
    if (markedPaired(name)) {
        if (!mPanel.mDirectMode) setErrorText("这台相机被其它人控制中");
        return;
    }
    mPanel.mDirectMode = false;
    sendHostRequest(HOST_BLE_PAIR, 0, deviceId);
}

void ConnectCamera::refreshPairing(bool keep) {
    if (!keep) {
        mPairedCamera.clear();
        mPairedCameraName.clear();
        gAppPreferences.setString(kPairedNamePreference, "");
        return;
    }
    // Asks the host only while no camera is held and a name is remembered. Callers that drop a
    // camera must therefore clear mPairedCamera first, or nothing is sent.
    if (mPairedCamera.empty() && !gAppPreferences.getString(kPairedNamePreference, "").empty())
        sendHostRequest(HOST_CAMERA_PAGE_SHOWN, 0, "");
}

void ConnectCamera::setErrorText(const std::string& text) {
    if (!mLayout.errorLabel) return;
    // Hidden first, so that an empty text simply leaves it hidden.
    mLayout.errorLabel->setVisible(false);
    if (text.empty()) return;
    mLayout.errorLabel->setText(("\xEE\x80\x8E " + text).c_str());
    mLayout.errorLabel->setVisible(true);
    if (mLayout.errorLabel->mParent) mLayout.errorLabel->mParent->updateLayout();
}

void ConnectCamera::drawSelf(UIPrograme& ctx) {
    UIBase::drawSelf(ctx);
    if (mLayout.phonePicture && mLayout.lowerBlock && mLayout.phonePicture->mParent) {
        // The room between the greeting and the lower block, which the picture must not cover.
        UIBase& column = *mLayout.phonePicture->mParent;
        // Page height less the part of the column above the picture, the top of the lower block
        // and a margin. With a page 800 high, 100 above the picture, a block reaching 300 and
        // UI_SCALE 1, that leaves 392.
        const float space = float(mRect.y1 - mRect.y0) - (column.mRect.y1 - mLayout.phonePicture->mRect.y1) -
                            (mLayout.lowerBlock->mRect.y1 - mRect.y0) - 8 * UI_SCALE;
        // Refits only when the room has changed, which spares a new layout on every draw.
        if (space != mFittedSpace) {
            mFittedSpace = space;
            fitPicture(*mLayout.phonePicture, space);
            column.updateLayout();
        }
    }
    ImageLabel* waiting = mLayout.connectButtonWaitting;
    TextLabel* caption = mLayout.connectButtonText;
    if (!waiting || !caption || !mLayout.connectButton) return;
    std::string text;
    bool wait = false;
    if (!mPairedCamera.empty()) {
        const std::string name = cameraDisplayName(mPairedCameraName);
        // Tested before the name's mark, so a camera in direct mode gets the connect caption even
        // if its second letter is 'U'.
        if (mPanel.mDirectMode) {
            text = withName("connect_last_ble_device", name);
        } else if (mPairedCameraName.size() > 2 && mPairedCameraName[1] == 'U') {
            text = withName("repair_camera", name);
        } else {
            wait = true;
            text = withName("pair_camera", name);
        }
    } else {
        // No camera held but a name remembered: the button shows that it is waiting for that
        // camera, and onConnectClick does nothing in this state.
        const std::string remembered = gAppPreferences.getString(kPairedNamePreference, "");
        if (!remembered.empty()) {
            wait = true;
            text = withName("detect_camera", cameraDisplayName(remembered));
        } else {
            // Left as a tag, which setText below looks up; the other captions are already
            // localised.
            text = "conn_connect_camera";
        }
    }
    // Must precede the colour choice below, which reads this visibility through shownInTree.
    waiting->setVisible(wait);
    // Localised texts go in as they stand: a camera's name must not be looked up as a tag.
    const bool changed = text == "conn_connect_camera" ? caption->setText(text.c_str())
                                                       : caption->setLiteralText(text.c_str());
    // Colours and layout are touched only when the caption has changed.
    if (!changed) return;
    if (shownInTree(waiting)) {
        mLayout.connectButton->color = {0.95f, 0.95f, 0.95f, 1};
        caption->color = {0.6f, 0.6f, 0.6f, 1};
    } else {
        mLayout.connectButton->color = {0.023f, 0.371f, 0.828f, 1};
        caption->color = {1, 1, 1, 1};
    }
    if (caption->mParent) caption->mParent->updateLayout();
}

void ConnectCamera::onConnectClick(const std::string& cameraIp) {
    // With a camera held, a click either connects to it in direct mode or drops it and lets the
    // host look again. The scan list opens only when no camera is held and no name is remembered.
    if (!mPairedCamera.empty()) {
        if (mPanel.mDirectMode) {
            mPanel.mDeviceName = cameraDisplayName(mPairedCameraName);
            mPanel.closeSubPages();
            mPanel.mConnectingCamera.reset();
            mPanel.mConnectingCamera = std::make_unique<ConnectingCamera>(mPanel.mPageBase.get(), mPanel.mDeviceName);
            if (!cameraIp.empty())
                pushUserEvent(ON_CONNECT_CAMERA_WIFI, 0, const_cast<char*>(mCameraIp.c_str()));
        } else {
            // Cleared before refreshPairing(true), which sends its request only when no camera is
            // held.
            mPairedCamera.clear();
            mPairedCameraName.clear();
            setErrorText(std::string());
            refreshPairing(true);
        }
        return;
    }
    if (gAppPreferences.getString(kPairedNamePreference, "").empty()) openScanList();
}

void ConnectCamera::onSDLMessage(const SDL_Event& e) {
    // For other event types this field has no such meaning, so the pointer is used only after the
    // type has matched.
    const char* text = static_cast<const char*>(e.user.data1);
    if (e.type == ON_CAMERA_PAIRED) {
        if (!text) return;
        logInfo("ON_CAMERA_PAIRED code[%d] %s", e.user.code, text);
        // Code 0 completes the pairing and code 1 drops the held camera; other codes are just
        // logged. The remembered name survives code 1, so refreshPairing can ask the host again.
        if (e.user.code == 0) {
            mPanel.mDirectMode = true;
            logInfo("on paired %s | %s", mPairedCamera.c_str(), mPairedCameraName.c_str());
            gAppPreferences.setString(kPairedNamePreference, mPairedCameraName);
            std::string code;
            // If the stored code cannot be read, the message still goes out, with an empty
            // authCode.
            if (CameraCredentials::get(CameraCredentials::kAuthCode, code) != CredentialAccess::kDone) code.clear();
            sendHostRequest(HOST_BLE_SEND_JSON, 0, authMessage(code));
        } else if (e.user.code == 1) {
            mPairedCamera.clear();
            mPairedCameraName.clear();
            refreshPairing(true);
        }
    } else if (e.type == ON_CAMERA_UNPAIRED) {
        if (!text) return;
        logInfo("ON_CAMERA_UNPAIRED mPairedCamera[%s] %s", mPairedCamera.c_str(), text);
        // The event's text is the device id; an event for a camera other than the held one changes
        // nothing.
        if (mPairedCamera == text) {
            mPairedCamera.clear();
            mPairedCameraName.clear();
            gAppPreferences.setString(kPairedNamePreference, "");
        }
    }
}

}  // namespace Editor
