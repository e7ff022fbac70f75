// Colour labels' rims, the blur layer's capture, freezing and refresh against a CPU evaluation of
// its 10 x 10 filter, and image labels' sizes, rotation and play/pause images, drawn in the
// surfaceless GL context into an off-screen target.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "assets/ResourceRegistry.h"
#include "base/DeviceInfo.h"
#include "base/UserEvent.h"
#include "gl/FboBuffer.h"
#include "render/UIPrograme.h"
#include "tests/support/GlTestContext.h"
#include "ui/BlurLabelBlockEvent.h"
#include "ui/ColorLabel.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutBase.h"
#include "ui/LayoutManager.h"
#include "ui/TextureCache.h"
#include "ui/UIRoot.h"

namespace {

using Editor::ColorLabel;
using Editor::LayoutBase;
using Editor::UIBase;
using Editor::UIRect;
namespace LM = Editor::LayoutManager;

// The target is wider than it is high, so a mix-up of width and height shows in the read-back
// pixels and in the buffer sizes.
constexpr int kW = 160;
constexpr int kH = 120;

struct Rgb {
    int r, g, b;
};

// mGl is the first member, so it is destroyed after the program, the target and the widgets, which
// were made in its context. The device pointer, UI_SCALE and the frame time are globals; they are
// put back in TearDown so that one test's values do not reach the next.
class LayersGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVEX_REQUIRE_GL(mGl);
        mSavedDevice = gDeviceInfo;
        gDeviceInfo = &mDevice;
        UI_SCALE = 1;
        mCtx = std::make_unique<Editor::UIPrograme>();
        mTarget = std::make_unique<FboBuffer>(GL_RGBA);
        mTarget->begin(kW, kH);
        glViewport(0, 0, kW, kH);
        setSize(kW, kH);
    }
    void TearDown() override {
        // The widgets go first, then the target and the program they were drawn with, then the
        // cached textures. All of this happens while mGl is still alive as a member.
        mRoot.reset();
        mTarget.reset();
        mCtx.reset();
        TextureCache::eraseTree();
        gDeviceInfo = mSavedDevice;
        UI_SCALE = 1;
        gFrameTimeUs = 0;
    }
    // Changes the projection and the root's rectangle together, since a layer's pixel size follows
    // from both. The off-screen target is left at kW x kH. The rectangles are given as left,
    // right, bottom, top: anchors as fractions first, then offsets in pixels.
    void setSize(int w, int h) {
        gUIProjection.setOrtho(0, float(w), 0, float(h), -100, 100);
        mRoot->setRect(UIRect(0, 0, 0, 0), UIRect(0, float(w), 0, float(h)));
    }
    // Draws the tree into the target and reads it back (rows bottom first).
    std::vector<uint8_t> frame() {
        // readBuffer leaves another framebuffer bound, so the target and its viewport are set
        // again for each frame.
        glBindFramebuffer(GL_FRAMEBUFFER, mTarget->mFramebuffer);
        glViewport(0, 0, kW, kH);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        mRoot->draw(*mCtx);
        return orvex::test::readPixels(0, 0, kW, kH);
    }
    // w is the row length of the picture in pixels, and y counts from the bottom. For w = 160, the
    // pixel (80, 60) starts at byte (60 * 160 + 80) * 4 = 38720. Nothing checks the range, so x
    // and y must lie inside the picture.
    static Rgb at(const std::vector<uint8_t>& px, int w, int x, int y) {
        const uint8_t* p = &px[(size_t(y) * w + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // Takes the size from the buffer itself, because the blur layer's buffers follow the window
    // size and not the target. The buffer stays bound afterwards.
    static std::vector<uint8_t> readBuffer(const FboBuffer& b) {
        glBindFramebuffer(GL_FRAMEBUFFER, b.mFramebuffer);
        return orvex::test::readPixels(0, 0, b.mWidth, b.mHeight);
    }

    orvex::test::GlContext mGl;
    DeviceInfo mDevice;
    DeviceInfo* mSavedDevice = nullptr;
    std::unique_ptr<Editor::UIPrograme> mCtx;
    std::unique_ptr<FboBuffer> mTarget;
    std::unique_ptr<UIBase> mRoot = std::make_unique<UIBase>();
};

// The width of the lit run that starts at the label's left edge on row y.
int rimWidth(const std::vector<uint8_t>& px, int x0, int x1, int y) {
    // Counts pixels whose red is above 127, from x0 up to but not including x1. A filled label
    // therefore gives the whole x1 - x0, here 130 - 30 = 100. The row length is fixed at kW, so
    // only a picture from frame() fits.
    int n = 0;
    for (int x = x0; x < x1 && px[(size_t(y) * kW + x) * 4] > 127; ++x) ++n;
    return n;
}

// The rim is outLine x UI_SCALE / 2 pixels: 10 at scale 1 gives 5, and 10 at scale 2 gives 10,
// each with one pixel of tolerance. An outLine of 0 means a filled label, so the lit run is its
// full width.
TEST_F(LayersGlTest, OutLineLeavesARimOfHalfItsWidth) {
    struct Case {
        float scale;
        int outLine;
        int rimMin, rimMax;  // pixels
    } cases[] = {{1, 10, 4, 6}, {2, 10, 9, 11}, {1, 0, 100, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " x " + std::to_string(c.outLine));
        UI_SCALE = c.scale;
        // The record lives for one case only and takes its label with it, so the next frame does
        // not show the previous label.
        LayoutBase layout;
        // Position and size are divided by the scale, so the label covers x 30 to 130 and y 10 to
        // 110 in both scales (15 x 2 = 30, 50 x 2 = 100). Only the rim is left to change with
        // UI_SCALE.
        const std::string text = R"({"ui000":{"type":"ColorLabel","relative":"left_bottom","posX":)" +
                                 std::to_string(30 / c.scale) + R"(,"posY":)" + std::to_string(10 / c.scale) +
                                 R"(,"width":)" + std::to_string(100 / c.scale) + R"(,"height":)" +
                                 std::to_string(100 / c.scale) + R"(,"outLine":)" +
                                 std::to_string(c.outLine) + "}}";
        LM::createLayoutCanonical(layout, mRoot.get(), text.c_str());
        const std::vector<uint8_t> px = frame();
        // Row 60 is halfway up the label, far from its top and bottom rims, so the run measures
        // the left rim alone.
        const int rim = rimWidth(px, 30, 130, 60);
        EXPECT_GE(rim, c.rimMin);
        EXPECT_LE(rim, c.rimMax);
        const bool filled = c.outLine == 0;
        EXPECT_EQ(at(px, kW, 80, 60).r > 127, filled);  // the middle
        EXPECT_EQ(at(px, kW, 20, 60).r, 0);             // outside
    }
}

// The blur shader's kernel: 10 x 10 taps at offsets -5..4, weights of a Gaussian with sigma 2.5
// plus 1; horizontal wrap repeats, vertical clamps (the capture texture's wrap modes).
std::vector<Rgb> cpuBlur(const std::vector<uint8_t>& px, int w, int h) {
    const double pi = std::atan(1.0) * 4.0, sigma = 2.5;
    std::vector<Rgb> out(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double sum[3] = {0, 0, 0}, total = 0;
            for (int dx = -5; dx < 5; ++dx) {
                for (int dy = -5; dy < 5; ++dy) {
                    // The added 1 outweighs the Gaussian, which is at most 1 / (2 * pi * 6.25) =
                    // 0.0255 in the centre. The weights lie between about 1.0005 and 1.0255, so
                    // the filter is close to a plain average of 100 pixels.
                    const double weight = 1.0 / (2 * pi * sigma * sigma) *
                                              std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma)) +
                                          1;
                    // The remainder keeps the sign of a negative number in C++, hence the second
                    // step: x = 0 and dx = -5 give -5, then 155 for a width of 160.
                    const int sx = ((x + dx) % w + w) % w;
                    const int sy = std::clamp(y + dy, 0, h - 1);
                    const uint8_t* p = &px[(size_t(sy) * w + sx) * 4];
                    for (int i = 0; i < 3; ++i) sum[i] += p[i] * weight;
                    // Dividing by the sum of the weights keeps an even area at its own colour;
                    // without it the result would be about 100 times too bright.
                    total += weight;
                }
            }
            out[size_t(y) * w + x] = {int(std::lround(sum[0] / total)), int(std::lround(sum[1] / total)),
                                      int(std::lround(sum[2] / total))};
        }
    }
    return out;
}

