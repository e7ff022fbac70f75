/*
 * Turns host events and camera replies into the steps of a connection and shows the page for the
 * current step. Requests leave through sendHostRequest and answers return to onSDLMessage: the
 * Wi-Fi permission leads to the hotspot, its answer to the join, the join to startConnection, and
 * the session's reply to the device page. Callables on the client thread find the panel through
 * gCameraPanel and hand page changes to the UI thread with postTask. Teardown clears that pointer
 * first, then stops the client, then releases the pages.
 */
#include "cameraui/CameraPanel.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "assets/EmbeddedPanelLayouts.h"
#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "base/FrameRequest.h"
#include "base/HostCode.h"
#include "base/LocalizationTable.h"
#include "base/Log.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "camera/CameraCredentials.h"
#include "camera/CredentialMask.h"
#include "camera/OscUtil.h"
#include "cameraui/CameraDevicePages.h"
#include "cameraui/CameraPanelHost.h"
#include "cameraui/CameraTexts.h"
#include "cameraui/ConnectCamera.h"
#include "cameraui/ScanCamera.h"
#include "ui/ColorLabel.h"
#include "ui/ColorLabelBlockEvent.h"
#include "ui/LayoutManager.h"
#include "ui/TextLabel.h"

namespace Editor {

// Set by the constructor and cleared first by the destructor; null means there is nobody to tell.
// Atomic because the client thread reads it. Read it once into a local before use, as it can
// become null between two reads.
std::atomic<CameraPanel*> gCameraPanel{nullptr};
// Id from the camera's latest "auth" message in progress. AuthDialog sends it back while it waits
// and when the user cancels.
std::string gCameraAuthRequestId;

namespace {

// Set while stopCameraClientQuietly runs; the disconnect callable then tells nobody.
std::atomic<bool> gQuietStop{false};

using json = nlohmann::json;

const std::vector<float> kDarkText{0.125f, 0.125f, 0.125f, 1};

// The readers of the event texts. Reading a key of anything but an object is a malformed
// message, as the JSON library's own type error.
const json& objectOf(const json& value) {
    // type_error derives from json::exception, so one catch in a caller covers both broken text
    // and a message of the wrong shape.
    if (!value.is_object()) throw json::type_error::create(306, "cannot read a key of a non-object", &value);
    return value;
}
// A missing key and a value of another type both read as empty: {"state":5} gives "" for "state".
// A value that is no object throws.
std::string textOf(const json& value, const char* key) {
    const json& object = objectOf(value);
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// A fraction is cut toward zero, so 57.9 reads as 57. A missing key or a number in quotes, such as
// "57", gives the fallback.
long long int64Of(const json& value, const char* key, long long fallback) {
    const json& object = objectOf(value);
    const auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (it->is_number_float()) return static_cast<long long>(it->get<double>());
    if (it->is_number()) return it->get<long long>();
    return fallback;
}

std::string localized(const char* tag) {
    return getLocalizedText(tag);
}

// Back to the connect page with the localised text of `tag` and `suffix`; the look-up runs on
// the UI thread, in the posted task.
void openConnectCameraWith(const char* tag, const std::string& suffix) {
    CameraPanel* panel = gCameraPanel;
    if (!panel) return;
    // The tag is kept as a bare pointer and read later, so it must be a string literal, as the
    // callers pass; the suffix is copied.
    panel->postTask([tag, suffix] { CameraPanel::openConnectCamera(localized(tag) + suffix); });
}

// The credential readers: an unavailable store reads as empty, with a log line.
std::string credential(const char* key) {
    std::string value;
    if (CameraCredentials::get(key, value) != CredentialAccess::kDone) {
        logWarning("CameraPanel: %s is unavailable; connecting without it", key);
        // Makes the result empty whatever the failed call left in the variable.
        value.clear();
    }
    return value;
}
// A failure costs no more than the log line: the callers go on with the value they hold, and a
// later connection has to do without it.
void storeCredential(const char* key, const std::string& value) {
    if (CameraCredentials::set(key, value) != CredentialAccess::kDone)
        logWarning("CameraPanel: %s could not be stored", key);
}

}  // namespace

void stopCameraClientQuietly() {
    // The flag must be up for the whole of stop, because the disconnect callable runs on the
    // client thread while this thread waits for it. A plain OscUtil::stop leaves the flag down,
    // and the user gets the notice.
    gQuietStop = true;
    OscUtil::stop();  // the client thread, and with it the disconnect callable, has ended here
    gQuietStop = false;
}

void sendHostRequest(int code, float value, const std::string& data) {
    // Without a host callback the request is dropped. The pointer leads into a string that is
    // often a temporary of the caller, so it is valid only until the callback returns.
    if (hostCallback) hostCallback(code, value, data.c_str(), static_cast<int>(data.size()));
}

CameraPanel::CameraPanel(UIBase* parent) : UIBase(parent) {
    gCameraPanel = this;
    mBackground = std::make_unique<ColorLabel>(this, UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0),
                                               std::vector<float>{0.95f, 0.95f, 0.95f, 1});
    const float top = float(gStatusBarHeight);
    mTitleStrip = std::make_unique<UIBase>(this);
    // Offsets count down from the top edge: with a status bar of 24 the strip runs from 40 to 62
    // points below it.
    mTitleStrip->setRectScaled(UIRect(0, 1, 1, 1), UIRect(16, -16, -(top + 16 + 22), -(top + 16)));
    mTitle = std::make_unique<TextLabel>(mTitleStrip.get(), UIRect(0, 0, 0.5f, 0.5f), 0, 0, "conn_device", 22,
                                         kDarkText, 10000, 0, 0);
    // With a navigation bar of 34 and a status bar of 24 the page starts 99 points above the
    // bottom and ends 90 below the top, 28 under the title strip.
    mPageBase = std::make_unique<ColorLabel>(this, UIRect(0, 1, 0, 1),
                                             UIRect(15, -15, float(65 + gNavBarHeight), -(top + 66)),
                                             std::vector<float>{1, 1, 1, 1});
    mPageBase->setRadius(14);
    mConnectCamera = std::make_unique<ConnectCamera>(mPageBase.get(), *this);
    if (cameraPanelHost().makeBottomMenu) mBottomMenu = cameraPanelHost().makeBottomMenu(this);
    // Shared with the device page, which shows it while a live preview is being asked for and
    // hides it from its draw.
    mMessageLayer = std::make_unique<ColorLabel>(this, UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0),
                                                 std::vector<float>{0, 0, 0, 0.5f});
    mMessageBox = std::make_unique<ColorLabel>(mMessageLayer.get(), UIRect(0.5f, 0.5f, 0.5f, 0.5f),
                                               UIRect(-100, 100, -50, 50), std::vector<float>{1, 1, 1, 1});
    mMessageBox->setRadius(6);
    mMessageLabel = std::make_unique<TextLabel>(mMessageBox.get(), UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0, "", 15,
                                                kDarkText, 10000, 1, 0);
    // The welcome page of the first start is the main window's, over this page.
    mConnectCamera->refreshPairing(true);
    mMessageLayer->setVisible(false);
    // Captures no panel but looks it up when it runs, on the client thread. During teardown the
    // pointer is already null, so a disconnect caused by it posts nothing.
    OscUtil::setDisconnectCallback([] {
        CameraPanel* panel = gCameraPanel;
        if (!panel || gQuietStop) return;
        panel->postTask([] {
            CameraPanel::openConnectCamera(std::string());
            if (cameraPanelHost().showToast) cameraPanelHost().showToast("conn_disconnected", false);
        });
    });
}

