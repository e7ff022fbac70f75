/*
 * Converts between a camera's zoom and the height of a slider knob, in both directions. A drag
 * writes the zoom into the camera, and drawSelf later places the knob from the camera, so the
 * camera holds the lasting value.
 */
#include "states/SeekScale.h"

#include <algorithm>

#include "assets/EmbeddedStateLayouts.h"
#include "render/PanoCamera.h"
#include "ui/LayoutManager.h"
#include "views/ExportView.h"
#include "views/PanoView.h"

namespace Editor {

SeekScale::SeekScaleLayout::SeekScaleLayout() {
    bind({{"scaleSort", boundMember(scaleSort)}, {"seekRange", boundMember(seekRange)}});
}

SeekScale::SeekScale(UIBase* parent) : UIBase(parent) {
    LayoutManager::createLayout(this, mLayout, embeddedLayoutSeekScale());
}

SeekScale::~SeekScale() = default;

PanoCamera* SeekScale::activeCamera() {
    PanoView* view = gExportView ? gExportView->currentPanoView() : nullptr;
    return view ? &view->mCamera : nullptr;
}

float SeekScale::zoomAtKnob(float c) {
    return (1 - c) * 200;
}

// Zoom 50 puts the knob at 0.75; a zoom above 200 leaves it resting at 0.
float SeekScale::knobAtZoom(float zoom) {
    return std::clamp(1 - zoom / 200, 0.0f, 1.0f);
}

float SeekScale::draggedKnob(float c, float dy, float trackHeight) {
    // The tiny addend keeps a track of zero height from dividing by zero. On a track of 400 pixels
    // a dy of 100 takes c from 0.5 to 0.25.
    return std::clamp(c - dy / (trackHeight + 1.1920929e-7f), 0.0f, 1.0f);
}

void SeekScale::drawSelf(UIPrograme&) {
    PanoCamera* camera = activeCamera();
    if (!camera || !mLayout.scaleSort) return;
    const float t = knobAtZoom(camera->mZoom);
    ImageLabel& knob = *mLayout.scaleSort;
    // An unchanged zoom yields the same t, so the exact comparison spares a setRect.
    if (knob.mRelativeRect.y0 != t || knob.mRelativeRect.y1 != t) {
        knob.setRect(UIRect(0.5f, 0.5f, t, t), knob.mAbsoluteRect);
    }
}

bool SeekScale::onDown(float, float) {
    return true;
}

bool SeekScale::onUp() {
    return true;
}

bool SeekScale::onMove(float, float dy) {
    PanoCamera* camera = activeCamera();
    if (!camera || !mLayout.scaleSort || !mLayout.seekRange) return true;
    const ImageLabel& knob = *mLayout.scaleSort;
    const float height = mLayout.seekRange->mRect.y1 - mLayout.seekRange->mRect.y0;
    const float c = draggedKnob((knob.mRelativeRect.y0 + knob.mRelativeRect.y1) / 2, dy, height);
    const float zoom = zoomAtKnob(c);
    if (zoom >= 0) {
        camera->mZoom = zoom;
        camera->applyZoom();
        // Copied after applyZoom, so the target matches whatever mZoom holds by then.
        camera->mTargetZoom = camera->mZoom;
    }
    return true;
}

bool SeekScale::onFling(float, float) {
    return true;
}

bool SeekScale::onClick(float) {
    return true;
}

}  // namespace Editor
