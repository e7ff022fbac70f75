/*
 * Lays out and draws the elements the HUD styles share, in design pixels that scale() converts to
 * the view's size. A style's constructor loads its images, setViewport then builds the projection
 * and the images' matrices, and drawCommon uses those matrices, so a viewport must be set before
 * the first draw. drawCommon ends in the virtual draw, where a style adds its gauges over the
 * shared elements.
 */
#include "render/HudBase.h"

#include <cmath>

#include "gl/ProgramBase.h"
#include "render/HudTypes.h"

namespace gf {

HudBase::HudBase() {
    // The trajectory slot loads no image that could give it a size, so its draw size is set by
    // hand.
    mImages[SLOT_TRAJECTORY].drawWidth = 120;
    mImages[SLOT_TRAJECTORY].drawHeight = 120;
}

HudBase::~HudBase() {
    for (HudImage& image : mImages) image.release();
}

float HudBase::scale() const {
    // A 1920 x 1080 view gives 1080 / 854 x 2 = 2.53, a 1080 x 1080 one 1.26 x 1.5 = 1.90.
    float s = mViewportHeight / 854.0f;
    if (mViewportWidth > mViewportHeight) s *= 2.0f;
    if (std::fabs(mViewportWidth - mViewportHeight) < 1.0f) s *= 1.5f;
    return s;
}

void HudBase::setViewport(float x, float y, float width, float height) {
    mViewportX = x;
    mViewportY = y;
    mViewportWidth = width;
    mViewportHeight = height;
    // The projection starts at 0, so images are placed relative to the view; x and y take effect
    // only through glViewport in drawCommon.
    mProjection.setOrtho(0, width, 0, height, -100, 100);
}

void HudBase::placeImage(HudImage& slot, int anchor, float marginX, float marginY) {
    const float s = scale();
    const float w = static_cast<float>(slot.drawWidth) * s, h = static_cast<float>(slot.drawHeight) * s;
    const float mx = marginX * s, my = marginY * s;
    float x = mx, y = my;
    switch (anchor) {
        case TOP_LEFT:
            y = mViewportHeight - h - my;
            break;
        case TOP_CENTRE:
            x = mx + (mViewportWidth - w) / 2;
            y = mViewportHeight - h - my;
            break;
        case TOP_RIGHT:
            x = mViewportWidth - w - mx;
            y = mViewportHeight - h - my;
            break;
        case BOTTOM_RIGHT:
            x = mViewportWidth - w - mx;
            break;
        default:  // bottom left
            break;
    }
    Matrix4 place;
    place.translate(x, y, 0);
    for (int i = 0; i < 4; ++i) {
        // Scaling the first two columns after the translation keeps the corner at (x, y) and
        // stretches the unit square to w by h.
        place[size_t(i)] *= w;
        place[size_t(4 + i)] *= h;
    }
    mProjection.multiply(slot.mvp, place);
}

void HudBase::drawImage(const HudImage& image) {
    const Matrix4 identity;
    mPlaneProgram.draw(image.mvp.data(), identity.data(), image.texture, 0, 0, mPlane);
}

void hudDistanceDigits(float distanceKm, int out[4]) {
    // 12.5 km becomes 1250 and shows as 12.50; the number shader keeps the last four digits, so
    // 123.5 km shows as 23.50.
    out[0] = static_cast<int>(distanceKm * 100);
    out[1] = 4;
    out[2] = 2;
    out[3] = 0;
}

void hudSpeedDigits(float speedKmh, int out[4]) {
    out[0] = static_cast<int>(speedKmh);
    out[1] = 3;
    out[2] = 4;  // no point
    out[3] = 0;
}

void HudBase::drawCommon(bool showDistance, bool showSpeed, bool showTrajectory, float distanceKm,
                         float totalKm, float speedKmh, GLuint trajectoryTexture) {
    // The viewport is shared GL state, so the caller's is put back after the style's gauges are
    // drawn.
    GLint saved[4];
    glGetIntegerv(GL_VIEWPORT, saved);
    glViewport(static_cast<GLint>(mViewportX), static_cast<GLint>(mViewportY),
               static_cast<GLsizei>(mViewportWidth), static_cast<GLsizei>(mViewportHeight));
    int digits[4];
    if (showDistance) {
        drawImage(mImages[SLOT_DISTANCE_PANEL]);
        hudDistanceDigits(distanceKm, digits);
        mNumberProgram.draw(mImages[SLOT_DISTANCE_DIGITS].mvp.data(), mImages[SLOT_DISTANCE_DIGITS].texture,
                            {digits[0], digits[1], digits[2], digits[3]}, mPlane);
    }
    if (showSpeed) {
        drawImage(mImages[SLOT_SPEED_PANEL]);
        hudSpeedDigits(speedKmh, digits);
        mNumberProgram.draw(mImages[SLOT_SPEED_DIGITS].mvp.data(), mImages[SLOT_SPEED_DIGITS].texture,
                            {digits[0], digits[1], digits[2], digits[3]}, mPlane);
    }
    if (showTrajectory) {
        drawImage(mImages[SLOT_TRAJECTORY_FRAME]);
        if (trajectoryTexture != 0) {
            const Matrix4 identity;
            mPlaneProgram.draw(mImages[SLOT_TRAJECTORY].mvp.data(), identity.data(), trajectoryTexture, 0, 0,
                               mPlane);
        }
    }
    draw(showDistance, showSpeed, showTrajectory, distanceKm, totalKm, speedKmh);
    glViewport(saved[0], saved[1], saved[2], saved[3]);
}

// The caller owns the returned object.
HudBase* createHud(int style) {
    HudBase* hud = nullptr;
    switch (style) {
        case 0:
            hud = new HudType0();
            break;
        case 1:
            hud = new HudType1();
            break;
        case 2:
            hud = new HudType2();
            break;
        case 3:
            hud = new HudType3();
            break;
        default:
            return nullptr;
    }
    hud->mStyle = style;
    return hud;
}

}  // namespace gf
