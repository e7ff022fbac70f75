#pragma once
// The camera page's progress page while a connection comes up (ConnectingCamera) and its page
// for the connected camera (MyDevice): the camera's album, its live preview and disconnecting.
// Deleting the device page closes the camera session, stops the camera client, drops the camera
// downloads and has the gallery forget the camera's list. UI thread only, except
// onLivePreviewReply, which runs on the camera client's thread and touches only the atomics.
#include <atomic>
#include <memory>
#include <string>

#include "ui/UIBase.h"

namespace Editor {

class CameraPanel;
class ColorLabel;
class ImageLabel;
class TextLabel;

class ConnectingCamera : public UIBase {
public:
    ConnectingCamera(UIBase* parent, const std::string& name);
    ~ConnectingCamera() override;

    void setStatus(const std::string& title, const std::string& subtitle);
    void cancelConnection();

    std::unique_ptr<UIBase> mTopStrip;
    std::unique_ptr<TextLabel> mHeading;
    std::unique_ptr<TextLabel> mName;
    std::unique_ptr<ColorLabel> mDivider;
    std::unique_ptr<TextLabel> mTitle;
    std::unique_ptr<TextLabel> mSubtitle;
    std::unique_ptr<ImageLabel> mPicture;
    std::unique_ptr<ColorLabel> mCancelButton;
    std::unique_ptr<TextLabel> mCancelCaption;
};

class MyDevice : public UIBase {
public:
    MyDevice(UIBase* parent, CameraPanel& panel, const std::string& name);
    ~MyDevice() override;

    // Sends the next live-preview request while attempts remain.
    void drawSelf(UIPrograme& ctx) override;
    // The preview button: up to kPreviewAttempts requests, one at a time.
    void startPreview();
    void onLivePreviewReply(int status, const std::string& body);

    static constexpr int kPreviewAttempts = 5;

    CameraPanel& mPanel;
    std::unique_ptr<UIBase> mTopStrip;
    std::unique_ptr<TextLabel> mHeading;
    std::unique_ptr<ColorLabel> mDivider;
    std::unique_ptr<TextLabel> mName;
    std::unique_ptr<TextLabel> mSuccessText;
    std::unique_ptr<ImageLabel> mSuccessIcon;
    std::unique_ptr<UIBase> mPictureArea;
    std::unique_ptr<ImageLabel> mPicture;
    std::unique_ptr<ColorLabel> mGalleryButton;
    std::unique_ptr<TextLabel> mGalleryCaption;
    std::unique_ptr<ColorLabel> mPreviewButton;
    std::unique_ptr<TextLabel> mPreviewCaption;
    std::unique_ptr<ColorLabel> mDisconnectRow;
    std::unique_ptr<TextLabel> mDisconnectCaption;
    float mFittedHeight = -1;  // the picture area's height the picture was last fitted to
    std::atomic<int> mPreviewAttempts{0};
    std::atomic<bool> mPreviewPending{false};
};

// Gives the picture its natural size, or a smaller one with its aspect kept when it is higher
// than `available` pixels (a desktop window is much lower than a phone's screen).
void fitPicture(ImageLabel& picture, float available);

// The UI image id of a name; 0 when there is none.
unsigned cameraImageId(const char* name);

}  // namespace Editor
