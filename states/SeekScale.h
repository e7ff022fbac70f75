#pragma once
// The editing states' vertical zoom slider at the right edge of the view: dragging the knob sets
// the zoom of the active pano view's camera (top 0, bottom 200), and the knob follows the camera
// when its zoom changes otherwise. Built hidden by the editing base; the state shows it.
//
// Threads: UI thread only.
#include "ui/ImageLabel.h"
#include "ui/LayoutBase.h"
#include "ui/UIBase.h"

struct PanoCamera;

namespace Editor {

class SeekScale : public UIBase {
public:
    struct SeekScaleLayout : LayoutBase {
        SeekScaleLayout();
        ImageLabel* scaleSort = nullptr;
        UIBase* seekRange = nullptr;
    };

    explicit SeekScale(UIBase* parent);
    ~SeekScale() override;

    // The knob at the height of the camera's zoom.
    void drawSelf(UIPrograme& ctx) override;
    bool onDown(float x, float y) override;
    bool onUp() override;
    // Vertical drags move the knob and set the zoom.
    bool onMove(float dx, float dy) override;
    bool onFling(float vx, float vy) override;
    bool onClick(float clickCount) override;

    // The zoom of a knob centre at height fraction c of the track (0 bottom, 1 top).
    static float zoomAtKnob(float c);
    // The knob's height fraction for a zoom, within [0, 1].
    static float knobAtZoom(float zoom);
    // The new knob centre after a drag of dy pixels (previous y - current y) from centre c on a
    // track `trackHeight` pixels high, within [0, 1].
    static float draggedKnob(float c, float dy, float trackHeight);

    SeekScaleLayout mLayout;

private:
    // The active pano view's camera; null without an export view.
    static PanoCamera* activeCamera();
};

}  // namespace Editor
