/*
 * Offers flat or panorama output for a still and turns the choice into an output size. Checking a
 * mode runs onModeChanged, which replaces the resolution options to suit it, and fillExportInfo
 * later reads the mode and the checked resolution back from the toggles. On a device with the
 * camera-screen form the panorama mode is hidden and flat output is forced.
 */
#include "export/ExportSettingPanoJpg.h"

#include "base/DeviceInfo.h"
#include "base/PreferencesUtil.h"
#include "ui/ButtonGroup.h"
#include "ui/ImageLabel.h"
#include "ui/ScrollBarVertical.h"
#include "ui/TextLabel.h"
#include "ui/VerticalLayout.h"

namespace Editor {

// The value is the output height of a panorama and the short side of a flat picture, for which h
// has no influence. A panorama from a frame 5459 high stops at 2880, while one from 5460 also
// offers 5984, which gives 11968 x 5984.
std::vector<SettingToggleItem> photoExportResolutionItems(int h, bool pano) {
    if (!pano) return {{"2.7K", 1440}, {"4K", 2160}};
    if (h >= 5460) return {{"4K", 1920}, {"5.7K", 2880}, {"12K", 5984}};
    if (h >= 2501) return {{"4K", 1920}, {"5.7K", 2880}};
    return {{"4K", 1920}};
}

ExportSettingPanoJpg::ExportSettingPanoJpg(UIBase* parent, ExportDialogHost* host)
    : ExportSettingBase(parent, host) {
    ExportSettingLayout& l = mLayout;
    const bool cameraScreen = (deviceForm() & FORM_CAMERA_SCREEN) != 0;
    if (l.allParam) l.allParam->setVisible(true);
    if (cameraScreen) hideOption(l.modeToggle, 1);
    for (UIBase* hidden :
         {static_cast<UIBase*>(l.fileSizeDesc), static_cast<UIBase*>(l.exportFpsGroup),
          static_cast<UIBase*>(l.exportBitrateGroup), static_cast<UIBase*>(l.exportEncodeGroup)}) {
        if (hidden) hidden->setVisible(false);
    }
    if (l.allParamLayout) l.allParamLayout->updateLayout();
    if (l.allParam) {
        l.allParam->updateContentExtent();
        l.allParam->mHeight = cameraScreen ? 290 : 200;
    }
    if (l.title) l.title->setText("exportOption");
    if (l.modeToggle) {
        // The callback is set before option 0 is checked, since that check is what fills the
        // resolution options through onModeChanged.
        l.modeToggle->setCheckCallback([this](const UIBase*, int index) { onModeChanged(index); });
        l.modeToggle->mLayout.settings->setCheckIndex(-1, false);
        l.modeToggle->mLayout.settings->setCheckIndex(0, true);
    }
    if (l.exportButton) l.exportButton->mOnClick = [this] { confirm(false); };
    updateLayout();
}

ExportSettingPanoJpg::~ExportSettingPanoJpg() = default;

void ExportSettingPanoJpg::onModeChanged(int mode) {
    ExportSettingLayout& l = mLayout;
    const bool pano = mode != 0;
    const bool cameraScreen = (deviceForm() & FORM_CAMERA_SCREEN) != 0;
    if (l.modeToggleDesc)
        l.modeToggleDesc->setText(cameraScreen ? "" : pano ? "ExportPanoJpgTip" : "ExportFlatJpgTip");
    // Without a host the height counts as 0, which leaves a panorama the single 1920 option.
    const int mediaHeight = mHost ? mHost->exportSource().height : 0;
    if (l.exportRes) {
        l.exportRes->setItems(photoExportResolutionItems(mediaHeight, pano));
        restoreCheck(l.exportRes, "jpg_export_resolution", 0);
    }
    updateLayout();
}

void ExportSettingPanoJpg::fillExportInfo(StitchVideo::ExportInfo& info) {
    ExportSettingLayout& l = mLayout;
    const bool cameraScreen = (deviceForm() & FORM_CAMERA_SCREEN) != 0;
    const int mode = cameraScreen || !l.modeToggle ? 0 : l.modeToggle->getCheckIndex();
    info.isPano = mode != 0;
    info.fps = 0;
    info.bitrate = 0;
    const int r = checkedValue(l.exportRes);
    if (info.isPano) {
        info.height = r;
        info.width = 2 * r;
    } else {
        // No 4:3 rule for photos.
        flatExportSize(r, mHost ? mHost->getViewAspect() : 1.0f, false, info.width, info.height);
    }
}

}  // namespace Editor
