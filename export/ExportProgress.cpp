/*
 * Supplies the exporting panel's texts, share items and box sizes, and the delay that slows an
 * export on a hot battery. A reading from readBatteryTemperature goes into batteryThrottleMs, and
 * the resulting delay goes with the same reading into hotTipVisible.
 */
#include "export/ExportProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "base/DeviceInfo.h"
#include "export/ExportStatistics.h"

namespace Editor {

std::string exportSizeText(const std::string& prefix, int32_t bitrate, int64_t outputDurationUs) {
    float size = estimatedExportSizeMiB(bitrate, outputDurationUs);
    const char* unit = "MB";
    if (size >= 1024) {
        size /= 1024;
        unit = "GB";
    }
    char text[64];
    std::snprintf(text, sizeof text, " %.2f%s", size, unit);
    return prefix + text;
}

std::vector<std::string> exportShareItems(int form, bool pano, bool jpgOutput, bool hideFacebook) {
    std::vector<std::string> items;
    // Tested first, so a form that has the camera bit takes this list whatever other bits are set.
    if (form & FORM_CAMERA_SCREEN) {
        if (!pano) {
            items.push_back("exporting_share_tiktok");
            if (!hideFacebook) items.push_back("exporting_share_facebook");
        }
    } else if (form & (FORM_ANDROID | FORM_IOS | FORM_HARMONY)) {
        items.push_back("exporting_skip_album");
        if (!(form & FORM_HARMONY) && !pano && !jpgOutput) items.push_back("exporting_share_tiktok");
    }
    return items;
}

std::pair<int, int> exportPreviewBox(int form, int width, int height, bool pano, float viewAspect) {
    const int shape = width > height ? 0 : width < height ? 1 : 2;  // landscape, portrait, square
    if (form & FORM_DESKTOP) {
        if (shape == 1) return {190, 338};
        if (shape == 2) return {338, 338};
        // Only landscape exports look at the view's aspect. The height stays 338 and the width
        // follows: 450 for 4:3, 788 for 21:9, otherwise 600.
        if (std::fabs(viewAspect - 1.3333f) <= 0.01f) return {450, 338};
        if (std::fabs(viewAspect - 2.3333f) <= 0.01f) return {788, 338};
        return {600, 338};
    }
    const bool camera = (form & FORM_CAMERA_SCREEN) != 0;
    const int longSide = camera ? 320 : 240;
    // A panorama is twice as long as it is high, so the camera form gives 320 x 160.
    const int shortSide = pano ? longSide / 2 : (camera ? 180 : 135);
    if (shape == 0) return {longSide, shortSide};
    if (shape == 1) return {shortSide, longSide};
    return {shortSide, shortSide};
}

int readBatteryTemperature(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    if (!std::getline(file, line)) return 0;
    char* end = nullptr;
    const long value = std::strtol(line.c_str(), &end, 10);
    // No digits were read. Text after a number is ignored, so "412x" gives 412.
    if (end == line.c_str()) return 0;
    return static_cast<int>(std::clamp<long>(value, -100000, 100000));
}

int64_t batteryThrottleMs(int tenths, int maxDelayMs) {
    if (tenths < 541) return 0;
    // With a maximum of 200 ms, 570 tenths give 30 / 60 * 200 = 100 ms.
    const int64_t scaled = static_cast<int64_t>((tenths - 540) / 60.0 * maxDelayMs);
    return std::min<int64_t>(maxDelayMs, scaled);
}

bool hotTipVisible(int64_t throttleMs, int tenths, bool visibleNow) {
    if (throttleMs > 0) return true;
    if (tenths < 500) return false;
    // Between 50.0 and 54.0 degrees the notice keeps its state, so it does not flicker around one
    // threshold.
    return visibleNow;
}

}  // namespace Editor