// Returns the largest difference of any colour channel over the whole picture and leaves alpha
// out. px must hold at least as many pixels as expected. The callers allow 2 steps, which covers
// the rounding of the shader's result to 8 bits.
int maxDifference(const std::vector<uint8_t>& px, const std::vector<Rgb>& expected) {
    int worst = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        worst = std::max({worst, std::abs(px[i * 4] - expected[i].r), std::abs(px[i * 4 + 1] - expected[i].g),
                          std::abs(px[i * 4 + 2] - expected[i].b)});
    }
    return worst;
}

TEST_F(LayersGlTest, BlurCapturesOnceStaysFrozenAndRecaptures) {
    // The picture behind: red and blue halves with a white square; then the layer on top.
    ColorLabel left(mRoot.get(), UIRect(0, 0.5f, 0, 1), UIRect(), {1, 0, 0, 1});
    ColorLabel right(mRoot.get(), UIRect(0.5f, 1, 0, 1), UIRect(), {0, 0, 1, 1});
    // Anchored to the middle with 20 pixels to each side, the square covers x 60 to 100 and y 40
    // to 80, across the border of the two halves.
    ColorLabel square(mRoot.get(), UIRect(0.5f, 0.5f, 0.5f, 0.5f), UIRect(-20, 20, -20, 20), {1, 1, 1, 1});
    Editor::BlurLabelBlockEvent blur(mRoot.get());

    ::testing::internal::CaptureStdout();
    // The first frame has to capture without being asked. The whole log is compared, so a second
    // refresh in the same frame would fail too.
    const std::vector<uint8_t> first = frame();
    std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "BlurLabelBlockEvent refresh\n");
    EXPECT_TRUE(blur.mVisible);
    ASSERT_EQ(blur.mCaptureBuffer.mWidth, kW);
    ASSERT_EQ(blur.mCaptureBuffer.mHeight, kH);
    const std::vector<uint8_t> capture = readBuffer(blur.mCaptureBuffer);
    // One point for each part of the picture: x = 10 is in the red half, x = 150 in the blue half,
    // and (80, 60) is inside the square. Green tells the square from both halves.
    EXPECT_EQ(at(capture, kW, 10, 10).r, 255);  // the picture without the layer
    EXPECT_EQ(at(capture, kW, 150, 10).b, 255);
    EXPECT_EQ(at(capture, kW, 80, 60).g, 255);
    // The expected blur is computed from the picture the layer really captured, so an error in the
    // capture and an error in the filter show up in different checks.
    EXPECT_LE(maxDifference(readBuffer(blur.mBlurBuffer), cpuBlur(capture, kW, kH)), 2);
    EXPECT_LE(maxDifference(first, cpuBlur(capture, kW, kH)), 2);  // shown over the whole window

    // The content behind changes: the layer still shows the old picture, without a refresh.
    square.color = {0, 1, 0, 1};
    left.color = {0, 0, 0, 1};
    ::testing::internal::CaptureStdout();
    const std::vector<uint8_t> frozen = frame();
    log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "");
    // Exact equality is right here: the same stored blur is drawn again, so not even a rounding
    // step may differ.
    EXPECT_EQ(frozen, first);

    // Hiding and showing does not refresh; the flag does.
    blur.setVisible(false);
    // This frame draws the tree with the layer hidden; its pixels are of no interest. It gives the
    // layer a chance to lose its picture before it is shown again.
    frame();
    blur.setVisible(true);
    EXPECT_EQ(frame(), first);
    blur.mNeedsRefresh = true;
    ::testing::internal::CaptureStdout();
    const std::vector<uint8_t> refreshed = frame();
    log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "BlurLabelBlockEvent refresh\n");
    EXPECT_FALSE(blur.mNeedsRefresh);
    const std::vector<uint8_t> capture2 = readBuffer(blur.mCaptureBuffer);
    // The square was white in the first capture and is green now, so red tells a new capture from
    // the old one while green is 255 in both.
    EXPECT_EQ(at(capture2, kW, 80, 60).g, 255);
    EXPECT_EQ(at(capture2, kW, 80, 60).r, 0);
    EXPECT_LE(maxDifference(refreshed, cpuBlur(capture2, kW, kH)), 2);

    // A new window size captures again at that size.
    setSize(120, 100);
    ::testing::internal::CaptureStdout();
    frame();
    log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "BlurLabelBlockEvent refresh\n");
    EXPECT_EQ(blur.mBlurBuffer.mWidth, 120);
    EXPECT_EQ(blur.mBlurBuffer.mHeight, 100);
    // The widgets are locals, while the root lives until TearDown, so they are taken out of its
    // tree before they go. The casts give the list a single element type.
    for (UIBase* w : {static_cast<UIBase*>(&left), static_cast<UIBase*>(&right),
                      static_cast<UIBase*>(&square), static_cast<UIBase*>(&blur)})
        w->setParent(nullptr);
}

