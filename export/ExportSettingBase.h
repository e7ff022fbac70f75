#pragma once
// The modal export dialog the three export dialogs share: a card over the blurred window with a
// title bar, a one-line summary of the preset parameters or the full list of option rows (output
// kind, resolution, frame rate, bit rate, codec), the estimate of the output file size and the
// export button. Confirming fills an export record from the choices and hands it to the player
// (ExportDialogHost::openExportingDialog); closing only hides the dialog, which its editor state
// keeps until it opens the next one.
//
// Threads: UI thread only, with the GL context current (the layout makes textures).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/ExportDialogHost.h"
#include "media/ExportInfo.h"
#include "ui/BlurLabelBlockEvent.h"
#include "ui/LayoutBase.h"
#include "ui/SettingToggle.h"

namespace Editor {

class HorizontalLayout;
class ImageLabel;
class ScrollBarVertical;
class TextLabel;
class VerticalLayout;

// The estimate's text: the localised "fileSizeToInfo", then the size of `durationUs` at `bitrate`
// bits per second in MiB with two decimals and "MB", or in GiB and "GB" from 1024 MiB on.
std::string exportFileSizeText(int64_t durationUs, int64_t bitrate);

// The bit rate of a video export: width x height x fps / 6 x factor, and that x 1.6 for H.264,
// truncated; at most the largest int32 value. In double, so that 0.6 of 82,944,000 is 49,766,400
// (a single-precision factor of 0.6 gives one more).
int32_t exportVideoBitrate(int width, int height, int fps, double factor, bool h264);

// The bit-rate factor of the option "lowInfo", "mediumInfo" or "highInfo" at `index`: 0.6, 0.75,
// 1.0; any other index 1.0.
double exportBitrateFactor(int index);

// The size of a flat output from its short side `r` and the view's aspect (width over height):
// an aspect above 1 keeps the height r, otherwise the width. With `rule43` a 4:3 view at a height
// of 2160 gives 3840 x 2880.
void flatExportSize(int r, float aspect, bool rule43, int32_t& width, int32_t& height);

class ExportSettingBase : public BlurLabelBlockEvent {
public:
    // parent: the editor state; host: the player (not owned, outlives the dialog).
    ExportSettingBase(UIBase* parent, ExportDialogHost* host);
    ~ExportSettingBase() override;

    // Pointer input never reaches what lies below; hover and right-click pass.
    bool onDown(float x, float y) override;
    bool onUp() override;
    bool onMove(float dx, float dy) override;
    bool onFling(float vx, float vy) override;
    // A click outside the card closes the dialog.
    bool onClick(float clickCount) override;
    bool onScale(float scale, float rotation) override;
    bool onGestureEnd() override;
    bool onCancel() override;
    bool onWheel(float delta) override;
    bool onHover(float x, float y) override;
    bool onRightClick(float x, float y) override;
    // The system back key (scancode 270) hides the dialog; other keys are declined.
    bool onKeyDown(SDL_Scancode key) override;

    // Writes the current choices into `info`, which holds the default export record (a
    // default-made StitchVideo::ExportInfo).
    virtual void fillExportInfo(StitchVideo::ExportInfo& info) = 0;

    // Refreshes the file-size estimate from a freshly filled record.
    void updateFileSize();
    // The summary row gives way to the parameter list.
    void expand();
    // The close button: tells the app host and hides the dialog.
    void close();

    struct ExportSettingLayout : LayoutBase {
        ExportSettingLayout();
        ScrollBarVertical* allParam = nullptr;
        VerticalLayout* allParamLayout = nullptr;
        VerticalLayout* backgroud = nullptr;
        ImageLabel* closeButton = nullptr;
        SettingToggle* exportBitrate = nullptr;
        VerticalLayout* exportBitrateGroup = nullptr;
        ImageLabel* exportButton = nullptr;
        SettingToggle* exportEncode = nullptr;
        TextLabel* exportEncodeDesc = nullptr;
        VerticalLayout* exportEncodeGroup = nullptr;
        SettingToggle* exportFps = nullptr;
        VerticalLayout* exportFpsGroup = nullptr;
        TextLabel* exportInfo = nullptr;
        SettingToggle* exportRes = nullptr;
        TextLabel* fileSizeDesc = nullptr;
        SettingToggle* modeToggle = nullptr;
        TextLabel* modeToggleDesc = nullptr;
        TextLabel* simpaleInfo = nullptr;
        HorizontalLayout* simpaleParam = nullptr;
        TextLabel* title = nullptr;
    } mLayout;
    TextLabel* mFileSizeLabel = nullptr;

protected:
    // Fills a default record, resets the views to the start of the first kept range when
    // `resetViews`, starts the export and hides the dialog.
    void confirm(bool resetViews);
    // The summary replaces the list; `summary` is the derived dialog's summary refresh.
    void collapse(const std::function<void()>& summary);
    // The summary text: "flatOption" or "panoOption", the caption of the checked resolution and
    // the drop-down glyph.
    void setSummary(bool pano);

    // The stored option index under `key` (`fallback` when missing or not a number, the last
    // option for a negative fallback), clamped to the toggle's options, checked with
    // notification.
    static void restoreCheck(SettingToggle* toggle, const std::string& key, int fallback);
    // The checked option's value, rounded to the nearest integer; 0 without options.
    static int checkedValue(const SettingToggle* toggle);
    // Stores the toggle's check index under `key` in the media's preferences.
    static void storeCheck(const SettingToggle* toggle, const std::string& key);
    // Hides option `index` of the toggle.
    static void hideOption(SettingToggle* toggle, int index);
    // The form flags of the device (the desktop without a device record).
    static int deviceForm();

    ExportDialogHost* mHost;
};

}  // namespace Editor
