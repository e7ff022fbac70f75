// The HUD styles: the placement table on landscape, square and portrait views, style 3's banner
// and digit sizes, the embedded images in their slots, the speed bar's steps and the distance
// digits, read back from a draw.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/HudBase.h"
#include "render/HudTypes.h"
#include "tests/render/RenderTestUtil.h"

namespace {

using gf::HudBase;

// Adds nothing to GlTest. The subclass gives these tests a suite name of their own, while the GL
// set-up for loading textures and drawing comes from the base.
class HudTest : public orvex::test::GlTest {};

// The pixel rectangle (x, y, width, height) the unit square lands on through an image's matrix.
struct Place {
    float x, y, w, h;
};
Place placeOf(const HudImage& image, float width, float height) {
    // The matrix is column-major: m[0] and m[5] scale, m[12] and m[13] move the origin. Clip space
    // is 2 units wide, hence the halves: on a view 1280 wide, m[12] = -0.5 gives x = 0.5 * 1280 /
    // 2 = 320 and m[0] = 0.25 gives a width of 160. Rotation and shear terms are not read, so the
    // result holds for axis-aligned images.
    const Matrix4& m = image.mvp;
    return {(m[12] + 1) * width / 2, (m[13] + 1) * height / 2, m[0] * width / 2, m[5] * height / 2};
}

TEST_F(HudTest, PlacementTable) {
    struct Row {
        const char* name;
        int style, width, height;
        // A getter instead of a slot number, because the speed bar is reached through HudType0 and
        // not through mImages.
        std::function<const HudImage&(HudBase&)> image;
        Place want;
    };
    // The explicit return type matters: without it the inner lambda would return a copy of the
    // HudImage, and the reference that std::function hands out would dangle.
    auto slot = [](int i) { return [i](HudBase& h) -> const HudImage& { return h.mImages[i]; }; };
    // y counts from the bottom of the view. The numbers can be cross-checked: the landscape
    // trajectory ends at 1037.2 + 202.3 = 1239.5, leaving on the right the 40.5 pixels that the
    // speed panel leaves on the left, and style 3's banner is centred, 37.2 + 1205.6 / 2 = 640.
    const Row rows[] = {
        {"style 0 speed panel, 1280 x 720",
         0,
         1280,
         720,
         slot(HudBase::SLOT_SPEED_PANEL),
         {40.5f, 118.0f, 197.3f, 182.1f}},
        {"style 0 speed bar",
         0,
         1280,
         720,
         [](HudBase& h) -> const HudImage& { return static_cast<gf::HudType0&>(h).mSpeedBar; },
         {40.5f, 118.0f, 197.3f, 45.5f}},
        {"style 0 trajectory, landscape",
         0,
         1280,
         720,
         slot(HudBase::SLOT_TRAJECTORY_FRAME),
         {1037.2f, 477.2f, 202.3f, 202.3f}},
        {"style 0 trajectory texture",
         0,
         1280,
         720,
         slot(HudBase::SLOT_TRAJECTORY),
         {1037.2f, 477.2f, 202.3f, 202.3f}},
        {"style 0 trajectory, portrait",
         0,
         720,
         1280,
         slot(HudBase::SLOT_TRAJECTORY_FRAME),
         {36.0f, 803.4f, 179.9f, 179.9f}},
        {"style 0 distance digits",
         0,
         1280,
         720,
         slot(HudBase::SLOT_DISTANCE_DIGITS),
         {37.1f, 568.2f, 124.8f, 50.6f}},
        {"style 1 speed panel, square",
         1,
         1000,
         1000,
         slot(HudBase::SLOT_SPEED_PANEL),
         {755.9f, 149.3f, 202.0f, 488.3f}},
        {"style 2 dial", 2, 1280, 720, slot(HudBase::SLOT_EXTRA), {1025.4f, 131.5f, 210.8f, 210.8f}},
        {"style 3 banner, landscape",
         3,
         1280,
         720,
         slot(HudBase::SLOT_DISTANCE_PANEL),
         {37.2f, 617.1f, 1205.6f, 67.4f}},
        {"style 3 digits, landscape",
         3,
         1280,
         720,
         slot(HudBase::SLOT_DISTANCE_DIGITS),
         {508.5f, 620.5f, 158.5f, 64.1f}},
        {"style 3 banner, square",
         3,
         1000,
         1000,
         slot(HudBase::SLOT_DISTANCE_PANEL),
         {29.3f, 910.4f, 941.5f, 52.7f}},
        {"style 3 digits, square",
         3,
         1000,
         1000,
         slot(HudBase::SLOT_DISTANCE_DIGITS),
         {394.6f, 912.2f, 130.0f, 52.7f}},
        {"style 3 banner, portrait",
         3,
         720,
         1280,
         slot(HudBase::SLOT_DISTANCE_PANEL),
         {0.3f, 1185.6f, 719.4f, 63.0f}},
        {"style 3 digits, portrait",
         3,
         720,
         1280,
         slot(HudBase::SLOT_DISTANCE_DIGITS),
         {287.3f, 1202.1f, 88.4f, 36.0f}},
        {"style 3 trajectory texture",
         3,
         1280,
         720,
         slot(HudBase::SLOT_TRAJECTORY),
         {48.9f, 118.0f, 193.9f, 193.9f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<HudBase> hud(gf::createHud(row.style));
        ASSERT_TRUE(hud);
        // Must come before the matrix is read, since placement depends on the view: style 0's
        // trajectory frame sits at x = 1037.2 in landscape and at 36.0 in portrait.
        hud->setViewport(0, 0, float(row.width), float(row.height));
        const Place got = placeOf(row.image(*hud), float(row.width), float(row.height));
        EXPECT_NEAR(got.x, row.want.x, 0.1);
        EXPECT_NEAR(got.y, row.want.y, 0.1);
        EXPECT_NEAR(got.w, row.want.w, 0.1);
        EXPECT_NEAR(got.h, row.want.h, 0.1);
    }
}

TEST_F(HudTest, ScaleAndStyleThreeSizes) {
    std::unique_ptr<HudBase> hud(gf::createHud(3));
    struct Row {
        int width, height;
        float scale;
        int bannerId, bannerW, bannerH, digitsW, digitsH;
    };
    // The scale is the view height over 854, times 2 in landscape, 1.5 on a square and 1 in
    // portrait. Draw sizes are units before that scale: 715 * 1.686 = 1205.6 pixels, the banner
    // width PlacementTable expects.
    const Row rows[] = {
        {1280, 720, 720.0f / 854 * 2, 18, 715, 40, 94, 38},
        {1000, 1000, 1000.0f / 854 * 1.5f, 18, 536, 30, 74, 30},
        {720, 1280, 1280.0f / 854, 17, 480, 42, 59, 24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.width);
        // The same HUD passes through the three views, so sizes have to be worked out afresh from
        // the new view and not from the previous result.
        hud->setViewport(0, 0, float(row.width), float(row.height));
        EXPECT_NEAR(hud->scale(), row.scale, 1e-5);
        const HudImage& banner = hud->mImages[HudBase::SLOT_DISTANCE_PANEL];
        EXPECT_EQ(banner.id, row.bannerId);
        EXPECT_EQ(banner.drawWidth, row.bannerW);
        EXPECT_EQ(banner.drawHeight, row.bannerH);
        EXPECT_EQ(hud->mImages[HudBase::SLOT_DISTANCE_DIGITS].drawWidth, row.digitsW);
        EXPECT_EQ(hud->mImages[HudBase::SLOT_DISTANCE_DIGITS].drawHeight, row.digitsH);
    }
    // Still the portrait view of the last row, 1280 / 854, so reordering the rows breaks this
    // check.
    EXPECT_NEAR(hud->scale(), 1.4988, 1e-4);
    hud->setViewport(0, 0, 1280, 720);
    EXPECT_NEAR(hud->scale(), 1.686, 1e-3);
}

TEST_F(HudTest, StylesLoadTheirImages) {
    struct Row {
        int style;
        int slots[7];  // image id per slot, 0 for none
        int w0, h0;    // slot 0's decoded size
    };
    const Row rows[] = {
        {0, {2, 3, 5, 0, 1, 1, 0}, 114, 68},
        {1, {6, 8, 11, 0, 1, 1, 0}, 170, 90},
        {2, {12, 14, 16, 0, 1, 1, 15}, 106, 66},
        {3, {17, 19, 20, 0, 1, 1, 0}, 480, 42},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.style);
        std::unique_ptr<HudBase> hud(gf::createHud(row.style));
        ASSERT_TRUE(hud);
        EXPECT_EQ(hud->mStyle, row.style);
        // No setViewport has run, so ids, textures and default draw sizes must be in place once
        // createHud returns. An id of 0 has to go with texture 0, as in slot 3 of the four styles.
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(hud->mImages[i].id, row.slots[i]) << "slot " << i;
            EXPECT_EQ(hud->mImages[i].texture != 0, row.slots[i] != 0) << "slot " << i;
        }
        EXPECT_EQ(hud->mImages[0].width, row.w0);
        EXPECT_EQ(hud->mImages[0].height, row.h0);
        EXPECT_EQ(hud->mImages[HudBase::SLOT_DISTANCE_DIGITS].width, 171);
        EXPECT_EQ(hud->mImages[HudBase::SLOT_DISTANCE_DIGITS].drawWidth, 74);
        EXPECT_EQ(hud->mImages[HudBase::SLOT_SPEED_DIGITS].drawWidth, 51);
    }
    // The nearest values outside 0 to 3. The factory answers them with null, so a caller with an
    // unchecked style must test the result.
    EXPECT_EQ(gf::createHud(4), nullptr);
    EXPECT_EQ(gf::createHud(-1), nullptr);
    HudImage missing;
    // An unknown id is still recorded, while the texture stays 0: the texture, not the id, tells
    // whether an image was loaded.
    missing.load(99);
    EXPECT_EQ(missing.id, 99);
    EXPECT_EQ(missing.texture, 0u);
}

// A solid texture of one colour (alpha 0 makes an element invisible).
GLuint solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> p(size_t(width) * height * 4);
    for (size_t i = 0; i < p.size(); i += 4) {
        p[i] = r;
        p[i + 1] = g;
        p[i + 2] = b;
        p[i + 3] = a;
    }
    return orvex::test::makeTexture(width, height, p);
}

