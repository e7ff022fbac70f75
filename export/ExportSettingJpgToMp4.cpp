/*
 * Prepares the toggles once in the constructor and afterwards turns their checked options into an
 * export record whenever one is asked for. The size estimate and the export button both lead to
 * fillExportInfo, so the size shown and the file made rest on the same arithmetic. That method
 * also writes the choices back to the preferences, from where the next dialog for the media takes
 * its resolution and bit rate.
 */
#include "export/ExportSettingJpgToMp4.h"

#include "base/PreferencesUtil.h"
#include "ui/ButtonGroup.h"
#include "ui/HorizontalLayout.h"
#include "ui/ImageLabel.h"
#include "ui/ScrollBarVertical.h"
#include "ui/TextLabel.h"

namespace Editor {

ExportSettingJpgToMp4::ExportSettingJpgToMp4(UIBase* parent, ExportDialogHost* host)
    : ExportSettingBase(parent, host) {
    ExportSettingLayout& l = mLayout;
    if (l.simpaleParam) l.simpaleParam->setVisible(true);
    hideOption(l.modeToggle, 1);
    if (l.title) l.title->mOnClick = [this] { collapse([this] { refreshSimpleInfo(); }); };
    restoreCheck(l.exportBitrate, mPrefix + "_export_bitrate", 2);
    if (l.exportFps) l.exportFps->setItems({{"60fps", 60}});
    if (l.exportRes) {
        // The options must be in place before the restore, because the stored index is clamped to
        // their count: a stored 5 checks the last one, 2160.
        l.exportRes->setItems({{"1080P", 1080}, {"2.7K", 1440}, {"4K", 2160}});
        restoreCheck(l.exportRes, mPrefix + "_export_resolution", 0);
    }
    if (l.modeToggleDesc) l.modeToggleDesc->setVisible(false);
    if (l.modeToggle) l.modeToggle->mLayout.settings->setCheckIndex(0, true);
    if (l.exportButton) l.exportButton->mOnClick = [this] { confirm(true); };
    refreshSimpleInfo();
    updateFileSize();
    updateLayout();
}

ExportSettingJpgToMp4::~ExportSettingJpgToMp4() = default;

void ExportSettingJpgToMp4::refreshSimpleInfo() {
    setSummary(false);
}

void ExportSettingJpgToMp4::fillExportInfo(StitchVideo::ExportInfo& info) {
    ExportSettingLayout& l = mLayout;
    const double factor = exportBitrateFactor(l.exportBitrate ? l.exportBitrate->getCheckIndex() : -1);
    info.isPano = false;
    const bool h265 = l.exportEncode && l.exportEncode->getCheckIndex() == 0;
    info.codec = h265 ? "h265" : "h264";
    const int fps = checkedValue(l.exportFps);
    info.fps = static_cast<float>(fps);
    flatExportSize(checkedValue(l.exportRes), mHost ? mHost->getViewAspect() : 1.0f, true, info.width,
                   info.height);
    // A 4:3 view at 2160 becomes 3840 x 2880, which at 60 frames per second and factor 0.75 gives
    // 82,944,000 bits per second for H.265 and 132,710,400 for H.264.
    info.bitrate = exportVideoBitrate(info.width, info.height, fps, factor, !h265);
    if (l.allParam && l.allParam->isVisibleInTree()) {
        storeCheck(l.exportRes, mPrefix + "_export_resolution");
        storeCheck(l.exportFps, mPrefix + "_export_fps");
        storeCheck(l.exportBitrate, mPrefix + "_export_bitrate");
        storeCheck(l.exportEncode, mPrefix + "_export_encode");
    }
}

}  // namespace Editor
