#pragma once
// What a pano view asks of the player, the current editor state and the export view around it.
// The export view hands one to each of its pano views; a pano view without one (the timeline's
// thumbnails, the calibration mode) has no player, no editor state and no export view: it draws
// only the explicit source it is given, stitching on, without mirror, sensor helper or row map.
// UI thread only.
#include <GLES3/gl3.h>

#include <cstdint>

#include "stitch/SensorHelperApi.h"

class FboBuffer;

namespace gf {
struct FoldedLenses;
}

namespace Editor {

class DrawableHud;
class PanoView;

// A colour-filter preset: n x n x n RGB half floats, red fastest.
struct FilterPresetTable {
    const uint16_t* table = nullptr;
    int size = 0;
};

class PanoViewHost {
public:
    virtual ~PanoViewHost() = default;

    // The player.
    virtual bool playerExists() const = 0;
    virtual bool isPlaying() const = 0;
    virtual bool playerMode() const = 0;
    virtual bool exportRunning() const = 0;
    virtual void togglePlay() = 0;
    // The current editor state's mode number (a KeyFrameType value), 0 without a state.
    virtual int editorMode() const = 0;
    // The export view.
    virtual const FboBuffer* stitchedFrame() const = 0;
    // When the stitch is folded into the view pass: the lens pictures the pass samples in place
    // of the stitched frame, and that frame with its size and time as they are (its pixels may
    // be older). Null when the views draw the stitched frame.
    virtual const gf::FoldedLenses* foldedLenses() const { return nullptr; }
    virtual const FboBuffer* stitchedFrameAsIs() const { return stitchedFrame(); }
    virtual bool noStitch() const = 0;
    virtual bool mirrorImage() const = 0;
    virtual bool stabilizationEnabled() const = 0;
    virtual SensorHelperHandle sensorHelper() const = 0;
    virtual GLuint rowMapTexture() const = 0;
    // The view orientation quaternion (x, y, z, w) an app host set, or null.
    virtual const float* viewOrientation() const = 0;
    // The smoothing quaternion (4 floats) the export view keeps for a window.
    virtual float* smoothingQuaternion(int window) = 0;
    virtual DrawableHud* trajectory() = 0;
    virtual bool isCurrentPanoView(const PanoView* view) const = 0;
    virtual void selectPanoWindow(int window) = 0;
    // The filter preset of an id; an empty table for an unknown id.
    virtual FilterPresetTable findFilterPreset(int id) const = 0;
};

}  // namespace Editor
