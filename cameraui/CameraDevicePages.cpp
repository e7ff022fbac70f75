/*
 * Builds the two pages a connection passes through and runs the live-preview requests of the
 * second. Creating the progress page ends an earlier client before it tells the host that a
 * connection starts. On the device page startPreview arms a counter, drawSelf turns it into one
 * queued command at a time, and onLivePreviewReply, on the client thread, opens the address or
 * leaves the rest to the next draw; mPreviewAttempts and mPreviewPending carry that state between
 * the two threads. The device page must stop the client before its members go, because queued
 * callables hold the page.
 */
#include "cameraui/CameraDevicePages.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "assets/ResourceRegistry.h"
#include "base/DeviceInfo.h"
#include "base/FrameRequest.h"
#include "base/HostCode.h"
#include "base/Log.h"
#include "camera/CredentialMask.h"
#include "camera/DownloadUtil.h"
#include "camera/OscUtil.h"
#include "cameraui/CameraPanel.h"
#include "cameraui/CameraPanelHost.h"
#include "cameraui/CameraTexts.h"
#include "ui/ColorLabel.h"
#include "ui/ImageLabel.h"
#include "ui/TextLabel.h"

namespace Editor {

namespace {

const std::vector<float> kDarkText{0.125f, 0.125f, 0.125f, 1};
const std::vector<float> kGreyText{0.5f, 0.5f, 0.5f, 1};
const std::vector<float> kLightButton{0.95f, 0.95f, 0.95f, 1};
const std::vector<float> kBlue{0.023f, 0.371f, 0.828f, 1};
// Counterpart of the startSoftAp message in CameraPanel::onSDLMessage; sent on a cancel and when
// the device page goes, so the camera's hotspot does not outlive the connection.
const char* const kStopSoftAp = "{\"name\":\"stopSoftAp\", \"parameters\" : {}}";

// The page's top 50 points with its heading and the divider along its bottom edge.
std::unique_ptr<UIBase> makeTopStrip(UIBase* page) {
    auto strip = std::make_unique<UIBase>(page);
    // The first rectangle holds left, right, bottom and top as fractions of the parent, the second
    // adds offsets in points. Y grows upward, so bottom 1 with -50 and top 1 with 0 is the upper
    // strip.
    strip->setRectScaled(UIRect(0, 1, 1, 1), UIRect(0, 0, -50, 0));
    return strip;
}

std::unique_ptr<ColorLabel> makeDivider(UIBase* strip) {
    return std::make_unique<ColorLabel>(strip, UIRect(0, 1, 0, 0), UIRect(0, 0, 0, 1),
                                        std::vector<float>{0.9f, 0.9f, 0.9f, 1});
}

// A 230 x 46 button, horizontally centred, `bottom` points above the page's bottom edge.
std::unique_ptr<ColorLabel> makeButton(UIBase* page, float bottom, const std::vector<float>& color) {
    // With bottom = 64 the button covers 64 to 110 points; the disconnect row of the device page
    // ends at 55, which leaves 9 points between them.
    auto button = std::make_unique<ColorLabel>(page, UIRect(0.5f, 0.5f, 0, 0), UIRect(-115, 115, bottom, bottom + 46),
                                               color);
    button->setRadius(6);
    return button;
}

std::unique_ptr<TextLabel> makeCaption(UIBase* button, const char* tag, const std::vector<float>& color) {
    return std::make_unique<TextLabel>(button, UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0, tag, 15, color, 10000, 1, 0);
}

}  // namespace

void fitPicture(ImageLabel& picture, float available) {
    // Back to -1 before measuring, so getWidth and getHeight give the natural size. Otherwise a
    // picture shrunk for a low window would be measured at that size and could not grow back.
    picture.mWidth = -1;
    picture.mHeight = -1;
    const int width = picture.getWidth();
    const int height = picture.getHeight();
    // A picture without a height, or one that fits, keeps the -1 values and so its natural size.
    // The test also keeps the division below from meeting zero.
    if (height <= 0 || height <= available) return;
    // The measures are pixels, while mWidth and mHeight are points, hence the division by
    // UI_SCALE. A 600 x 900 picture in 450 pixels has scale 0.5; at UI_SCALE 2 it gets 150 x 225
    // points. A negative `available` counts as 0.
    const float scale = std::max(0.0f, available) / float(height);
    picture.mWidth = int(float(width) * scale / UI_SCALE);
    picture.mHeight = int(std::max(0.0f, available) / UI_SCALE);
}

unsigned cameraImageId(const char* name) {
    // find instead of operator[], so asking for an unknown name adds no entry to the shared table.
    const auto found = gTextureNames.find(name);
    return found == gTextureNames.end() ? 0u : static_cast<unsigned>(found->second);
}

// Children are built on raw pointers to their parents, so a strip or title comes before what hangs
// on it. The members are declared in the same order, and their reverse destruction removes
// children before parents.
ConnectingCamera::ConnectingCamera(UIBase* parent, const std::string& name) : UIBase(parent) {
    mTopStrip = makeTopStrip(this);
    mHeading = std::make_unique<TextLabel>(mTopStrip.get(), UIRect(0, 0, 0.5f, 0.5f), 16, 0, "conn_found_device", 15,
                                           kDarkText, 10000, 0, 0);
    mName = std::make_unique<TextLabel>(mTopStrip.get(), UIRect(1, 1, 0.5f, 0.5f), -15, 0, nullptr, 16, kDarkText,
                                        10000, 2, 0);
    mDivider = makeDivider(mTopStrip.get());
    mTitle = std::make_unique<TextLabel>(this, UIRect(0.5f, 0.5f, 1, 1), 0, -60, "conn_connecting", 17, kBlue, 10000,
                                         1, 0);
    mSubtitle = std::make_unique<TextLabel>(mTitle.get(), UIRect(0.5f, 0.5f, 0, 0), 0, -20, nullptr, 12,
                                            kGreyText, 10000, 1, 0);
    mPicture = std::make_unique<ImageLabel>(this, UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0,
                                            cameraImageId("camerapanel_phone_preview"), 0);
    mCancelButton = makeButton(this, 44, kLightButton);
    mCancelCaption = makeCaption(mCancelButton.get(), "cancelOption", kDarkText);
    // At most one client thread: a previous connection ends here, without the notice that would
    // take the user back from this page.
    stopCameraClientQuietly();
    // The old client thread has been joined by now, so the host hears of the new attempt when the
    // old connection can no longer answer.
    sendHostRequest(HOST_WIFI_CONNECTING, 0, "");
    mName->setLiteralText(name.c_str());
    mCancelButton->mOnClick = [this] { cancelConnection(); };
    updateLayout();
}

ConnectingCamera::~ConnectingCamera() = default;

// Callers pass text tags, or in one case a finished line with the hotspot's name. An empty
// subtitle clears the line. The subtitle is a child of the title, so laying out the title covers
// both.
void ConnectingCamera::setStatus(const std::string& title, const std::string& subtitle) {
    mTitle->setText(title.c_str());
    mSubtitle->setText(subtitle.c_str());
    mTitle->updateLayout();
}

void ConnectingCamera::cancelConnection() {
    // The value tells the two uses apart: onReceiveJsonMessage sends this code with 0 and the
    // hotspot's data to join, a cancel sends it with 1 and no data.
    sendHostRequest(HOST_WIFI_JOIN, 1.0f, "");
    // The connection asked for ends too, so its reply cannot open the device page afterwards.
    stopCameraClientQuietly();
    CameraPanel::openConnectCamera(std::string());
    sendHostRequest(HOST_BLE_SEND_JSON, 0, kStopSoftAp);
}

MyDevice::MyDevice(UIBase* parent, CameraPanel& panel, const std::string& name) : UIBase(parent), mPanel(panel) {
    mTopStrip = makeTopStrip(this);
    mHeading = std::make_unique<TextLabel>(mTopStrip.get(), UIRect(0, 0, 0.5f, 0.5f), 16, 0, "conn_my_device", 16,
                                           kGreyText, 10000, 0, 0);
    mDivider = makeDivider(mTopStrip.get());
    mName = std::make_unique<TextLabel>(this, UIRect(0.5f, 0.5f, 1, 1), 0, -80, nullptr, 18, kDarkText, 10000, 1, 0);
    mName->setLiteralText(name.c_str());
    mSuccessText = std::make_unique<TextLabel>(mName.get(), UIRect(0.5f, 0.5f, 0, 0), 0, -22, "conn_success", 14,
                                               kGreyText, 10000, 1, 0);
    // Hung on the text's left edge, so it stays 20 points out whatever width the text has in the
    // current language.
    mSuccessIcon = std::make_unique<ImageLabel>(mSuccessText.get(), UIRect(0, 0, 0.5f, 0.5f), -20, 0,
                                                cameraImageId("camerapanel_connect_success"), 0);
    mPictureArea = std::make_unique<UIBase>(this);
    // From 166 points above the bottom to 122 below the top: a page 600 points high leaves 312 for
    // the picture, clear of the buttons, which end at 110.
    mPictureArea->setRectScaled(UIRect(0, 1, 0, 1), UIRect(0, 0, 166, -122));
    mPicture = std::make_unique<ImageLabel>(mPictureArea.get(), UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0,
                                            cameraImageId("camerapanel_phone_preview"), 0);
    mGalleryButton = makeButton(this, 64, kBlue);
    mGalleryCaption = makeCaption(mGalleryButton.get(), "conn_success_into_gallery", {1, 1, 1, 1});
    mPreviewButton = makeButton(this, 64, kLightButton);
    mPreviewCaption = makeCaption(mPreviewButton.get(), "conn_success_into_camera", kDarkText);
    // Shares its rectangle with the gallery button, so the two must not be visible together.
    mPreviewButton->setVisible(false);
    mDisconnectRow = std::make_unique<ColorLabel>(this, UIRect(0.5f, 0.5f, 0, 0), UIRect(-60, 60, 15, 55),
                                                  std::vector<float>{0, 0, 0, 0});
    mDisconnectCaption = makeCaption(mDisconnectRow.get(), "conn_disconnect", kGreyText);
    mGalleryButton->mOnClick = [] {
        if (cameraPanelHost().showGalleryPanel) cameraPanelHost().showGalleryPanel(1);
    };
    mPreviewButton->mOnClick = [this] { startPreview(); };
    // Leaving the page is the disconnect: the posted task deletes this page, and the destructor
    // does the closing.
    mDisconnectRow->mOnClick = [] { CameraPanel::openConnectCamera(std::string()); };
    updateLayout();
    if (cameraPanelHost().showMessageDialog)
        cameraPanelHost().showMessageDialog(nullptr, "no_use_this_wlan", nullptr, "getInfo", nullptr,
                                            "no_use_this_wlan");
}

MyDevice::~MyDevice() {
    // Must come before stop, which gives the queue at most kStopGrace to go out; once the thread
    // is gone a command is dropped. The body is finished when queued, so it still carries the
    // session id that stop clears.
    OscUtil::executeCommand("camera.closeSession", "", [](int, const std::string&) {});
    // Sends the close request, ends the client thread and waits for it: no reply callable of
    // this page runs after this line.
    OscUtil::stop();
    DownloadUtil::cancelAll();
    if (cameraPanelHost().resetGalleryCameraList) cameraPanelHost().resetGalleryCameraList();
    sendHostRequest(HOST_BLE_SEND_JSON, 0, kStopSoftAp);
}

void MyDevice::startPreview() {
    // Sends nothing itself. A press during a run sets the counter back to 5, and a request still
    // pending is not doubled.
    mPreviewAttempts = kPreviewAttempts;
}

void MyDevice::drawSelf(UIPrograme& ctx) {
    UIBase::drawSelf(ctx);
    const float areaHeight = mPictureArea->mRect.y1 - mPictureArea->mRect.y0;
    // The area's height follows the window's layout, so it is compared at each draw and the
    // picture refitted on a change. mFittedHeight starts at -1, which makes the first draw fit it.
    if (areaHeight != mFittedHeight) {
        mFittedHeight = areaHeight;
        fitPicture(*mPicture, areaHeight);
        mPictureArea->updateLayout();
    }
    if (mPreviewAttempts <= 0) {
        mPanel.mMessageLayer->setVisible(false);
        return;
    }
    if (mPreviewPending) return;
    // Set before the command is queued: the client thread may run the reply before executeCommand
    // returns, and setting the flag afterwards would overwrite the reply's false and block further
    // requests.
    mPreviewPending = true;
    --mPreviewAttempts;
    mPanel.mMessageLabel->setLiteralText("正在打开预览");
    mPanel.mMessageLayer->setVisible(true);
    mPanel.mMessageLayer->updateLayout();
    // Holding `this` is allowed because the destructor waits for the client thread before the
    // page's members go.
    OscUtil::executeCommand("_camera.startLivePreview", "",
                            [this](int status, const std::string& body) { onLivePreviewReply(status, body); });
}

void MyDevice::onLivePreviewReply(int status, const std::string& body) {
    logInfo("_camera.startLivePreview status[%d] result[%s]", status, loggableBody(body).c_str());
    std::string url;
    bool found = false;
    if (status == 200) {
        try {
            const nlohmann::json reply = nlohmann::json::parse(body);
            // find gives end() on JSON that is no object, so an array or a bare number counts as
            // not found without an exception.
            const auto state = reply.find("state");
            const auto results = reply.find("results");
            if (state != reply.end() && state->is_string() && *state == "done" && results != reply.end() &&
                results->is_object() && results->contains("previewUrl")) {
                // operator[] on a const object needs the key to exist; the contains test above
                // ensures it.
                const auto& value = (*results)["previewUrl"];
                // A previewUrl that is no string still counts as found, with an empty address, so
                // the retries end here too.
                url = value.is_string() ? value.get<std::string>() : std::string();
                found = true;
            }
        } catch (const nlohmann::json::exception&) {
        }
    }
    if (found) {
        mPreviewAttempts = 0;
        logInfo("_camera.startLivePreview previewUrl[%s]", loggableBody(url).c_str());
        const std::optional<std::string> request = livePreviewOpenRequest(url);
        if (!request) {
            logError("_camera.startLivePreview: the camera's preview address is no host:port/path; nothing is opened");
            // Read once into a local, because the panel's destructor clears the pointer on the UI
            // thread. The toast is posted since this code runs on the client thread.
            CameraPanel* panel = gCameraPanel;
            if (panel)
                panel->postTask([] {
                    if (cameraPanelHost().showToast) cameraPanelHost().showToast("OpenFileFailTip", false);
                });
        } else if (cameraPanelHost().openFile) {
            cameraPanelHost().openFile(*request);
        }
    }
    // Cleared after the counter: a draw that saw no pending request while attempts were left would
    // send another one after a success.
    mPreviewPending = false;
    // The draw sends the next request or hides the message layer.
    requestRedraw();
}

}  // namespace Editor