CameraPanel::~CameraPanel() {
    // First, so that callables run by the stops below return at once instead of posting tasks to a
    // panel that is going away.
    gCameraPanel = nullptr;
    // The device page closes the session and stops the client; without one the client is
    // stopped here. Either way no reply or disconnect callable runs past this point.
    mMyDevice.reset();
    // After a device page has gone there is no thread left, and this call does no more than clear
    // the session id again.
    OscUtil::stop();
    OscUtil::setDisconnectCallback(nullptr);
    // Released by hand so that the pages go before mPageBase, their parent, whatever the order of
    // the members.
    mHelpDialog.reset();
    mAuthDialog.reset();
    mConnectingCamera.reset();
    mScanCamera.reset();
    mConnectCamera.reset();
}

void CameraPanel::openConnectCamera(const std::string& status) {
    logInfo("CameraPanel::openConnectCamera");
    CameraPanel* panel = gCameraPanel;
    if (!panel) return;
    // Posted even from the UI thread: the caller may be a click callable of a page that
    // closeSubPages deletes, such as the disconnect row, and must return before its button goes.
    panel->postTask([panel, status] {
        panel->closeSubPages();
        // Has to follow closeSubPages, which hides the connect page as well. An empty status takes
        // away an earlier error text.
        panel->mConnectCamera->setVisible(true);
        panel->mConnectCamera->setErrorText(status);
    });
}

