#pragma once
// The camera page's first child page: a greeting, the camera's device card, a status line and
// one connect button whose caption follows the pairing state, with "More Cameras" (the scan
// list) and "Help" under it. Without an app host only its direct mode works: with a camera
// address in the "camera_ip" option it starts ready to connect to that address. UI thread only.
#include <string>

#include "ui/LayoutBase.h"
#include "ui/UIBase.h"

namespace Editor {

class CameraPanel;
class ColorLabel;
class HorizontalLayout;
class ImageLabel;
class TextLabel;

class ConnectCamera : public UIBase {
public:
    ConnectCamera(UIBase* parent, CameraPanel& panel);
    ~ConnectCamera() override;

    void drawSelf(UIPrograme& ctx) override;
    // ON_CAMERA_PAIRED and ON_CAMERA_UNPAIRED.
    void onSDLMessage(const SDL_Event& e) override;

    void pairCamera(const std::string& deviceId, const std::string& name);
    // false: forget the pairing; true: ask the host to look for the remembered camera.
    void refreshPairing(bool keep);
    void setErrorText(const std::string& text);
    void onConnectClick(const std::string& cameraIp);
    // Opens a new scan list in the camera page's card.
    void openScanList();

    struct ConnectCameraLayout : LayoutBase {
        explicit ConnectCameraLayout(ConnectCamera* page);
        TextLabel* batteryLabel = nullptr;
        UIBase* cameraInfoBase = nullptr;
        ColorLabel* connectButton = nullptr;
        TextLabel* connectButtonText = nullptr;
        ImageLabel* connectButtonWaitting = nullptr;
        TextLabel* errorLabel = nullptr;
        UIBase* helpButton = nullptr;
        UIBase* moreCameraButton = nullptr;
        ImageLabel* phonePicture = nullptr;
        UIBase* lowerBlock = nullptr;
        TextLabel* tfLabel = nullptr;
    };
    ConnectCameraLayout mLayout;
    CameraPanel& mPanel;
    std::string mPairedCamera;
    std::string mPairedCameraName;
    // The "camera_ip" text the connect event points at; lives as long as the page.
    std::string mCameraIp;
    float mFittedSpace = -1;  // the room the picture was last fitted to
};

// The fixed camera the direct mode pairs with.
extern const char* const kSampleCameraId;
extern const char* const kSampleCameraName;

}  // namespace Editor
