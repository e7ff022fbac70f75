#pragma once
// What the exporting panel asks of the player panel, the export view and the main window while an
// export runs. The player panel implements it and hands itself to the panel it creates. UI thread
// only.
#include <cstdint>
#include <functional>
#include <opencv2/core.hpp>

#include "media/ExportInfo.h"

namespace Editor {

class ExportingPanelHost {
public:
    virtual ~ExportingPanelHost() = default;

    // The export view: whole-panorama view without HUD, watermark for a flat output, seam depth
    // (-1 drops every seam-depth object), stabilisation smoothing, view aspect, aspect index and
    // the current pano view's field of view.
    virtual void setFlatView(bool flat) = 0;
    virtual void updateWatermarkLogo(bool mp4Output, int width, int height) = 0;
    virtual void setDepthMode(int mode) = 0;
    virtual void resetStabSmoothing() = 0;
    virtual float getViewAspect() = 0;
    virtual int aspectIndex() = 0;
    virtual float currentFov() = 0;

    // The player: every frame offered twice, seek, play state.
    virtual void setHalfStep(bool halfStep) = 0;
    virtual void seekTo(int64_t timeUs) = 0;
    virtual void setPlayState(bool playing) = 0;
    // The current view rendered at width x height and scaled to outWidth x outHeight, RGBA, top row
    // first; false when nothing could be rendered.
    virtual bool captureView(cv::Mat& out, int width, int height, int outWidth, int outHeight) = 0;
    // Writes the still named by `info`; 0 when the file is complete with its metadata.
    virtual int exportJpg(const StitchVideo::ExportInfo& info) = 0;
    // Deletes the exporting panel and shows the editor-state layer again. The panel calls it last
    // and touches nothing of itself afterwards.
    virtual void closeExportingPanel() = 0;

    // The main window's message dialog (no title), answering through `result`.
    virtual void showMessageDialog(const char* text, const char* confirm, const char* cancel,
                                   std::function<void(bool confirmed)> result) = 0;
};

}  // namespace Editor
