#pragma once
// The export dialog for videos: flat or panorama output, resolution, frame rate, bit rate and
// codec, offered by the opened media's frame rate and frame height and remembered per media
// file, separately for flat and panorama output, under keys of the dialog's prefix ("normal"
// for the video-editing states, "onecut" for the one-cut state). The choices are stored only
// while the parameter list is shown. UI thread only.
#include <string>
#include <vector>

#include "export/ExportSettingBase.h"

namespace Editor {

// The frame-rate options for a media at `mediaFps` and the output kind.
std::vector<SettingToggleItem> videoExportFpsItems(float mediaFps, bool pano);
// The resolution options for a media whose frame (of one lens file) is `mediaHeight` high;
// `iosForm` stops the panorama options at "4K".
std::vector<SettingToggleItem> videoExportResolutionItems(int mediaHeight, bool pano, bool iosForm);

class ExportSettingPanoMp4 : public ExportSettingBase {
public:
    ExportSettingPanoMp4(UIBase* parent, ExportDialogHost* host, std::string prefix);
    ~ExportSettingPanoMp4() override;

    // The mode toggle's handler: 0 flat, 1 panorama.
    void onModeChanged(int mode);
    void refreshSimpleInfo();
    void fillExportInfo(StitchVideo::ExportInfo& info) override;

    std::string mPrefix;

private:
    // While the options of a mode are set and its stored choices restored, nothing is stored:
    // the other mode's choices still on the toggles would overwrite this mode's.
    bool mRestoring = false;
};

}  // namespace Editor
