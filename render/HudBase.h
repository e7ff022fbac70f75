#pragma once
// The heads-up display over the panorama views of a clip with GPS data: the distance travelled,
// the current speed and a small trajectory map, in one of four styles. A HudBase holds the common
// elements (panels, digits, trajectory frame and texture) in seven image slots placed by the view's
// shape; each style's subclass draws its own gauges. Built, placed and drawn on the UI thread with
// the UI context current.
#include <GLES3/gl3.h>

#include <cstdint>

#include "render/DrawableBase.h"
#include "render/HudImage.h"
#include "render/InterfacePrograms.h"
#include "render/Matrix4.h"

namespace gf {

class HudBase {
public:
    enum Slot {
        SLOT_DISTANCE_PANEL = 0,
        SLOT_SPEED_PANEL = 1,
        SLOT_TRAJECTORY_FRAME = 2,
        SLOT_TRAJECTORY = 3,  // the trajectory texture's place; no image
        SLOT_DISTANCE_DIGITS = 4,
        SLOT_SPEED_DIGITS = 5,
        SLOT_EXTRA = 6,
        SLOT_COUNT = 7
    };
    // Anchors of placeImage.
    enum Anchor { TOP_LEFT = 0, BOTTOM_LEFT = 1, TOP_CENTRE = 2, TOP_RIGHT = 3, BOTTOM_RIGHT = 4 };

    HudBase();
    virtual void draw(bool showDistance, bool showSpeed, bool showTrajectory, float distanceKm, float totalKm,
                      float speedKmh) = 0;
    // Releases the textures of every slot.
    virtual ~HudBase();
    // The view's screen rectangle in pixels (origin bottom left): the projection and every
    // image's place.
    virtual void setViewport(float x, float y, float width, float height);
    HudBase(const HudBase&) = delete;
    HudBase& operator=(const HudBase&) = delete;

    // The panels, digits and trajectory, then the style's own gauges.
    void drawCommon(bool showDistance, bool showSpeed, bool showTrajectory, float distanceKm, float totalKm,
                    float speedKmh, GLuint trajectoryTexture);
    // The slot's matrix for its draw size at an anchor with margins, all in design pixels.
    void placeImage(HudImage& slot, int anchor, float marginX, float marginY);
    // Design pixels to viewport pixels: height / 854, doubled for a landscape view, times 1.5
    // for a square one.
    float scale() const;

    Matrix4 mProjection;
    PlaneProgram mPlaneProgram{true, YUV_TYPE_RGBA};
    NumberProgram mNumberProgram;
    DrawablePlane mPlane{0.5f, 0.5f, 0.5f, 0.5f};
    float mViewportX = 0;
    float mViewportY = 0;
    float mViewportWidth = 0;
    float mViewportHeight = 0;
    int32_t mStyle = 0;
    HudImage mImages[SLOT_COUNT];

protected:
    // The unit square onto an image's place, with the identity texture matrix.
    void drawImage(const HudImage& image);
};

// Styles 0 to 3 with their images loaded; null for any other style.
HudBase* createHud(int style);

// The digits (number, digit count, decimal point position, unused) of a distance in km (two
// decimals, the last four digits) and of a speed in km/h (three digits, no point).
void hudDistanceDigits(float distanceKm, int out[4]);
void hudSpeedDigits(float speedKmh, int out[4]);

}  // namespace gf
