// Device forms, the UI scale rule and the display profiles.
#include <gtest/gtest.h>

#include <string>

#include "base/DeviceInfo.h"

// Checks how a device record turns its form and DPI into a UI scale, and how choosing a named
// display profile fills both the record and a set of globals. The plain tests build a fresh record
// and query it directly. The fixture tests call applySimulatorProfile, which writes form and DPI
// into the record, the window size through two pointers, and the scale and bar heights into
// UI_SCALE, gStatusBarHeight and gNavBarHeight. Because those globals outlive a test, the fixture
// resets them before and after each one; the first test here expects their start values.
TEST(DeviceInfo, InitialRecordAndGlobals) {
    DeviceInfo info;
    EXPECT_EQ(info.font, nullptr);
    EXPECT_FLOAT_EQ(info.dpi, 96.0f);
    EXPECT_EQ(info.form, FORM_DESKTOP);
    EXPECT_TRUE(info.model.empty());
    EXPECT_FLOAT_EQ(UI_SCALE, 1.0f);
    EXPECT_EQ(gStatusBarHeight, 0);
    EXPECT_EQ(gNavBarHeight, 0);
    EXPECT_EQ(gDeviceInfo, nullptr);
}

// A mask matches as soon as one bit is shared, not only when its bits are all present: FORM_IOS
// matches 0xE although it fails 0x2. The 0x201 rows show that a combined form answers to both of
// its bits.
TEST(DeviceInfo, FormMasks) {
    DeviceInfo info;
    struct Case {
        int32_t form;
        int mask;
        bool has;
    };
    const Case cases[] = {
        {FORM_DESKTOP, 0x200, true},
        {FORM_DESKTOP, 0xE, false},
        {FORM_ANDROID, 0xE, true},
        {FORM_IOS, 0xE, true},
        {FORM_HARMONY, 0xE, true},
        {FORM_HARMONY, 0x8, true},
        {FORM_IOS, 0x2, false},
        {FORM_CAMERA_SCREEN, 0x1, true},
        {FORM_CAMERA_SCREEN, 0x200, false},
        {0x201, 0x1, true},
        {0x201, 0x200, true},
    };
    for (const auto& c : cases) {
        info.form = c.form;
        EXPECT_EQ(info.hasForm(c.mask), c.has) << c.form << " " << c.mask;
    }
}

// The expected scale is DPI over a divisor, rounded to the nearest half with ties going up and
// never below 0.5. Desktop divides by 96: 120 / 96 = 1.25, doubled 2.5, rounded 3, halved 1.5.
// Android, iOS and Harmony divide by 160: 326 / 160 = 2.04 gives 2.0. The camera screen stays at
// 1.0 whatever its DPI.
TEST(DeviceInfo, UiScaleRule) {
    struct Case {
        int32_t form;
        float dpi;
        float scale;
    };
    const Case cases[] = {
        {FORM_DESKTOP, 96, 1.0f},
        {FORM_DESKTOP, 120, 1.5f},  // 1.25 rounds up
        {FORM_DESKTOP, 144, 1.5f},
        {FORM_DESKTOP, 168, 2.0f},  // 1.75 rounds up
        {FORM_DESKTOP, 192, 2.0f},
        {FORM_DESKTOP, 240, 2.5f},
        // Under 24 DPI the rounding gives 0: the scale stops at its smallest step instead.
        {FORM_DESKTOP, 24, 0.5f},
        {FORM_DESKTOP, 23.9f, 0.5f},
        {FORM_DESKTOP, 23, 0.5f},
        {FORM_DESKTOP, 10, 0.5f},
        {FORM_DESKTOP, 0, 0.5f},
        {FORM_ANDROID, 30, 0.5f},  // 0.1875 on the phone divisor
        {FORM_DESKTOP, 960, 10.0f},
        {FORM_CAMERA_SCREEN, 240, 1.0f},
        {FORM_CAMERA_SCREEN, 960, 1.0f},
        {FORM_ANDROID, 480, 3.0f},
        {FORM_ANDROID, 200, 1.5f},  // 1.25
        {FORM_HARMONY, 240, 1.5f},
        {FORM_IOS, 326, 2.0f},
        {FORM_IOS, 489, 3.0f},
        {0x201, 240, 2.5f},  // a combined value divides by 96, although hasForm(0x1) holds
        {0x0, 120, 1.5f},
    };
    for (const auto& c : cases) {
        DeviceInfo info;
        info.form = c.form;
        info.dpi = c.dpi;
        EXPECT_FLOAT_EQ(info.getDensity(), c.scale) << c.form << " " << c.dpi;
    }
}

namespace {

// Kept at file scope so that a test can change the DPI after SetUp has installed the reader. SetUp
// does not reset it, so a test whose result depends on the display's DPI has to set it first.
float sDisplayDpi = 96.0f;
float fakeDisplayDpi() {
    return sDisplayDpi;
}

class DisplayProfiles : public ::testing::Test {
protected:
    void SetUp() override {
        setDisplayDpiReader(fakeDisplayDpi);
        gStatusBarHeight = 0;
        gNavBarHeight = 0;
        UI_SCALE = 1.0f;
    }
    void TearDown() override {
        // Takes the fake out again so that it does not stay installed for tests outside this
        // fixture.
        setDisplayDpiReader(nullptr);
        gStatusBarHeight = 0;
        gNavBarHeight = 0;
        UI_SCALE = 1.0f;
    }
};

}  // namespace

