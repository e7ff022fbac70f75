#pragma once
// The export dialog that makes a flat video of a photo (the view animated by the key frames) at
// 60 frames per second with a chosen resolution, bit rate and codec. Opens with the summary row;
// the resolution and bit rate are restored from the media's preferences ("jpgToMp4_..."), the
// codec always starts on H.265, and the choices are stored only while the parameter list is
// shown. UI thread only.
#include <string>

#include "export/ExportSettingBase.h"

namespace Editor {

class ExportSettingJpgToMp4 : public ExportSettingBase {
public:
    ExportSettingJpgToMp4(UIBase* parent, ExportDialogHost* host);
    ~ExportSettingJpgToMp4() override;

    void refreshSimpleInfo();
    void fillExportInfo(StitchVideo::ExportInfo& info) override;

    std::string mPrefix = "jpgToMp4";
};

}  // namespace Editor
