#pragma once
// The exporting panel's rules that are plain arithmetic: the size estimate text, the share items a
// form offers, the preview box, and the overheat throttle of the camera's battery. Pure functions
// except readBatteryTemperature, which reads one file. Any thread.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Editor {

// "fileSizeToInfo" text, a blank, the estimated size with two decimals and "MB", or "GB" from
// 1024 MB on: 10,000,000 bit/s for 100 s gives "<prefix> 119.21MB".
std::string exportSizeText(const std::string& prefix, int32_t bitrate, int64_t outputDurationUs);

// The share items (image names) of a device form for an export; the desktop form offers none.
std::vector<std::string> exportShareItems(int form, bool pano, bool jpgOutput, bool hideFacebook);

// The preview box in points, before the UI scale, for an export of width x height.
std::pair<int, int> exportPreviewBox(int form, int width, int height, bool pano, float viewAspect);

// The battery's temperature in tenths of a degree Celsius from the first line of `path`; 0 when
// the file is missing, empty or not a number.
int readBatteryTemperature(const std::string& path);
// Sleep before each export frame in milliseconds: none up to 54.0 degrees, growing linearly to
// `maxDelayMs` at 60.0 degrees and staying there.
int64_t batteryThrottleMs(int tenths, int maxDelayMs);
// Whether the overheating notice shows: on with a throttle, off below 50.0 degrees, else as it is.
bool hotTipVisible(int64_t throttleMs, int tenths, bool visibleNow);

}  // namespace Editor
