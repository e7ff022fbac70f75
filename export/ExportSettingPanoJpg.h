#pragma once
// The export dialog for a photo whose width is twice its height or half of it (a panorama or an
// unstitched two-lens photo): flat (the current view) or panorama output at a chosen
// resolution; only the mode and resolution rows are shown, and it always opens in flat mode.
// The resolution chosen is not stored. UI thread only.
#include <vector>

#include "export/ExportSettingBase.h"

namespace Editor {

// The photo dialog's resolution options for a media whose frame is `mediaHeight` high.
std::vector<SettingToggleItem> photoExportResolutionItems(int mediaHeight, bool pano);

class ExportSettingPanoJpg : public ExportSettingBase {
public:
    ExportSettingPanoJpg(UIBase* parent, ExportDialogHost* host);
    ~ExportSettingPanoJpg() override;

    // The mode toggle's handler: 0 flat, 1 panorama.
    void onModeChanged(int mode);
    void fillExportInfo(StitchVideo::ExportInfo& info) override;
};

}  // namespace Editor