void CameraPanel::closeSubPages() {
    // The connect page lives as long as the panel and is merely hidden, so other code uses it
    // without a null test; the three below exist while they are shown. Deleting the connecting
    // page leaves the client running for the device page that replaces it, while deleting the
    // device page ends the client and may hold the UI thread for about kStopGrace.
    mConnectCamera->setVisible(false);
    mScanCamera.reset();
    mConnectingCamera.reset();
    mMyDevice.reset();
}

void CameraPanel::showHelpDialog() {
    // Built on first use and then kept; closing hides it.
    if (!mHelpDialog) mHelpDialog = std::make_unique<HelpDialog>(this);
    mHelpDialog->setVisible(true);
}

void CameraPanel::onSDLMessage(const SDL_Event& e) {
    // Both fields have a meaning just for the user events handled below. Where a case reads the
    // code, 0 is the go-ahead; the text may be null.
    const int code = e.user.code;
    const char* data = static_cast<const char*>(e.user.data1);
    switch (e.type) {
        case ON_CHECK_BLUETOOTH_PERMISSIONS:
            logInfo("ON_CHECK_BLUETOOTH_PERMISSIONS code[%d]", code);
            if (code == 0) {
                sendHostRequest(HOST_BLE_SCAN_START, 0, "");
            } else {
                sendHostRequest(HOST_BLE_SCAN_STOP, 0, "");
                openConnectCamera("ble_scan_error2");
                mConnectCamera->refreshPairing(false);
            }
            break;
        case ON_SCAN_RESULT: {
            json value;
            try {
                value = json::parse(data ? data : "");
            } catch (const json::exception&) {
                logError("json::parse failed");
                break;
            }
            // A result is an array of name and id, in that order. A shorter one is ignored, and a
            // member that is no string reads as empty.
            if (!value.is_array() || value.size() < 2) break;
            const std::string name = value[0].is_string() ? value[0].get<std::string>() : std::string();
            const std::string id = value[1].is_string() ? value[1].get<std::string>() : std::string();
            // While the scan page is open a result goes into its list; without it, a result can
            // reconnect the remembered camera.
            if (mScanCamera) {
                mScanCamera->addScanCameraItem(name.c_str(), id.c_str());
            } else if (name.size() > 2) {
                const std::string paired = gAppPreferences.getString("paired_device_name", "");
                // The stored name is compared with the found one after its second character became
                // 'u': "Ab12" turns into "Au12" and matches a stored "Au12". The size test above
                // keeps index 1 in range, and pairCamera gets the name as found.
                std::string marked = name;
                marked[1] = 'u';
                if (marked == paired) mConnectCamera->pairCamera(id, name);
            }
            break;
        }
        case ON_CLICK_PAIR_CAMERA_BUTTON:
            logInfo("ON_CLICK_PAIR_CAMERA_BUTTON [%d]", code);
            if (code != 0) {
                sendHostRequest(HOST_BLE_UNPAIR, 0, "");
                sendHostRequest(HOST_BLE_SCAN_STOP, 0, "");
                sendHostRequest(HOST_BLE_SCAN_START, 0, "");
            } else {
                // Only posted, so pairCamera below runs before the page changes; that works
                // because the connect page exists even while hidden.
                openConnectCamera(std::string());
                logInfo("pairCamera [%s]", data ? data : "");
                try {
                    // Null data becomes an empty text, which fails to parse, so both a missing
                    // choice and one that is no object end in the log line.
                    const json choice = json::parse(data ? data : "");
                    mConnectCamera->pairCamera(textOf(choice, "deviceId"), textOf(choice, "deviceName"));
                } catch (const json::exception&) {
                    logError("json::parse failed");
                }
            }
            break;
        case ON_CHECK_WIFI_PERMISSIONS:
            logInfo("ON_CHECK_WIFI_PERMISSIONS code[%d]", code);
            if (code != 0) {
                openConnectCamera(localized("wlan_no_permission"));
            } else {
                if (mConnectingCamera)
                    mConnectingCamera->setStatus("turning_on_camera_hotspot", "ensure_camera_screen_awake");
                // The camera's answer comes back as a "startSoftAp" message, and
                // onReceiveJsonMessage then asks the host to join.
                sendHostRequest(HOST_BLE_SEND_JSON, 0, "{\"name\":\"startSoftAp\", \"parameters\" : {}}");
            }
            break;
        case ON_RECEIVE_JSON_MESSAGE:
            onReceiveJsonMessage(data);
            break;
        case ON_CONNECT_CAMERA_WIFI:
            if (code == 0) {
                startConnection(data);
            } else if (!OscUtil::sessionId().empty()) {
                // The Wi-Fi failed or went while a session id was set. This stop is not a quiet
                // one, so the disconnect callable brings up the connect page. It also clears the
                // id, so a repeated event does nothing.
                OscUtil::stop();
            }
            break;
        default:
            break;
    }
}

