#pragma once
// The camera page's list of cameras the app host's Bluetooth scan found, one row a camera with
// a pair or unpair button or the note that another device paired it. Without an app host the
// list stays empty and shows its empty-list picture. UI thread only.
#include <memory>
#include <string>
#include <vector>

#include "ui/UIBase.h"

namespace Editor {

class CameraPanel;
class ColorLabel;
class ImageLabel;
class ScrollBarVertical;
class TextLabel;

class ScanCamera : public UIBase {
public:
    ScanCamera(UIBase* parent, CameraPanel& panel);
    ~ScanCamera() override;

    // One scan result; null texts are missing.
    void addScanCameraItem(const char* name, const char* deviceId);

    class ScanCameraItem : public UIBase {
    public:
        ScanCameraItem(UIBase* parent, CameraPanel& panel, const std::string& name, const std::string& deviceId);
        ~ScanCameraItem() override;
        void setCamera(const std::string& name, const std::string& deviceId);
        void onClick();

        CameraPanel& mPanel;
        std::string mName;
        std::string mDeviceId;
        std::unique_ptr<ImageLabel> mIcon;
        std::unique_ptr<TextLabel> mNameCaption;
        bool mShowsPaired = false;
        std::unique_ptr<ColorLabel> mButton;
        std::unique_ptr<TextLabel> mButtonCaption;
        std::unique_ptr<TextLabel> mPairedNote;
        std::unique_ptr<ColorLabel> mRowLine;
    };

    CameraPanel& mPanel;
    std::unique_ptr<ScrollBarVertical> mList;
    std::vector<std::unique_ptr<ScanCameraItem>> mRows;
    std::unique_ptr<ColorLabel> mBottomBar;
    std::unique_ptr<ColorLabel> mTopEdge;
    std::unique_ptr<ColorLabel> mTopBand;
    std::unique_ptr<ImageLabel> mEmptyPicture;
    std::unique_ptr<ColorLabel> mCancelButton;
    std::unique_ptr<TextLabel> mCancelCaption;
    std::unique_ptr<UIBase> mHeader;
    std::unique_ptr<TextLabel> mHeaderTitle;
    std::unique_ptr<ImageLabel> mScanningMark;
    std::unique_ptr<ImageLabel> mInnerScanningMark;
    std::unique_ptr<ColorLabel> mHeaderLine;
};

// The text of the last row click, which ON_CLICK_PAIR_CAMERA_BUTTON points at.
extern std::string gScanChoiceMessage;

}  // namespace Editor