void replaceTexture(HudImage& image, GLuint texture) {
    // Runs before the assignment, which overwrites the image's texture name. The tests call this
    // helper after setViewport and still count on the image's placement.
    image.release();
    image.texture = texture;
}

TEST_F(HudTest, SpeedBarGrowsBy15PercentPer8Kmh) {
    const int W = 1280, H = 720;
    FboBuffer target{GL_RGBA};
    std::unique_ptr<HudBase> hud(gf::createHud(0));
    auto& type0 = static_cast<gf::HudType0&>(*hud);
    hud->setViewport(0, 0, W, H);
    // Panel and digits become transparent, so the red pixels counted below can come from the bar
    // alone.
    replaceTexture(hud->mImages[HudBase::SLOT_SPEED_PANEL], solid(4, 4, 0, 0, 0, 0));
    replaceTexture(hud->mImages[HudBase::SLOT_SPEED_DIGITS], solid(4, 4, 0, 0, 0, 0));
    replaceTexture(type0.mSpeedBar, solid(4, 4, 255, 0, 0, 255));
    struct Row {
        float kmh, share;
    };
    // A step is gained per full 8 km/h and the bar stops at full width: 17 gives 2 steps or 0.30,
    // 55 gives 6 or 0.90, and 56 gives 7, whose 1.05 is capped to 1.
    const Row rows[] = {{0, 0}, {7, 0}, {8, 0.15f}, {17, 0.30f}, {55, 0.90f}, {56, 1}, {90, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kmh);
        orvex::test::beginPass(target, W, H);
        hud->drawCommon(false, true, false, 0, 0, row.kmh, 0);
        // Row 140 crosses the bar, which spans y = 118.0 to 163.5 in this view.
        const auto pixels = orvex::test::readPixels(0, 140, W, 1);
        int red = 0;
        for (int x = 0; x < W; ++x) red += orvex::test::pixelAt(pixels, W, x, 0).r > 128 ? 1 : 0;
        // The full bar is 197.3 pixels wide, so one step is about 29.6; a tolerance of 1.5 absorbs
        // partly covered edge pixels without hiding a missing step.
        EXPECT_NEAR(red, row.share * 197.3f, 1.5);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The digits a draw shows, read left to right along a row from an atlas whose ten cells carry
// the colours (25 d, 255 - 25 d, 128), each cell behind a black column so that equal digits in a
// row stay apart.
std::string digitsAlong(const std::vector<uint8_t>& row, int width) {
    std::string out;
    int last = -2, run = 0;
    bool gap = false;  // an empty stretch since the last digit: the decimal point
    // Runs one position past the row: there digit stays -1, which closes a digit run that reaches
    // the right edge.
    for (int x = 0; x <= width; ++x) {
        int digit = -1;  // -1 nothing drawn, -2 something else
        if (x < width) {
            const auto p = orvex::test::pixelAt(row, width, x, 0);
            if (p.a > 0) digit = -2;
            if (p.a > 200 && std::abs(p.b - 128) < 4 && std::abs(p.r + p.g - 255) < 4) {
                // Accepts red a little off a multiple of 25: 77 leaves 2 and reads as 3, 74 leaves
                // 24 and also reads as 3. Values in between stay -2.
                if (p.r % 25 < 3) digit = p.r / 25;
                if (p.r % 25 > 22) digit = p.r / 25 + 1;
            }
        }
        if (digit == last) {
            ++run;
            continue;
        }
        // Runs shorter than 4 pixels are dropped as blended edges. The test on out keeps the empty
        // margin left of the first digit from producing a leading point.
        if (last >= 0 && run >= 4) {
            if (gap && !out.empty()) out += '.';
            out += char('0' + last);
            gap = false;
        }
        if (last == -1 && run >= 4) gap = true;
        last = digit;
        run = 1;
    }
    return out;
}

TEST_F(HudTest, DistanceDigitsShowKilometresWithTwoDecimals) {
    const int W = 1280, H = 720;
    std::vector<uint8_t> atlas(170 * 30 * 4);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 170; ++x) {
            // Cells are 17 texels wide: x = 52 gives digit 3, red 75 and green 180, while x = 51
            // is that cell's black first column.
            const int d = x / 17;
            const bool edge = x % 17 == 0;
            uint8_t* p = &atlas[size_t(y * 170 + x) * 4];
            p[0] = edge ? 0 : uint8_t(25 * d);
            p[1] = edge ? 0 : uint8_t(255 - 25 * d);
            p[2] = edge ? 0 : 128;
            // The black columns are opaque too, so digitsAlong reads them as -2 and not as the
            // empty stretch that stands for the decimal point.
            p[3] = 255;
        }
    }
    std::unique_ptr<HudBase> hud(gf::createHud(0));
    hud->setViewport(0, 0, W, H);
    replaceTexture(hud->mImages[HudBase::SLOT_DISTANCE_PANEL], solid(4, 4, 0, 0, 0, 0));
    replaceTexture(hud->mImages[HudBase::SLOT_DISTANCE_DIGITS], orvex::test::makeTexture(170, 30, atlas));
    FboBuffer target{GL_RGBA};
    struct Row {
        float km;
        const char* shown;
    };
    // Four digits are shown, padded with zeros: 123.45 loses its hundreds and 0.5 becomes 00.50.
    // Further decimals are cut, so 12.345 ends in 34.
    const Row rows[] = {{12.345f, "12.34"}, {123.45f, "23.45"}, {0.5f, "00.50"}, {7.0f, "07.00"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.km);
        orvex::test::beginPass(target, W, H);
        hud->drawCommon(true, false, false, row.km, 0, 0, 0);
        // Through the middle of the digit row (568 to 619).
        const auto pixels = orvex::test::readPixels(0, 593, W, 1);
        EXPECT_EQ(digitsAlong(pixels, W), row.shown);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    int digits[4];
    // The fraction is cut, not rounded: 42.9 shows as 42.
    gf::hudSpeedDigits(42.9f, digits);
    EXPECT_EQ(digits[0], 42);
    EXPECT_EQ(digits[2], 4);  // no point
}

TEST_F(HudTest, EveryStyleDrawsEveryElement) {
    FboBuffer target{GL_RGBA};
    for (int style = 0; style < 4; ++style) {
        SCOPED_TRACE(style);
        std::unique_ptr<HudBase> hud(gf::createHud(style));
        hud->setViewport(0, 0, 640, 360);
        orvex::test::beginPass(target, 640, 360);
        hud->drawCommon(true, true, true, 3.21f, 10, 30, 0);
        const auto pixels = orvex::test::readPixels(0, 0, 640, 360);
        int drawn = 0;
        for (size_t i = 3; i < pixels.size(); i += 4) drawn += pixels[i] > 0 ? 1 : 0;
        // The floor is 2 percent of the view, 4608 of 230400 pixels with some alpha.
        EXPECT_GT(drawn, 640 * 360 / 50);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace
