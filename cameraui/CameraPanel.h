#pragma once
// The camera page of the app-host form: a title, a white card that holds one child page at a
// time (connect, scan list, connecting, device), the bottom bar and a message layer. It turns
// the camera connection events (ON_CHECK_BLUETOOTH_PERMISSIONS .. ON_CONNECT_CAMERA_WIFI) into
// page changes, camera-client calls and requests to the app host (none is installed in this
// program, so those requests are skipped and the host's events never come).
//
// Threads: everything on the UI thread, except openConnectCamera (any thread) and the camera
// client's reply and disconnect callables, which only store plain values and post tasks. The
// destructor stops the camera client before anything of the page goes, so no reply callable
// runs into a page being destroyed.
#include <atomic>
#include <memory>
#include <string>

#include "ui/LayoutBase.h"
#include "ui/UIBase.h"

namespace Editor {

class ColorLabel;
class ColorLabelBlockEvent;
class ConnectCamera;
class ConnectingCamera;
class ImageLabel;
class MyDevice;
class ScanCamera;
class TextLabel;

class CameraPanel : public UIBase {
public:
    explicit CameraPanel(UIBase* parent);
    ~CameraPanel() override;

    void onSDLMessage(const SDL_Event& e) override;

    // Back to the connect page with a status line (a tag or a text; empty hides it). Any thread:
    // the page change runs in a task posted to this page.
    static void openConnectCamera(const std::string& status);
    // Hides the connect page and deletes the scan, connecting and device pages. UI thread.
    void closeSubPages();

    // The pairing dialog: shown while the camera asks its user to allow this client.
    class AuthDialog : public UIBase {
    public:
        explicit AuthDialog(UIBase* parent);
        ~AuthDialog() override;
        // Asks the camera, through the host, to keep waiting once a second.
        void drawSelf(UIPrograme& ctx) override;

        int64_t mLastRequestNs = 0;
        std::unique_ptr<ColorLabelBlockEvent> mLayer;
        std::unique_ptr<ColorLabel> mSheet;
        std::unique_ptr<TextLabel> mTitle;
        std::unique_ptr<TextLabel> mText;
        std::unique_ptr<ColorLabel> mCancelButton;
        std::unique_ptr<TextLabel> mCancelCaption;
    };

    // The help page behind the connect page's help button; hides itself on its back button, the
    // system back key and the mouse's back button.
    class HelpDialog : public UIBase {
    public:
        explicit HelpDialog(UIBase* parent);
        ~HelpDialog() override;
        bool onKeyDown(SDL_Scancode key) override;
        void onSDLMessage(const SDL_Event& e) override;

        struct HelpDialogLayout : LayoutBase {
            explicit HelpDialogLayout(HelpDialog* dialog);
            UIBase* backButton = nullptr;
        };
        HelpDialogLayout mLayout;
    };

    std::unique_ptr<ColorLabel> mBackground;
    std::unique_ptr<UIBase> mTitleStrip;
    std::unique_ptr<TextLabel> mTitle;
    std::unique_ptr<ColorLabel> mPageBase;
    std::unique_ptr<ConnectCamera> mConnectCamera;
    std::unique_ptr<ScanCamera> mScanCamera;
    std::unique_ptr<ConnectingCamera> mConnectingCamera;
    std::unique_ptr<MyDevice> mMyDevice;
    std::unique_ptr<UIBase> mBottomMenu;
    std::unique_ptr<AuthDialog> mAuthDialog;
    std::unique_ptr<HelpDialog> mHelpDialog;
    std::unique_ptr<ColorLabel> mMessageLayer;
    std::unique_ptr<ColorLabel> mMessageBox;
    std::unique_ptr<TextLabel> mMessageLabel;
    std::string mDeviceName;
    bool mDirectMode = false;

    // Shows the help dialog, made on first use.
    void showHelpDialog();

private:
    void onReceiveJsonMessage(const char* text);
    void startConnection(const char* address);
};

// The one camera page; null before it is made and from the start of its destructor on.
extern std::atomic<CameraPanel*> gCameraPanel;
// The "id" of the camera's last pending authorisation request. UI thread.
extern std::string gCameraAuthRequestId;

// Stops the camera client without the disconnect notice: for a connection being replaced or
// abandoned, whose end must not take the user back to the connect page. UI thread.
void stopCameraClientQuietly();

// The reply callable of "camera.startSession" (client thread).
void onStartSessionReply(int status, const std::string& body);

// Sends a request to the app host; nothing when none is installed.
void sendHostRequest(int code, float value, const std::string& data);

}  // namespace Editor
