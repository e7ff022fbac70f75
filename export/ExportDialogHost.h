#pragma once
// What the export dialogs ask of the player: the opened media, the editor mode, the view's
// aspect, a reset of the views to a time and the export start. The player panel implements it
// and hands itself to the dialog it is asked for. UI thread only.
#include <cstdint>

#include "media/ExportInfo.h"
#include "media/StitchInfo.h"

namespace Editor {

class ExportDialogHost {
public:
    virtual ~ExportDialogHost() = default;

    // The media record of the opened media.
    virtual const StitchVideo::StitchInfo& exportSource() = 0;
    // The current editor state's mode (a KeyFrameType value; KEYFRAME_NONE without a state).
    virtual int editorMode() = 0;
    // Width over height of the export view.
    virtual float getViewAspect() = 0;
    // Applies the view key frames at `timeUs` to every view.
    virtual void updateViews(int64_t timeUs) = 0;
    // Completes `info`, settles the output path, checks the disk and starts the export behind the
    // exporting panel; false, logged, when no export starts. useGivenSettings: keep the dialog's
    // size, frame rate, bit rate and codec.
    virtual bool openExportingDialog(StitchVideo::ExportInfo& info, int showPanel, bool useGivenSettings) = 0;
};

}  // namespace Editor