void CameraPanel::onReceiveJsonMessage(const char* text) {
    if (!text) return;
    const std::string message(text);
    // Messages of 1024 bytes or more are handled like the others but leave no log line.
    if (message.size() < 1024) logInfo("ON_RECEIVE_JSON_MESSAGE json[%s]", loggableBody(message).c_str());
    try {
        const json value = json::parse(message);
        const json& object = objectOf(value);
        const auto state = object.find("state");
        // The type of "state" tells two kinds of message apart: an object with batteryLevel is a
        // status report, as in {"state":{"batteryLevel":80}}, while replies carry a string such as
        // "done". A report ends here.
        if (state != object.end() && state->is_object() && state->contains("batteryLevel")) {
            ConnectCamera::ConnectCameraLayout& card = mConnectCamera->mLayout;
            if (card.cameraInfoBase) card.cameraInfoBase->setVisible(true);
            if (card.batteryLabel)
                card.batteryLabel->setLiteralText(batteryText(int64Of(*state, "batteryLevel", 0)).c_str());
            if (card.tfLabel)
                card.tfLabel->setLiteralText(freeSpaceText(int64Of(*state, "remainingSpace", 0)).c_str());
            return;
        }
        const std::string name = textOf(object, "name");
        if (name == "auth") {
            const std::string authState = textOf(object, "state");
            logInfo("auth: state[%s]", authState.c_str());
            if (authState == "inProgress") {
                // Taken from each such message, even with the dialog already open, so its next
                // request carries the newest id.
                gCameraAuthRequestId = textOf(object, "id");
                if (!mAuthDialog) mAuthDialog = std::make_unique<AuthDialog>(this);
            } else if (authState == "done") {
                mAuthDialog.reset();
                const auto results = object.find("results");
                // "done" without an authType is treated as no permission given, and the pairing is
                // dropped as on "error".
                if (results == object.end() || !objectOf(*results).contains("authType")) {
                    sendHostRequest(HOST_BLE_UNPAIR, 0, "");
                } else {
                    const std::string authCode = textOf(*results, "authCode");
                    // Kept for startConnection, which reads it back for the session over Wi-Fi;
                    // the message below starts one over Bluetooth with the same code.
                    storeCredential(CameraCredentials::kAuthCode, authCode);
                    sendHostRequest(HOST_BLE_SEND_JSON, 0, startSessionMessage(authCode));
                }
            } else if (authState == "error") {
                mAuthDialog.reset();
                sendHostRequest(HOST_BLE_UNPAIR, 0, "");
            }
        } else if (name == "startSession") {
            const std::string sessionState = textOf(object, "state");
            logInfo("startSession: state[%s]", sessionState.c_str());
            if (sessionState == "done") sendHostRequest(HOST_BLE_SEND_JSON, 3.0f, "");
        } else if (name == "startSoftAp") {
            const std::string apState = textOf(object, "state");
            logInfo("startSoftAp: state[%s]", apState.c_str());
            // The user may have cancelled while the hotspot was starting. Without the page in view
            // the reply is ignored, and the host is not asked to join a network nobody waits for.
            if (apState == "done" && mConnectingCamera && mConnectingCamera->mVisible) {
                mConnectingCamera->setStatus("conn_connecting", localized("you_can_switch_wlan") + "\"" +
                                                                    mDeviceName + ".OSC\"");
                const auto results = object.find("results");
                // The camera's results go to the host as compact JSON; the replace handler keeps
                // dump from throwing on text that is not valid UTF-8.
                if (results != object.end())
                    sendHostRequest(HOST_WIFI_JOIN, 0,
                                    results->dump(-1, ' ', false, json::error_handler_t::replace));
            }
        }
    } catch (const json::exception&) {
        logError("ON_RECEIVE_JSON_MESSAGE json::parse failed");
    }
}