TEST_F(DisplayProfiles, TheTenProfiles) {
    struct Case {
        const char* name;
        int32_t form;
        float dpi;
        float scale;
        int width;
        int height;
        int statusBar;
        int navBar;
    };
    sDisplayDpi = 144.0f;
    const Case cases[] = {
        {"pc", FORM_DESKTOP, 144.0f, 1.5f, 1024, 680, 0, 0},  // the display's DPI, not 240
        {"orvex", FORM_CAMERA_SCREEN, 240.0f, 1.0f, 480, 854, 0, 0},
        {"iphone8", FORM_IOS, 326.0f, 2.0f, 750, 1334, 15, 25},
        {"iphone13", FORM_IOS, 489.0f, 3.0f, 1125, 2436, 0, 0},
        {"mate40", FORM_ANDROID, 480.0f, 3.0f, 1080, 2253, 0, 0},
        {"sm9810", FORM_ANDROID, 640.0f, 4.0f, 1440, 2904, 0, 0},
        {"magic6", FORM_ANDROID, 560.0f, 3.5f, 1280, 2659, 0, 0},
        {"purax", FORM_HARMONY, 240.0f, 1.5f, 660, 1060, 39, 28},
        {"nova14", FORM_HARMONY, 240.0f, 1.5f, 542, 1206, 39, 28},
        {"pura80", FORM_HARMONY, 240.0f, 1.5f, 638, 1424, 39, 28},
    };
    for (const auto& c : cases) {
        // Bar heights that are already non-zero are kept by a profile. Without this reset the 15
        // and 25 of iphone8 would still be there for iphone13, which expects 0 and 0.
        gStatusBarHeight = 0;
        gNavBarHeight = 0;
        DeviceInfo info;
        info.form = FORM_CAMERA_SCREEN;  // every profile sets the form itself
        int width = 0, height = 0;
        info.applySimulatorProfile(c.name, &width, &height);
        EXPECT_EQ(info.form, c.form) << c.name;
        EXPECT_FLOAT_EQ(info.dpi, c.dpi) << c.name;
        EXPECT_FLOAT_EQ(UI_SCALE, c.scale) << c.name;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
        EXPECT_EQ(gStatusBarHeight, c.statusBar) << c.name;
        EXPECT_EQ(gNavBarHeight, c.navBar) << c.name;
    }
}

TEST_F(DisplayProfiles, DesktopProfileRereadsTheDisplayDpi) {
    DeviceInfo info;
    int width = 0, height = 0;
    info.applySimulatorProfile("iphone8", &width, &height);
    EXPECT_FLOAT_EQ(UI_SCALE, 2.0f);
    // The same record goes through "pc" three times, so a DPI remembered from the first call would
    // fail on the second.
    for (const float dpi : {96.0f, 120.0f, 192.0f}) {
        sDisplayDpi = dpi;
        info.applySimulatorProfile("pc", &width, &height);
        EXPECT_FLOAT_EQ(info.dpi, dpi);
        EXPECT_FLOAT_EQ(UI_SCALE, info.getDensity());
    }
    EXPECT_FLOAT_EQ(UI_SCALE, 2.0f);  // 192 DPI
}

TEST_F(DisplayProfiles, CommandLineInsetsWin) {
    // A bar height of 0 counts as not given: purax leaves the 10 alone but fills the other with
    // its own 28. After that both are non-zero, so the 15 and 25 of iphone8 are not taken.
    gStatusBarHeight = 10;
    gNavBarHeight = 0;
    DeviceInfo info;
    int width = 0, height = 0;
    info.applySimulatorProfile("purax", &width, &height);
    EXPECT_EQ(gStatusBarHeight, 10);
    EXPECT_EQ(gNavBarHeight, 28);
    info.applySimulatorProfile("iphone8", &width, &height);  // filled already: kept
    EXPECT_EQ(gStatusBarHeight, 10);
    EXPECT_EQ(gNavBarHeight, 28);
}

TEST_F(DisplayProfiles, UnknownNameIsAddedWithTheDefaultRow) {
    sDisplayDpi = 120.0f;
    // The second round asks for the same name again and must get the same values as the first,
    // when the name was still new.
    for (int round = 0; round < 2; ++round) {
        DeviceInfo info;
        // Starts from another form so that FORM_DESKTOP has to come from the profile. The scale
        // depends on it too: 120 DPI gives 1.5 with the desktop divisor but 1.0 with the phone
        // one.
        info.form = FORM_ANDROID;
        int width = 0, height = 0;
        info.applySimulatorProfile("my-tablet", &width, &height);
        EXPECT_EQ(info.form, FORM_DESKTOP);
        EXPECT_FLOAT_EQ(info.dpi, 120.0f);
        EXPECT_FLOAT_EQ(UI_SCALE, 1.5f);
        EXPECT_EQ(width, 480);
        EXPECT_EQ(height, 854);
        EXPECT_EQ(gStatusBarHeight, 0);
        EXPECT_EQ(gNavBarHeight, 0);
    }
}

// Runs without the fixture and so without its fake DPI. 96 is also the desktop divisor, so this
// fallback means a desktop scale of 1.0.
TEST(DisplayDpi, WithoutAVideoSubsystemFallsBackTo96) {
    EXPECT_FLOAT_EQ(readDisplayDpi(), 96.0f);
}