TEST_F(LayersGlTest, ImageLabelSizesAndRotation) {
    UI_SCALE = 1.5f;
    const unsigned id = gTextureNames.at("messagebox_button_2");
    Editor::ImageLabel image(mRoot.get(), UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0, id, 0);
    ASSERT_NE(image.texture, nullptr);
    Editor::ImageBase::TextureInfo* cached = TextureCache::getTexture(id, 0);
    // The label must hold the cache's own entry and not a second copy, hence the comparison of
    // pointers.
    EXPECT_EQ(image.texture, cached);
    EXPECT_EQ(image.getWidth(), int(cached->width));
    EXPECT_EQ(image.getHeight(), int(cached->height));
    EXPECT_EQ(image.className(), "ImageLabel[" + std::to_string(id) + "]");
    // An explicit size is in points: 40 x 1.5 = 60 pixels. The texture's own size, checked above,
    // is not multiplied by UI_SCALE again.
    image.mWidth = 40;
    EXPECT_EQ(image.getWidth(), 60);
    image.mWidth = -1;

    // 360 degrees a second whatever the frame rate: a quarter turn after 0.25 s of frames.
    image.rotateSpeed = 360;
    // Both frame times divide 250000 us without a remainder, giving 25 frames and 10 frames. Each
    // adds up to 0.25 s x 360 = 90 degrees.
    for (int frameUs : {10000, 25000}) {
        SCOPED_TRACE(frameUs);
        image.updateLayout();
        const Matrix4 base = image.mMvp;
        // The expected matrix turns about (0.5, 0.5), the middle of a quad with corners at 0 and
        // 1, before the label's own matrix places it. A positive speed turns by a negative angle
        // about z, hence -90.
        Matrix4 turn, about, expected, tmp;
        about.translate(0.5f, 0.5f, 0);
        turn.setRotate(-90, 0, 0, 1);
        about.multiply(tmp, turn);
        tmp.translate(-0.5f, -0.5f, 0);
        base.multiply(expected, tmp);
        gFrameTimeUs = frameUs;
        for (int t = 0; t < 250000; t += frameUs) image.draw(*mCtx);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(image.mMvp[i], expected[i], 1e-4) << i;
        image.updateLayout();  // a re-layout starts again from 0
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(image.mMvp[i], base[i]);
    }
    image.setParent(nullptr);
}

