#pragma once
// Device forms, display profiles and the UI scale. One source serves the desktop program, phone
// forms inside an app host and the camera's own screen; the form is a flags word in the main
// window's DeviceInfo record. Written on the UI thread at start (and when a display profile is
// applied); worker threads only read it afterwards.
#include <cstdint>
#include <string>

typedef struct _TTF_Font TTF_Font;

// One value is set at a time; code tests the form with masks (0xE: any phone form).
enum DeviceForm : int32_t {
    FORM_CAMERA_SCREEN = 0x1,  // the camera's own screen, layout section "px"
    FORM_ANDROID = 0x2,        // Android phone in an app host, "ph"
    FORM_IOS = 0x4,            // iOS phone in an app host, "ph"
    FORM_HARMONY = 0x8,        // HarmonyOS phone app host, "ph"
    FORM_DESKTOP = 0x200,      // the desktop program, "pc"
};

// A named device screen the "simulator" option can imitate.
struct DisplayProfile {
    std::string name;
    int32_t form = FORM_DESKTOP;
    int32_t width = 480;  // pixels of the device screen
    int32_t height = 854;
    float dpi = 240.0f;
    int32_t statusBarHeight = 0;  // layout points
    int32_t navBarHeight = 0;     // layout points
    float scale = 1.0f;           // factor by which the desktop window shrinks the device screen
};

struct DeviceInfo {
    TTF_Font* font = nullptr;  // the embedded font at point size 10 and the display's DPI; not owned
    float dpi = 96.0f;
    int32_t form = FORM_DESKTOP;
    std::string model;  // device model name; nothing on the desktop fills it

    // True when the form and the mask share a bit.
    bool hasForm(int mask) const { return (form & mask) != 0; }

    // The UI scale for dpi and form: 1.0 on the camera screen; otherwise dpi divided by 160
    // (Android, HarmonyOS), 163 (iOS) or 96 (every other value, combined ones included),
    // rounded to the nearest multiple of 0.5 with halves away from zero, and never below 0.5
    // (under 24 DPI on the desktop form the rounding gives 0, which would size the window 0 x 0).
    float getDensity() const;

    // Makes the record and the globals look like the named device: sets the form, the dpi (the
    // display's own again on the desktop form), UI_SCALE and, where still 0, gStatusBarHeight and
    // gNavBarHeight; returns the window size for that device. An unknown name is added to the
    // table as a desktop-form 480 x 854 row. UI thread only.
    void applySimulatorProfile(const std::string& name, int* width, int* height);
};

// The DPI of display 0 as the window system reports it; 96 when it cannot be read (no video
// subsystem, no display). Needs SDL's video subsystem for a real value.
float readDisplayDpi();

// Replaces the display DPI query of applySimulatorProfile (nullptr restores readDisplayDpi), so
// the desktop rule can be exercised without a display.
void setDisplayDpiReader(float (*reader)());

// The main window's record, from its construction until shut-down.
extern DeviceInfo* gDeviceInfo;
// Factor that multiplies every layout point; 1.0 until the main window sets it at start.
extern float UI_SCALE;
// Top (phone status bar) and bottom (navigation bar) insets in layout points, known to layouts
// as "status_bar_height" and "nav_bar_height".
extern int gStatusBarHeight;
extern int gNavBarHeight;
