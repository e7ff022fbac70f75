/*
 * Implements the HUD styles as variations on one pattern. Each constructor loads the shared slots
 * through loadCommon and then the style's own images; setViewport first lets HudBase store the
 * view's size and projection, which placeImage reads, and then places the images; draw adds the
 * gauges that depend on distance or speed. Images outside the base's slots are released by the
 * style's own destructor.
 */
#include "render/HudTypes.h"

#include <algorithm>

namespace gf {

namespace {

// The slots every style fills the same way: panels, trajectory frame and the digit atlas, the
// distance digits 74 and the speed digits 51 design pixels wide.
void loadCommon(HudBase& hud, int distancePanel, int speedPanel, int trajectoryFrame) {
    hud.mImages[HudBase::SLOT_DISTANCE_PANEL].load(distancePanel);
    hud.mImages[HudBase::SLOT_SPEED_PANEL].load(speedPanel);
    hud.mImages[HudBase::SLOT_TRAJECTORY_FRAME].load(trajectoryFrame);
    hud.mImages[HudBase::SLOT_DISTANCE_DIGITS].load(1);
    // This must follow load, which sets drawWidth to the image's width; the height stays that of
    // the atlas.
    hud.mImages[HudBase::SLOT_DISTANCE_DIGITS].drawWidth = 74;
    hud.mImages[HudBase::SLOT_SPEED_DIGITS].load(1);
    hud.mImages[HudBase::SLOT_SPEED_DIGITS].drawWidth = 51;
}

}  // namespace

HudType0::HudType0() {
    loadCommon(*this, 2, 3, 5);
    mSpeedBar.load(4);
}

HudType0::~HudType0() {
    mSpeedBar.release();
}

void HudType0::setViewport(float x, float y, float width, float height) {
    HudBase::setViewport(x, y, width, height);
    placeImage(mImages[SLOT_DISTANCE_PANEL], TOP_LEFT, 20, 22);
    placeImage(mImages[SLOT_DISTANCE_DIGITS], TOP_LEFT, 22, 60);
    placeImage(mImages[SLOT_SPEED_PANEL], BOTTOM_LEFT, 24, 70);
    placeImage(mImages[SLOT_SPEED_DIGITS], BOTTOM_LEFT, 22, 110);
    for (int slot : {SLOT_TRAJECTORY_FRAME, SLOT_TRAJECTORY}) {
        // Landscape and square views show the map at the top right; a portrait view puts it on the
        // left, 198 design pixels below the top edge. Frame and map get the same margins so that
        // they coincide.
        if (width >= height) {
            placeImage(mImages[slot], TOP_RIGHT, 24, 24);
        } else {
            placeImage(mImages[slot], TOP_LEFT, 24, 198);
        }
    }
    // The bar has the anchor and margins of the speed panel, so their lower left corners meet.
    placeImage(mSpeedBar, BOTTOM_LEFT, 24, 70);
}

void HudType0::draw(bool, bool showSpeed, bool, float, float, float speedKmh) {
    if (!showSpeed) return;
    // The integer division makes the steps: 27 km/h gives 27 / 8 = 3 and keeps the left 0.45 of
    // the bar. Below 8 km/h nothing shows, and from 56 km/h the value is 1.05, which keeps the
    // whole width.
    const float keep = static_cast<float>(static_cast<int>(speedKmh) / 8) * 0.15f;
    mShapeProgram.drawTexture(mSpeedBar.mvp.data(), mSpeedBar.texture, {0.0f, keep, 0.0f, 1.0f}, mPlane);
}

HudType1::HudType1() {
    loadCommon(*this, 6, 8, 11);
    mSpeedGauge.load(9);
    mGaugePointer.load(10);
    mProgressBar.load(7);
}

HudType1::~HudType1() {
    mSpeedGauge.release();
    mGaugePointer.release();
    mProgressBar.release();
}

void HudType1::setViewport(float x, float y, float width, float height) {
    HudBase::setViewport(x, y, width, height);
    placeImage(mImages[SLOT_DISTANCE_PANEL], TOP_LEFT, 24, 24);
    placeImage(mImages[SLOT_DISTANCE_DIGITS], TOP_LEFT, 22, 66);
    placeImage(mImages[SLOT_SPEED_PANEL], BOTTOM_RIGHT, 24, 85);
    placeImage(mImages[SLOT_SPEED_DIGITS], BOTTOM_RIGHT, 139, 88);
    placeImage(mImages[SLOT_TRAJECTORY_FRAME], BOTTOM_LEFT, 24, 70);
    placeImage(mImages[SLOT_TRAJECTORY], BOTTOM_LEFT, 24, 70);
    placeImage(mProgressBar, TOP_LEFT, 24, 111);
    placeImage(mSpeedGauge, BOTTOM_RIGHT, 23, 85);
}

void HudType1::draw(bool showDistance, bool showSpeed, bool, float distanceKm, float totalKm,
                    float speedKmh) {
    // The bar is skipped for a total near zero, which also keeps the division below valid. 5 km of
    // 20 km keeps the left quarter.
    if (showDistance && totalKm > 0.0001f) {
        mShapeProgram.drawTexture(mProgressBar.mvp.data(), mProgressBar.texture,
                                  {0.0f, distanceKm / totalKm, 0.0f, 1.0f}, mPlane);
    }
    if (showSpeed) {
        // At 27 km/h g is 0.5, so half of the gauge's height is kept and the pointer's bottom
        // margin is 78 + 135.5 = 213.5 design pixels. Above 54 km/h both stay at the full mark.
        const float g = std::min(1.0f, speedKmh / 54.0f);
        mShapeProgram.drawTexture(mSpeedGauge.mvp.data(), mSpeedGauge.texture, {0.0f, 1.0f, 0.0f, g}, mPlane);
        // The pointer moves with the speed, so it is placed on each draw and not in setViewport.
        placeImage(mGaugePointer, BOTTOM_RIGHT, 59, 78 + 271 * g);
        drawImage(mGaugePointer);
    }
}

HudType2::HudType2() {
    loadCommon(*this, 12, 14, 16);
    // This image sits in a base slot, so HudBase releases it; mDistanceImage needs the destructor
    // below.
    mImages[SLOT_EXTRA].load(15);
    mDistanceImage.load(13);
}

HudType2::~HudType2() {
    mDistanceImage.release();
}

void HudType2::setViewport(float x, float y, float width, float height) {
    HudBase::setViewport(x, y, width, height);
    placeImage(mImages[SLOT_DISTANCE_PANEL], TOP_RIGHT, 24, 24);
    placeImage(mImages[SLOT_DISTANCE_DIGITS], TOP_RIGHT, 60, 60);
    placeImage(mImages[SLOT_SPEED_PANEL], BOTTOM_RIGHT, 24, 76);
    placeImage(mImages[SLOT_SPEED_DIGITS], BOTTOM_RIGHT, 64, 135);
    placeImage(mImages[SLOT_TRAJECTORY_FRAME], BOTTOM_LEFT, 24, 70);
    placeImage(mImages[SLOT_TRAJECTORY], BOTTOM_LEFT, 24, 70);
    placeImage(mDistanceImage, TOP_LEFT, 24, 24);
    placeImage(mImages[SLOT_EXTRA], BOTTOM_RIGHT, 26, 78);
}

void HudType2::draw(bool showDistance, bool showSpeed, bool, float, float, float speedKmh) {
    if (showDistance) drawImage(mDistanceImage);
    if (showSpeed) {
        // 15 km/h gives 0.25, a quarter turn of the dial.
        const float fraction = std::min(1.0f, speedKmh / 60.0f);
        mShapeProgram.drawTexture(mImages[SLOT_EXTRA].mvp.data(), mImages[SLOT_EXTRA].texture,
                                  {fraction, 0.0f, 0.0f, 0.0f}, mPlane);
    }
}

HudType3::HudType3() {
    loadCommon(*this, 17, 19, 20);
    // The map is smaller here than the base's 120 and, in setViewport, starts 5 design pixels
    // further right than its frame.
    mImages[SLOT_TRAJECTORY].drawWidth = 115;
    mImages[SLOT_TRAJECTORY].drawHeight = 115;
}

void HudType3::setViewport(float x, float y, float width, float height) {
    HudBase::setViewport(x, y, width, height);
    HudImage& banner = mImages[SLOT_DISTANCE_PANEL];
    HudImage& digits = mImages[SLOT_DISTANCE_DIGITS];
    // Single-precision factors, their products taken in double and truncated (30 x 1.3f gives 38,
    // where a float product would round up to 39); 30 is the digit atlas's height.
    auto times = [](double value, float factor) {
        return static_cast<int>(value * static_cast<double>(factor));
    };
    float digitMarginX, digitMarginY;
    if (height > width) {
        // The banner image depends on the view's shape, so it is loaded here, and setViewport
        // needs the GL context current. Repeated calls with the same shape cost no decoding,
        // because load returns early for the id it holds.
        banner.load(17);
        banner.drawWidth = banner.width;
        banner.drawHeight = banner.height;
        digits.drawHeight = times(30, 0.833f);
        // For a centred anchor the margin is an offset from the middle, so a negative value moves
        // the digits to the left.
        digitMarginX = -19;
        digitMarginY = 28;
    } else {
        const float grow = width == height ? 1.2f : 1.6f;
        banner.load(18);
        // The size is computed from the decoded width and not from drawWidth; otherwise repeated
        // calls would enlarge the banner each time.
        banner.drawWidth = times(banner.width, grow);
        banner.drawHeight = times(banner.height, grow);
        if (width == height) {
            digits.drawHeight = 30;
            digitMarginX = -23;
            digitMarginY = 20;
        } else {
            digits.drawHeight = times(30, 1.3f);
            digitMarginX = -31;
            digitMarginY = 21;
        }
    }
    // The width follows the truncated height: 24 gives 59 in portrait, 30 gives 74 in a square
    // view and 38 gives 94 in landscape.
    digits.drawWidth = times(digits.drawHeight, 2.48f);
    placeImage(banner, TOP_CENTRE, 0, 21);
    placeImage(digits, TOP_CENTRE, digitMarginX, digitMarginY);
    placeImage(mImages[SLOT_SPEED_PANEL], BOTTOM_RIGHT, 12, 70);
    placeImage(mImages[SLOT_SPEED_DIGITS], BOTTOM_RIGHT, 68, 143);
    placeImage(mImages[SLOT_TRAJECTORY_FRAME], BOTTOM_LEFT, 24, 70);
    placeImage(mImages[SLOT_TRAJECTORY], BOTTOM_LEFT, 29, 70);
}

void HudType3::draw(bool, bool, bool, float, float, float) {}

}  // namespace gf