TEST_F(LayersGlTest, RoundedCornersDrawTheImageUntinted) {
    const unsigned id = gTextureNames.at("export_setting_export_button");
    struct Case {
        const char* name;
        float radius;
        bool tinted;
    } cases[] = {{"square corners: tinted", 0, true},
                 {"rounded: the colour is ignored", 0.5f, false},
                 {"the smallest radius above the float epsilon", 1.2e-7f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor::ImageLabel image(mRoot.get(), UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0, id, 0);
        ASSERT_NE(image.texture, nullptr);
        // The cases are about the plain image path, so a nine-patch texture ends the test here.
        ASSERT_FALSE(image.texture->ninePatch);
        image.color = {1, 0, 0, 1};
        image.mRadius = {c.radius, c.radius, c.radius, c.radius};
        const std::vector<uint8_t> px = frame();
        const Rgb centre = at(px, kW, kW / 2, kH / 2);
        EXPECT_GT(centre.r, 40);  // the button's own blue is (61, 165, 255)
        // Multiplied by the tint (1, 0, 0), the button's blue of 255 becomes 0 while its red stays
        // 61. Blue therefore tells the two ways of drawing apart, and the red check above proves
        // that something was drawn at all.
        EXPECT_EQ(centre.b < 20, c.tinted) << centre.r << " " << centre.g << " " << centre.b;
        image.setParent(nullptr);
    }
}

int64_t gTicks = 0;
// The tests move this clock by hand. One unit is 100 ns, so 10000 units are a millisecond.
int64_t fakeTicks() {
    return gTicks;
}

TEST_F(LayersGlTest, PlayPauseIndicator) {
    Editor::setClocksForTest(nullptr, fakeTicks);
    gTicks = 1000000000;
    const unsigned play = gTextureNames.at("menu_play_button");
    const unsigned stop = gTextureNames.at("menu_stop_button");
    EXPECT_EQ(play, 162u);
    EXPECT_EQ(stop, 172u);
    Editor::ImageLabelPlayPause indicator(mRoot.get());
    EXPECT_EQ(indicator.textureId, play);
    SDL_Event changed{};
    changed.type = ON_PLAY_STATE_CHANGED;

    // Static, so that the lambda can read it without a capture.
    static bool playing = false;
    Editor::ImageLabelPlayPause::sPlayingQuery = [] { return playing; };
    playing = true;
    indicator.onSDLMessage(changed);
    indicator.draw(*mCtx);
    EXPECT_EQ(indicator.textureId, stop);
    // 399 ms after the message the indicator is still shown; one more millisecond reaches the
    // limit of 400 ms, and it is hidden in that very draw.
    gTicks += 399 * 10000;
    indicator.draw(*mCtx);
    EXPECT_TRUE(indicator.mVisible);
    gTicks += 10000;
    indicator.draw(*mCtx);
    EXPECT_FALSE(indicator.mVisible);  // 400 ms after the change

    playing = false;
    gPlayerMode = true;
    indicator.onSDLMessage(changed);
    EXPECT_TRUE(indicator.mVisible);
    // One hour in clock units is 36000000000, which does not fit into 32 bits, so the product has
    // to start as a long long.
    gTicks += 3600LL * 1000 * 10000;
    indicator.draw(*mCtx);
    EXPECT_TRUE(indicator.mVisible);  // stays in the player mode
    EXPECT_EQ(indicator.textureId, play);
    // TearDown does not reset the player mode, the playing query or the clock, so the test does it
    // itself.
    gPlayerMode = false;
    Editor::ImageLabelPlayPause::sPlayingQuery = nullptr;
    Editor::setClocksForTest(nullptr, nullptr);
    indicator.setParent(nullptr);
}

}  // namespace
