/*
 * Fits the option rows to the opened media and turns the checked options into a video export
 * record. A mode change goes through onModeChanged, which swaps the frame-rate and resolution
 * options, restores the choices kept for that mode and refreshes the estimate. Refreshing the
 * estimate and confirming both fill a new record, and filling it can also store the choices, so
 * onModeChanged blocks storing until the toggles belong to one mode again.
 */
#include "export/ExportSettingPanoMp4.h"

#include <algorithm>
#include <cmath>

#include "base/DeviceInfo.h"
#include "base/Log.h"
#include "base/PreferencesUtil.h"
#include "export/SofterEncoderInfo.h"
#include "timeline/KeyFrameType.h"
#include "ui/ButtonGroup.h"
#include "ui/HorizontalLayout.h"
#include "ui/ImageLabel.h"
#include "ui/ScrollBarVertical.h"
#include "ui/TextLabel.h"

namespace Editor {

// The bands absorb fractional rates: 29.97 lands on 30 and 23.976 on 25. Flat output in the two
// bands between 20 and 45 also offers the doubled rate, while a panorama keeps to one. The bounds
// are exclusive, so exactly 80 still gives 60.
std::vector<SettingToggleItem> videoExportFpsItems(float f, bool pano) {
    if (f > 80) return {{"100fps", 100}};
    if (f > 45) return {{"60fps", 60}};
    if (f > 26)
        return pano ? std::vector<SettingToggleItem>{{"30fps", 30}}
                    : std::vector<SettingToggleItem>{{"30fps", 30}, {"60fps", 60}};
    if (f > 20)
        return pano ? std::vector<SettingToggleItem>{{"25fps", 25}}
                    : std::vector<SettingToggleItem>{{"25fps", 25}, {"50fps", 50}};
    return {{"10fps", 10}};
}

// The value is the height of a panorama (1280 means 2560 x 1280) and the short side of a flat
// video.
std::vector<SettingToggleItem> videoExportResolutionItems(int h, bool pano, bool iosForm) {
    if (h < 1501) return {pano ? SettingToggleItem{"2.5K", 1280} : SettingToggleItem{"1080P", 1080}};
    if (h < 2501) {
        if (pano) return {{"4K", 1920}};
        return {{"1080P", 1080}, {"2.7K", 1440}};
    }
    if (pano) {
        if (iosForm) return {{"4K", 1920}};
        return {{"4K", 1920}, {"5.7K", 2880}};
    }
    return {{"1080P", 1080}, {"2.7K", 1440}, {"4K", 2160}};
}

ExportSettingPanoMp4::ExportSettingPanoMp4(UIBase* parent, ExportDialogHost* host, std::string prefix)
    : ExportSettingBase(parent, host), mPrefix(std::move(prefix)) {
    ExportSettingLayout& l = mLayout;
    if (l.simpaleParam) l.simpaleParam->setVisible(true);
    if (l.title) l.title->mOnClick = [this] { collapse([this] { refreshSimpleInfo(); }); };
    if (!l.modeToggle) return;
    l.modeToggle->setCheckCallback([this](const UIBase*, int index) { onModeChanged(index); });
    l.modeToggle->mLayout.settings->setCheckIndex(-1, false);

    int mode = 0;
    if (mHost && mHost->editorMode() == KEYFRAME_ONE_CUT) {
        hideOption(l.modeToggle, 1);
    } else {
        // A negative stored mode (a hand-edited file) counts as flat.
        const int last = static_cast<int>(l.modeToggle->mLayout.settings->mItems.size()) - 1;
        // The inner max keeps the upper bound at 0 when the toggle has no options, because
        // std::clamp is undefined for an upper bound below the lower one.
        mode = std::clamp(gMediaPreferences.getInt("normal_export_mode", 0), 0, std::max(last, 0));
    }
    l.modeToggle->mLayout.settings->setCheckIndex(mode, true);
    if (l.exportButton) {
        l.exportButton->mOnClick = [this] {
            // The mode is read at the click, not captured at construction: flat output starts from
            // reset views, a panorama leaves them alone.
            confirm(mLayout.modeToggle && mLayout.modeToggle->getCheckIndex() == 0);
        };
    }
    refreshSimpleInfo();
    updateFileSize();
    updateLayout();
}

ExportSettingPanoMp4::~ExportSettingPanoMp4() = default;

void ExportSettingPanoMp4::onModeChanged(int mode) {
    ExportSettingLayout& l = mLayout;
    const bool pano = mode != 0;
    const StitchVideo::StitchInfo media = mHost ? mHost->exportSource() : StitchVideo::StitchInfo();
    const std::string m = pano ? "1" : "0";
    if (l.modeToggleDesc) l.modeToggleDesc->setText(pano ? "ExportPanoVideoTip" : "ExportFlatVideoTip");
    mRestoring = true;
    if (l.exportFps) l.exportFps->setItems(videoExportFpsItems(media.fps, pano));
    if (l.exportRes)
        l.exportRes->setItems(videoExportResolutionItems(media.height, pano, (deviceForm() & FORM_IOS) != 0));
    // The fallback of -1 takes the last option, so a panorama without a stored choice starts at
    // its largest resolution and a flat video at its smallest. The options are set first because
    // the index is clamped to them.
    restoreCheck(l.exportRes, mPrefix + "_export_resolution" + m, pano ? -1 : 0);
    restoreCheck(l.exportFps, mPrefix + "_export_fps" + m, 0);
    restoreCheck(l.exportBitrate, mPrefix + "_export_bitrate" + m, 2);
    restoreCheck(l.exportEncode, mPrefix + "_export_encode" + m, 0);
    mRestoring = false;
    if (l.allParam) l.allParam->scrollBy(100000);
    updateLayout();
    // By now mRestoring is cleared, so with the list shown this call also stores what was just
    // restored.
    updateFileSize();
}

void ExportSettingPanoMp4::refreshSimpleInfo() {
    setSummary(gMediaPreferences.getInt(mPrefix + "_export_mode", 0) != 0);
}

void ExportSettingPanoMp4::fillExportInfo(StitchVideo::ExportInfo& info) {
    ExportSettingLayout& l = mLayout;
    const StitchVideo::StitchInfo media = mHost ? mHost->exportSource() : StitchVideo::StitchInfo();
    const int form = deviceForm();
    double factor = exportBitrateFactor(l.exportBitrate ? l.exportBitrate->getCheckIndex() : -1);
    const double logFactor = factor;
    info.codec = media.codecName;
    const int mode = l.modeToggle ? l.modeToggle->getCheckIndex() : 0;
    const bool pano = mode != 0;

    // A 1920 x 1080 file goes this way and ignores the toggles, while 5760 x 2880 or 2880 x 5760
    // takes the options below.
    if ((media.isJpg() || media.isVideo()) && media.width != 2 * media.height &&
        2 * media.width != media.height) {
        // A single file of any other shape is exported as it is.
        info.width = media.width;
        info.height = media.height;
        info.bitrate = media.bitrate;
        info.fps = media.fps;
        info.isPano = false;
    } else {
        const int fps = checkedValue(l.exportFps);
        const int r = checkedValue(l.exportRes);
        if (pano) {
            info.height = r;
            info.width = 2 * r;
        } else {
            flatExportSize(r, mHost ? mHost->getViewAspect() : 1.0f, true, info.width, info.height);
        }
        // Only the high factor is affected: 1.0 becomes 0.85, while 0.75 and 0.6 stay. logFactor
        // keeps the value from before this cut for the log.
        if ((form & FORM_IOS) && info.width > 5700 && fps > 45 && factor > 0.85) factor *= 0.85;
        info.isPano = pano;
        info.fps = static_cast<float>(fps);
        const bool h265 = l.exportEncode && l.exportEncode->getCheckIndex() == 0;
        info.codec = h265 ? "h265" : "h264";
        info.bitrate = exportVideoBitrate(info.width, info.height, fps, factor, !h265);
    }

    if (!mRestoring && l.allParam && l.allParam->isVisibleInTree()) {
        const std::string m = pano ? "1" : "0";
        gMediaPreferences.setString(mPrefix + "_export_mode", m);
        storeCheck(l.exportRes, mPrefix + "_export_resolution" + m);
        storeCheck(l.exportFps, mPrefix + "_export_fps" + m);
        storeCheck(l.exportBitrate, mPrefix + "_export_bitrate" + m);
        storeCheck(l.exportEncode, mPrefix + "_export_encode" + m);
    }

    // The encoder check gets the whole record, so it comes after both branches have set the size,
    // rate and codec. Its result is stored even while the list is hidden.
    if (form & FORM_ANDROID) {
        info.isSofterEncoder = IsSofterEncoderType(gDeviceInfo ? gDeviceInfo->model : std::string(), info);
        if (l.exportInfo)
            l.exportInfo->setText(info.isSofterEncoder ? "hdExportDeviceinfo" : "hdExportCompatibilityInfo");
        gMediaPreferences.setString(mPrefix + "_isSofterEncoder", info.isSofterEncoder ? "1" : "0");
    }

    logInfo(
        "encode exportStitchInfo w:%d h:%d bitrate:%d fps:%f bitPercent[bitrateToggle.getCheckIndex():%f "
        "isPano:%d",
        info.width, info.height, info.bitrate, static_cast<double>(info.fps), logFactor, info.isPano ? 1 : 0);
}

}  // namespace Editor
