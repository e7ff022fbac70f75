#pragma once
// The four HUD styles: their gauges over the common elements of HudBase. UI thread.
#include "render/HudBase.h"

namespace gf {

// Style 0: a speed bar that grows in steps of 15 % per 8 km/h.
class HudType0 : public HudBase {
public:
    HudType0();
    void draw(bool showDistance, bool showSpeed, bool showTrajectory, float distanceKm, float totalKm,
              float speedKmh) override;
    ~HudType0() override;
    void setViewport(float x, float y, float width, float height) override;
    ShapeProgram mShapeProgram{kShapeCropBody};
    HudImage mSpeedBar;
};

// Style 1: a speed gauge with a pointer (full at 54 km/h) and a distance progress bar.
class HudType1 : public HudBase {
public:
    HudType1();
    void draw(bool showDistance, bool showSpeed, bool showTrajectory, float distanceKm, float totalKm,
              float speedKmh) override;
    ~HudType1() override;
    void setViewport(float x, float y, float width, float height) override;
    ShapeProgram mShapeProgram{kShapeCropBody};
    HudImage mSpeedGauge;
    HudImage mGaugePointer;
    HudImage mProgressBar;
};

// Style 2: a distance image and a speed dial (a sector, full at 60 km/h).
class HudType2 : public HudBase {
public:
    HudType2();
    void draw(bool showDistance, bool showSpeed, bool showTrajectory, float distanceKm, float totalKm,
              float speedKmh) override;
    ~HudType2() override;
    void setViewport(float x, float y, float width, float height) override;
    ShapeProgram mShapeProgram{kShapeSectorBody};
    HudImage mDistanceImage;
};

// Style 3: only the common elements, its banner and digits sized by the view's shape.
class HudType3 : public HudBase {
public:
    HudType3();
    void draw(bool showDistance, bool showSpeed, bool showTrajectory, float distanceKm, float totalKm,
              float speedKmh) override;
    void setViewport(float x, float y, float width, float height) override;
};

}  // namespace gf
