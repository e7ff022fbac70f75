/*
 * Describes the screen the interface is laid out for, using a table of named device profiles.
 * Applying a profile sets the form first, then the dpi, then the global interface scale derived
 * from both, and finally hands back the scaled window size. The desktop form takes its dpi from a
 * replaceable reader function, the other forms from the table.
 */
#include "base/DeviceInfo.h"

#include <SDL.h>

#include <cmath>
#include <map>

#include "base/Log.h"

DeviceInfo* gDeviceInfo = nullptr;
float UI_SCALE = 1.0f;
int gStatusBarHeight = 0;
int gNavBarHeight = 0;

namespace {

float (*gDisplayDpiReader)() = readDisplayDpi;

// Built on first use; an unknown name asked for is added with the default row.
std::map<std::string, DisplayProfile>& profileTable() {
    static std::map<std::string, DisplayProfile> table = [] {
        const DisplayProfile rows[] = {
            {"pc", FORM_DESKTOP, 1024, 680, 240.0f, 0, 0, 1.0f},
            {"orvex", FORM_CAMERA_SCREEN, 480, 854, 240.0f, 0, 0, 1.0f},
            {"iphone8", FORM_IOS, 750, 1334, 326.0f, 15, 25, 1.0f},
            {"iphone13", FORM_IOS, 1125, 2436, 489.0f, 0, 0, 1.0f},
            {"mate40", FORM_ANDROID, 1080, 2253, 480.0f, 0, 0, 1.0f},
            {"sm9810", FORM_ANDROID, 1440, 2904, 640.0f, 0, 0, 1.0f},
            {"magic6", FORM_ANDROID, 1280, 2659, 560.0f, 0, 0, 1.0f},
            {"purax", FORM_HARMONY, 1320, 2120, 480.0f, 39, 28, 0.5f},
            {"nova14", FORM_HARMONY, 1084, 2412, 480.0f, 39, 28, 0.5f},
            {"pura80", FORM_HARMONY, 1276, 2848, 480.0f, 39, 28, 0.5f},
        };
        std::map<std::string, DisplayProfile> built;
        for (const auto& row : rows) built.emplace(row.name, row);
        return built;
    }();
    return table;
}

}  // namespace

float readDisplayDpi() {
    float dpi = 0.0f;
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // values.
    if (SDL_GetDisplayDPI(0, nullptr, &dpi, nullptr) != 0 || !(dpi > 0.0f)) {
        logWarning("SDL_GetDisplayDPI failed[%s], using 96", SDL_GetError());
        return 96.0f;
    }
    return dpi;
}

void setDisplayDpiReader(float (*reader)()) {
    // Null restores the SDL reader, so the pointer can be called without a check.
    gDisplayDpiReader = reader ? reader : readDisplayDpi;
}

float DeviceInfo::getDensity() const {
    float quotient;
    switch (form) {
        case FORM_CAMERA_SCREEN:
            return 1.0f;
        case FORM_ANDROID:
        case FORM_HARMONY:
            quotient = dpi / 160.0f;
            break;
        case FORM_IOS:
            quotient = dpi / 163.0f;
            break;
        default:
            quotient = dpi / 96.0f;
            break;
    }
    constexpr float kSmallestDensity = 0.5f;
    // Rounds to the nearest half: 120 dpi on a desktop is 1.25, doubled 2.5, rounded 3, so 1.5.
    // Very low values would round to 0, hence the lower bound.
    const float density = std::round(quotient * 2.0f) / 2.0f;
    return density >= kSmallestDensity ? density : kSmallestDensity;
}

void DeviceInfo::applySimulatorProfile(const std::string& name, int* width, int* height) {
    auto& table = profileTable();
    auto found = table.find(name);
    if (found == table.end()) {
        DisplayProfile row;
        row.name = name;
        found = table.emplace(name, row).first;
    }
    const DisplayProfile& row = found->second;
    form = row.form;
    // For "purax" this is 480 * 0.5 = 240 dpi, a density of 1.5, and the window becomes 660 x
    // 1060.
    dpi = hasForm(FORM_DESKTOP) ? gDisplayDpiReader() : row.dpi * row.scale;
    // getDensity reads form and dpi, so both must be set before this.
    UI_SCALE = getDensity();
    *width = static_cast<int>(std::lround(row.width * row.scale));
    *height = static_cast<int>(std::lround(row.height * row.scale));
    // A bar height that is already non-zero wins over the profile's.
    if (gNavBarHeight == 0) gNavBarHeight = row.navBarHeight;
    if (gStatusBarHeight == 0) gStatusBarHeight = row.statusBarHeight;
}