void CameraPanel::startConnection(const char* address) {
    if (mConnectingCamera) mConnectingCamera->setStatus("establishing_session", "");
    // Has to come first: it stops an earlier client, which clears the session id, and a command
    // queued without a thread would be dropped.
    OscUtil::connectTo(address ? address : "");
    // The id of the last session stands in until the reply brings a new one; the startSession body
    // itself leaves it out.
    OscUtil::setSessionId(credential(CameraCredentials::kLastSessionId));
    const std::string authCode = credential(CameraCredentials::kAuthCode);
    OscUtil::executeCommand("camera.startSession", startSessionParameters(authCode), onStartSessionReply);
}

void onStartSessionReply(int status, const std::string& body) {
    // Null while the panel is being torn down. This runs on the client thread, so the page changes
    // below are posted.
    if (!gCameraPanel) return;
    if (status == OscUtil::kCancelled) {
        // The client was stopped (a cancel, a disconnect, a new connection): no failure to show.
        logInfo("camera.startSession: stopped before its reply");
        return;
    }
    if (status != 200) {
        // The number is appended to the text: a reply with 500 ends in "(500)", a connection
        // time-out has its own text and ends in "(14)".
        openConnectCameraWith(status == 14 ? "session_establishment_timeout" : "session_setup_failed",
                              "(" + std::to_string(status) + ")");
        return;
    }
    json value;
    try {
        value = json::parse(body);
    } catch (const json::exception&) {
        // Text that is no JSON becomes null, for which the state reads as empty.
        value = json();
    }
    // Nothing in this function catches what textOf throws, and an exception would leave the reply
    // callable on the client thread; hence the object tests here and below.
    const std::string state = value.is_object() ? textOf(value, "state") : std::string();
    logInfo("camera.startSession: state[%s] json[%s]", state.c_str(), loggableBody(body).c_str());
    if (state == "done") {
        const auto results = value.find("results");
        if (results != value.end() && results->is_object()) {
            const std::string sessionId = textOf(*results, "sessionId");
            storeCredential(CameraCredentials::kLastSessionId, sessionId);
            // Set before the device page is posted, so that page's commands carry the new id and
            // not the last session's.
            OscUtil::setSessionId(sessionId);
        }
        CameraPanel* panel = gCameraPanel;
        if (!panel) return;
        panel->postTask([panel] {
            // A second "done" reply must not get further: closeSubPages would delete the open
            // device page and with it stop the client. For the same reason the new page is made
            // after that call.
            if (panel->mMyDevice) return;
            panel->closeSubPages();
            panel->mMyDevice = std::make_unique<MyDevice>(panel->mPageBase.get(), *panel, panel->mDeviceName);
        });
    } else if (state == "error") {
        const auto error = value.find("error");
        // A missing or odd error reads as an empty code and shows as "()". A camera in use
        // elsewhere gets its own text without a code.
        const std::string code = error != value.end() && error->is_object() ? textOf(*error, "code") : std::string();
        if (code == "cameraInExclusiveUse") {
            openConnectCameraWith("conn_error_already_connected", "");
        } else {
            openConnectCameraWith("session_setup_failed", "(" + code + ")");
        }
    }
}

// The pairing dialog.

CameraPanel::AuthDialog::AuthDialog(UIBase* parent) : UIBase(parent) {
    mLayer = std::make_unique<ColorLabelBlockEvent>(this, UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0),
                                                    std::vector<float>{0, 0, 0, 0.5f});
    // The sheet grows with the navigation bar: at 34 it is 234 points high. The cancel button
    // hangs from the top and ends 180 down, which leaves the bar and 20 points more.
    mSheet = std::make_unique<ColorLabel>(mLayer.get(), UIRect(0, 1, 0, 0),
                                          UIRect(0, 0, 0, float(200 + gNavBarHeight)), std::vector<float>{1, 1, 1, 1});
    mSheet->setRadius(std::vector<float>{0, 0, 20, 20});
    const std::vector<float> title{0.2f, 0.2f, 0.2f, 1};
    mTitle = std::make_unique<TextLabel>(mSheet.get(), UIRect(0.5f, 0.5f, 1, 1), 0, -20, "conn_connecting", 17, title,
                                         10000, 1, 0);
    mText = std::make_unique<TextLabel>(mSheet.get(), UIRect(0.5f, 0.5f, 1, 1), 0, -68, "go_to_camera_auth", 14,
                                        std::vector<float>{0.4f, 0.4f, 0.4f, 1}, 10000, 1, 0);
    mCancelButton = std::make_unique<ColorLabel>(mSheet.get(), UIRect(0.5f, 0.5f, 1, 1), UIRect(-115, 115, -180, -134),
                                                 std::vector<float>{0.95f, 0.95f, 0.95f, 1});
    mCancelButton->setRadius(6);
    mCancelCaption = std::make_unique<TextLabel>(mCancelButton.get(), UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0,
                                                 "conn_ble_cancel_auth", 15, title, 10000, 1, 0);
    // Leaves the dialog open with a new caption; it closes when the camera reports the pairing as
    // "done" or "error".
    mCancelButton->mOnClick = [this] {
        mCancelCaption->setText("revoking_access");
        sendHostRequest(HOST_BLE_SEND_JSON, 1.0f, authRequestIdMessage(gCameraAuthRequestId));
    };
}

CameraPanel::AuthDialog::~AuthDialog() = default;

void CameraPanel::AuthDialog::drawSelf(UIPrograme& ctx) {
    UIBase::drawSelf(ctx);
    const int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // Zero means nothing was sent yet, so the first draw sends at once. Later draws send again
    // when more than a second has passed, however often the dialog is drawn in between.
    if (mLastRequestNs == 0 || now - mLastRequestNs > 1000000000LL) {
        mLastRequestNs = now;
        sendHostRequest(HOST_BLE_SEND_JSON, 2.0f, authRequestIdMessage(gCameraAuthRequestId));
    }
    // The requests depend on draws, so the next one is asked for here; a still screen would
    // otherwise send no more.
    requestRedrawIn(1000);
}

// The help dialog.

CameraPanel::HelpDialog::HelpDialogLayout::HelpDialogLayout(HelpDialog* dialog) {
    // The name is bound before the layout is created, so that createLayout can fill the pointer;
    // users of backButton test it for null.
    bind({{"backButton", &backButton}});
    LayoutManager::createLayout(dialog, *this, orvexLayoutCameraHelpDialog);
}

CameraPanel::HelpDialog::HelpDialog(UIBase* parent) : UIBase(parent), mLayout(this) {
    if (mLayout.backButton) mLayout.backButton->mOnClick = [this] { setVisible(false); };
}

CameraPanel::HelpDialog::~HelpDialog() = default;

bool CameraPanel::HelpDialog::onKeyDown(SDL_Scancode key) {
    // Just the back key is taken; false leaves other keys to the rest of the program.
    if (key != SDL_SCANCODE_AC_BACK) return false;
    setVisible(false);
    return true;
}

void CameraPanel::HelpDialog::onSDLMessage(const SDL_Event& e) {
    // mVisible is the dialog's own flag and can stay true while a parent is hidden, so the parents
    // are asked too. Otherwise a press on another page would close a dialog that is not in view.
    if (e.type == ON_MOUSE_BUTTON && e.user.code == 4 && mVisible && (!mParent || mParent->isVisibleInTree()))
        setVisible(false);
}

}  // namespace Editor
