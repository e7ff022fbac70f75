// The pano view with the real key-frame manager: view key frames followed when the time moves,
// free look while it does not, the reset without view key frames, a NaN view refused; the colour
// pass only with a colour key frame covering 0; the pointer slots; the trajectory line's vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "render/UIPrograme.h"
#include "tests/render/RenderTestUtil.h"
#include "tests/views/PanoViewTestSupport.h"
#include "ui/ColorLabel.h"
#include "ui/ImageLabel.h"
#include "ui/TextLabel.h"
#include "ui/UIRoot.h"
#include "views/DrawableHud.h"
#include "views/PanoView.h"

using namespace panoview_test;
using Editor::PanoView;

namespace {

// The steady clock stands still at 10 s unless a test moves it, so that the interaction windows
// (200 ms, 1 s) do not depend on how busy the machine is.
int64_t gNowNs = 10000000000LL;
// Installed as the steady clock by SetUp. gNowNs is not put back between tests, so a test that
// moves it on leaves the later time to those after it; tests should rely on time differences, not
// on the starting 10 s.
int64_t fakeSteadyNs() {
    return gNowNs;
}

// The key-frame manager, the playback time and the clock are globals that the views read, so the
// fixture sets them before each test, and TearDown empties the manager and removes the clock
// again. A test that loops over cases has to reset what a case changes itself, because SetUp runs
// once per test and not once per row.
class PanoViewTest : public orvex::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // A skip in the base SetUp ends only that function, so it has to be asked for here before
        // the programs are made. GoogleTest still runs TearDown after a skip, which is why that
        // has to cope with a null ctx.
        if (IsSkipped()) return;
        Editor::setClocksForTest(fakeSteadyNs, nullptr);
        gKeyFrameManager.clear();
        // With no tolerance a make point covers no playback time around it. A test that needs one
        // to count for a drag raises the value itself.
        gKeyFrameManager.mSnapTolerance = 0;
        // View key frames count only inside the kept media.
        gKeyFrameManager.mDuration = 10000000;
        currentPlayTime = 0;
        ctx = std::make_unique<Editor::UIPrograme>();
        // A grey 2:1 panorama: drawn on the sphere.
        std::vector<uint8_t> grey(64 * 32 * 4, 100);
        // Every fourth byte, from index 3 on, is alpha. It is made opaque, so the picture is plain
        // grey 100 and the colour tests can add to a known value.
        for (size_t i = 3; i < grey.size(); i += 4) grey[i] = 255;
        fillSource(source, 64, 32, grey);
    }
    void TearDown() override {
        Editor::setClocksForTest(nullptr, nullptr);
        gKeyFrameManager.clear();
        ctx.reset();
        GlTest::TearDown();
    }
    // Draws the view once at the playback time, into a 32 x 32 target.
    void drawAt(PanoView& view, int64_t timeUs) {
        // drawSelf takes no time, so the playback time reaches the view through this global and
        // has to be set before the draw. The view compares it with the time of its previous draw:
        // the same value twice means that nothing moved.
        currentPlayTime = timeUs;
        view.mRect = Editor::UIRect(0, 32, 0, 32);
        orvex::test::beginPass(target, 32, 32);
        view.drawSelf(*ctx);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    std::unique_ptr<Editor::UIPrograme> ctx;
    FboBuffer source{GL_RGBA};
    FboBuffer target{GL_RGBA};
};

// One view goes through paused, dragged, sought, playing and dragged while playing, and each step
// starts from the camera the last one left, so the order of the steps matters. The arguments of
// addView are the window, the time in microseconds, yaw, pitch, roll and zoom.
TEST_F(PanoViewTest, FollowsMakePointsWhenTheTimeMovesAndLetsAPausedUserLook) {
    addView(0, 0, 100, 10, 0, 100);
    addView(0, 2000000, 200, -20, 0, 50);
    FakeHost host;
    host.frame = &source;
    PanoView view(nullptr, 0, &host);

    drawAt(view, 2000000);  // paused player: the camera jumps to the key frame
    EXPECT_FLOAT_EQ(view.mCamera.mYaw, 200);
    EXPECT_FLOAT_EQ(view.mCamera.mPitch, -20);
    EXPECT_FLOAT_EQ(view.mCamera.mZoom, 50);

    // The user turns the paused view; the same time again does not pull it back.
    view.onDown(0, 0);
    // The drag changes the camera only, not the key frame, so the stored yaw of 200 is still there
    // for the later seek to return to.
    view.onMove(30, 0);
    view.onUp();
    const float turned = view.mCamera.mYaw;
    EXPECT_GT(turned, 200);
    // Drawn twice, because the first draw at an unchanged time could leave a state behind that
    // makes the second one pull the view back.
    drawAt(view, 2000000);
    drawAt(view, 2000000);
    EXPECT_FLOAT_EQ(view.mCamera.mYaw, turned);

    // A seek pulls it back at once while paused.
    drawAt(view, 2100000);
    // 2.1 s lies behind the last key frame at 2 s, whose view goes on applying, so the expected
    // yaw is 200 again and no mixture.
    EXPECT_FLOAT_EQ(view.mCamera.mYaw, 200);

    // Playing: eased toward the key frames, not jumped, the zoom as well.
    host.playing = true;
    // An interaction time of 0 lies at least 10 s back on the test's clock. Without this the drag
    // above, made at the same standing clock time, would still win over the key frames.
    view.mLastInteraction = 0;
    drawAt(view, 0);
    const float eased = view.mCamera.mYaw;
    EXPECT_FLOAT_EQ(view.mCamera.mTargetYaw, 100);
    // One draw covers the fraction mEasing of the way from 200 to 100, while the target takes the
    // key frame's value at once. That is why the target and the current yaw are checked apart from
    // each other.
    EXPECT_NEAR(eased, 200 + (100 - 200) * view.mCamera.mEasing, 1e-3);
    EXPECT_FLOAT_EQ(view.mCamera.mTargetZoom, 100);

    // Playing right after a drag: the drag wins for a second.
    view.onMove(30, 0);
    const float dragged = view.mCamera.mYaw;
    // onMove is called here without an onDown before it, so the held state that a real press would
    // have set is set by hand.
    view.mCamera.mHolding = true;
    drawAt(view, 1000);
    EXPECT_FLOAT_EQ(view.mCamera.mTargetYaw, dragged);
    gNowNs += 1100000000LL;  // a second later the key frames take over again
    drawAt(view, 2000);
    // At 2000 us of the 2000000 us between the two key frames the yaw has gone a thousandth of the
    // way from 100 to 200, about 100.1 if taken linearly. The tolerance of 0.5 allows for that
    // small step.
    EXPECT_NEAR(view.mCamera.mTargetYaw, 100, 0.5);
}

// The first argument of renderFrame says whether the view key frames are followed. With it true
// and no host, the camera lands on the key frame in a single call, forward and backward in time,
// with no easing to wait for.
TEST_F(PanoViewTest, WithoutAPlayerTheKeyFramesAreFollowedAtOnce) {
    addView(0, 0, 30, 0, 0, 100);
    addView(0, 1000000, 90, 0, 0, 100);
    PanoView view(nullptr, 0);  // a thumbnail: no host
    view.mCamera.setViewport(32, 32);
    view.renderFrame(true, 1000000, &view.mCamera, &source, *ctx);
    EXPECT_FLOAT_EQ(view.mCamera.mYaw, 90);
    view.renderFrame(true, 0, &view.mCamera, &source, *ctx);
    EXPECT_FLOAT_EQ(view.mCamera.mYaw, 30);
    // The current yaw and its target are set together, since a difference between them would let
    // easing move the camera and hide whether the key frames were left alone. Had they been
    // followed, the yaw at 1 s would be 90.
    view.mCamera.mYaw = view.mCamera.mTargetYaw = 5;
    view.renderFrame(false, 1000000, &view.mCamera, &source, *ctx);
    EXPECT_FLOAT_EQ(view.mCamera.mYaw, 5);
}

TEST_F(PanoViewTest, WithoutViewKeyFramesOfItsWindowTheUsersViewStays) {
    addView(0, 0, 30, 40, 5, 20);
    addView(-1, 0, 60, 10, 0, 20);  // all windows: does not count as this window's
    // The user has turned, zoomed and flung window 1, which has no view key frame of its own.
    PanoView other(nullptr, 1);
    other.mCamera.mYaw = other.mCamera.mTargetYaw = 10;
    other.mCamera.mPitch = other.mCamera.mTargetPitch = 20;
    other.mCamera.mZoom = other.mCamera.mTargetZoom = 3;
    other.mCamera.mFlingX = 4;
    // The time goes forward and back again, so the call sees it move in both directions. The view
    // has to stay untouched each time, the fling included, and not only on the first call.
    for (int64_t t : {0, 500000, 0}) {
        other.applyViewKeyFrames(t);
        EXPECT_FLOAT_EQ(other.mCamera.mYaw, 10) << t;
        EXPECT_FLOAT_EQ(other.mCamera.mTargetYaw, 10);
        EXPECT_FLOAT_EQ(other.mCamera.mPitch, 20);
        EXPECT_FLOAT_EQ(other.mCamera.mZoom, 3);
        EXPECT_FLOAT_EQ(other.mCamera.mTargetZoom, 3);
        EXPECT_FLOAT_EQ(other.mCamera.mFlingX, 4);
    }

    // Window 0 follows its key frame, wherever it was turned.
    PanoView first(nullptr, 0);
    // 100 is far from the key frame's 30, so the values below can only come from applying it: yaw
    // 30, pitch 40, roll 5 and zoom 20, in the order of the arguments of addView.
    first.mCamera.mYaw = first.mCamera.mTargetYaw = 100;
    first.applyViewKeyFrames(0);
    EXPECT_FLOAT_EQ(first.mCamera.mYaw, 30);
    EXPECT_FLOAT_EQ(first.mCamera.mPitch, 40);
    EXPECT_FLOAT_EQ(first.mCamera.mRoll, 5);
    EXPECT_FLOAT_EQ(first.mCamera.mZoom, 20);
}

// A NaN that got into the camera would stay there, since easing and adding to it give NaN again.
// The whole key frame is therefore refused, and both the current yaw and the target have to keep
// their 42.
TEST_F(PanoViewTest, ANanViewIsRefusedWithItsLogLine) {
    addView(0, 0, std::numeric_limits<float>::quiet_NaN(), 0, 0, 100);
    PanoView view(nullptr, 0);
    view.mCamera.mYaw = view.mCamera.mTargetYaw = 42;
    testing::internal::CaptureStdout();
    view.applyViewKeyFrames(0);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("mTargetKeyFrame is nan"), std::string::npos) << log;
    EXPECT_FLOAT_EQ(view.mCamera.mYaw, 42);
    EXPECT_FLOAT_EQ(view.mCamera.mTargetYaw, 42);

    // A NaN scale is refused as well.
    KeyFrameBase record;
    // Only the fourth parameter is made NaN here, so a check that looked at the yaw alone would
    // let this record through.
    record.params[3] = std::numeric_limits<float>::quiet_NaN();
    testing::internal::CaptureStdout();
    Editor::applyTargetKeyFrame(&record, true, &view.mCamera);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("mTargetKeyFrame is nan"), std::string::npos);
    EXPECT_FLOAT_EQ(view.mCamera.mYaw, 42);
}

// The colour and the buffer are checked apart, because the neutral key frame gives the same grey
// 100 as no pass at all: only mColorFbo shows that the pass ran.
TEST_F(PanoViewTest, ColourPassOnlyWithAColourKeyFrameCoveringZero) {
    struct Case {
        const char* name;
        // Start of the colour key frame in microseconds. A negative value stands for no key frame
        // at all.
        int64_t t0;
        float brightness;
        bool pass;
        int expected;  // red of the centre pixel
    };
    // Brightness adds 0.3 x brightness / 100 of full scale: 50 gives 100 + 38.
    const Case cases[] = {
        {"no colour key frame", -1, 0, false, 100},
        {"covering 0, brightness 50", 0, 50, true, 138},
        {"covering 0, neutral", 0, 0, true, 100},
        {"starting later than 0", 5000, 50, false, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gKeyFrameManager.clear();
        if (c.t0 >= 0) {
            addKeyFrame(KEYFRAME_COLOR_CORRECTION, 0, c.t0, 10000000, {c.brightness});
        }
        // A new view for each case, so that a colour buffer made in an earlier case cannot be
        // taken for one made in this one.
        PanoView view(nullptr, 0);
        view.mCamera.setViewport(32, 32);
        orvex::test::beginPass(target, 32, 32);
        view.renderFrame(false, 0, &view.mCamera, &source, *ctx);
        EXPECT_EQ(view.mColorFbo != nullptr, c.pass);
        const auto pixels = orvex::test::readPixels(0, 0, 32, 32);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // For brightness 50 the pass adds 0.3 x 50 / 100 = 0.15 of 255, about 38, to the grey 100.
        // The tolerance of 2 leaves room for rounding in the shaders and in the 8-bit buffers.
        EXPECT_NEAR(orvex::test::pixelAt(pixels, 32, 16, 16).r, c.expected, 2);
    }
}

TEST_F(PanoViewTest, AWideSourceIsDrawnFlatInSphereMode) {
    // A 1920 x 1080 source (aspect 1.78): the plane program shows it as it is, not on the sphere.
    constexpr int W = 1920, H = 1080;
    std::vector<uint8_t> rgba(size_t(W) * H * 4);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            uint8_t* p = &rgba[size_t(y * W + x) * 4];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            // Red and green repeat every 256 pixels, so blue changes with the block of 256 the
            // pixel lies in, and a picture shifted by a whole block would still be noticed. Pixel
            // (300, 270) gets red 44, green 14 and blue 40 + 8 = 48.
            p[2] = uint8_t((x >> 8) * 40 + (y >> 8) * 8);
            p[3] = 255;
        }
    }
    FboBuffer wide{GL_RGBA};
    fillSource(wide, W, H, rgba);
    PanoView view(nullptr, 0);
    // The viewport has the size of the source, so each source pixel falls on one output pixel and
    // the bytes can be compared directly, without allowing for filtering.
    view.mCamera.setViewport(W, H);
    orvex::test::beginPass(target, W, H);
    view.renderFrame(false, 0, &view.mCamera, &wide, *ctx);
    const auto pixels = orvex::test::readPixels(0, 0, W, H);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The quad shows texture v = 1 at the top: GL row y of the output is source row y.
    int worst = 0;
    // Keeps the largest difference over all bytes and asserts once, instead of reporting every
    // wrong byte of a picture of two million pixels. Both buffers use the same index, so a flipped
    // picture would fail as well.
    for (size_t i = 0; i < pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(pixels[i]) - int(rgba[i])));
    EXPECT_LE(worst, 1);
}

// A pano view whose wheel reads a keyboard the test holds.
class KeyedPanoView : public PanoView {
public:
    using PanoView::PanoView;
    // Indexed by SDL scancode, like the array SDL itself returns, with 0 for a key that is up. A
    // case presses a key by setting its entry to 1.
    Uint8 keys[SDL_NUM_SCANCODES] = {};

protected:
    // The pointer leads into the view itself and stays valid as long as the view lives. It
    // replaces the real keyboard, so a key held on the test machine cannot change the result.
    const Uint8* keyboardState() override { return keys; }
};

// One row of the pointer test: setup prepares a new view, act calls one slot, then read takes a
// single number from the camera for comparison. setup may be null when the default camera will do.
struct SlotCase {
    const char* name;
    std::function<void(KeyedPanoView&)> setup;
    std::function<bool(KeyedPanoView&)> act;  // returns the slot's result
    bool result;
    // Conditions are read as 1 or 0, so that yes-or-no checks and angles can share the same column
    // and the same comparison.
    std::function<float(const PanoCamera&)> read;
    float expected;
    float tolerance;
};

// Asks the camera for the scale instead of fixing a number. The views in the table keep their
// default viewport as this camera does, so the results agree. It is called while the table is
// initialised, before any test runs, so it must not depend on the fixture.
float degreesPerPixelAtZoom100() {
    PanoCamera c(0.2f);
    c.setProperty(PANO_CAMERA_ZOOM, 100);
    return c.degreesPerPixel();
}

// The zoom rows start at the default zoom of 100. A pinch of 10 takes off 4, which at 200 per
// viewport width means a default width of 500; a pinch of -250 therefore adds 100, and a wheel
// step of 20 pixels takes off 8, leaving 92.
const SlotCase kSlots[] = {
    {"down holds and stops the flings", [](KeyedPanoView& v) { v.mCamera.mFlingX = v.mCamera.mFlingY = 5; },
     [](KeyedPanoView& v) { return v.onDown(1, 1); }, true,
     [](const PanoCamera& c) { return c.mHolding && c.mFlingX == 0 && c.mFlingY == 0 ? 1.0f : 0.0f; }, 1, 0},
    {"down with yaw and pitch disabled does not hold",
     [](KeyedPanoView& v) { v.mCamera.mYawEnabled = v.mCamera.mPitchEnabled = false; },
     [](KeyedPanoView& v) { return v.onDown(1, 1); }, true,
     [](const PanoCamera& c) { return c.mHolding ? 1.f : 0.f; }, 0, 0},
    {"up releases", [](KeyedPanoView& v) { v.mCamera.mHolding = true; },
     [](KeyedPanoView& v) { return v.onUp(); }, true,
     [](const PanoCamera& c) { return c.mHolding ? 1.f : 0.f; }, 0, 0},
    {"cancel releases", [](KeyedPanoView& v) { v.mCamera.mHolding = true; },
     [](KeyedPanoView& v) { return v.onCancel(); }, true,
     [](const PanoCamera& c) { return c.mHolding ? 1.f : 0.f; }, 0, 0},
    {"drag turns by twice the pixels", [](KeyedPanoView& v) { v.mCamera.setProperty(PANO_CAMERA_ZOOM, 100); },
     [](KeyedPanoView& v) { return v.onMove(10, 0); }, true, [](const PanoCamera& c) { return c.mYaw; },
     180 + 20 * degreesPerPixelAtZoom100(), 1e-3f},
    {"vertical drag lowers the pitch", [](KeyedPanoView& v) { v.mCamera.setProperty(PANO_CAMERA_ZOOM, 100); },
     [](KeyedPanoView& v) { return v.onMove(0, 10); }, true, [](const PanoCamera& c) { return c.mPitch; },
     -20 * degreesPerPixelAtZoom100(), 1e-3f},
    {"drag under a make point folds within 720 of 180",
     [](KeyedPanoView& v) {
         // With this tolerance the make point at 0 covers the playback time 0. The yaw of 1700
         // then loses two full turns, 1700 - 720 = 980, which leaves the direction of view as it
         // was.
         gKeyFrameManager.mSnapTolerance = 100000;
         addView(0, 0, 1000, 0, 0, 100);
         v.mCamera.mYaw = 1700;
     },
     [](KeyedPanoView& v) { return v.onMove(0, 0); }, true, [](const PanoCamera& c) { return c.mYaw; }, 980,
     0},
    {"drag elsewhere folds within 720 of the view's rx",
     [](KeyedPanoView& v) {
         // 1600 is 1420 away from 180 but only 600 from the key frame's 1000, and no turns are
         // taken off.
         addView(0, 0, 1000, 0, 0, 100);  // a point outside the snap tolerance 0 covers nothing
         v.mCamera.mYaw = 1600;
     },
     [](KeyedPanoView& v) { return v.onMove(0, 0); }, true, [](const PanoCamera& c) { return c.mYaw; }, 1600,
     0},
    {"fling turns the other way", nullptr, [](KeyedPanoView& v) { return v.onFling(100, 7); }, true,
     [](const PanoCamera& c) { return c.mFlingX; }, -100, 0},
    {"fling leaves the vertical fling", nullptr, [](KeyedPanoView& v) { return v.onFling(100, 7); }, true,
     [](const PanoCamera& c) { return c.mFlingY; }, 0, 0},
    {"mirrored fling", [](KeyedPanoView& v) { v.mCamera.mMirror = true; },
     [](KeyedPanoView& v) { return v.onFling(100, 0); }, true, [](const PanoCamera& c) { return c.mFlingX; },
     100, 0},
    {"fling with yaw disabled", [](KeyedPanoView& v) { v.mCamera.mYawEnabled = false; },
     [](KeyedPanoView& v) { return v.onFling(100, 0); }, true, [](const PanoCamera& c) { return c.mFlingX; },
     0, 0},
    {"pinch zooms by 200 per viewport width", nullptr, [](KeyedPanoView& v) { return v.onScale(10, 0); },
     true, [](const PanoCamera& c) { return c.mZoom; }, 96, 1e-4f},
    {"pinch sets the target without easing", nullptr, [](KeyedPanoView& v) { return v.onScale(10, 0); }, true,
     [](const PanoCamera& c) { return c.mTargetZoom; }, 96, 1e-4f},
    {"pinch derives the fov", nullptr, [](KeyedPanoView& v) { return v.onScale(-250, 0); }, true,
     [](const PanoCamera& c) { return c.mFov; }, 148, 1e-4f},
    {"pinch on a set fov returns to zoom 100",
     [](KeyedPanoView& v) { v.mCamera.setProperty(PANO_CAMERA_FOV, 50); },
     [](KeyedPanoView& v) { return v.onScale(10, 0); }, true, [](const PanoCamera& c) { return c.mZoom; },
     100, 0},
    {"pinch with zoom disabled", [](KeyedPanoView& v) { v.mCamera.mZoomEnabled = false; },
     [](KeyedPanoView& v) { return v.onScale(10, 0); }, true, [](const PanoCamera& c) { return c.mZoom; },
     100, 0},
    {"wheel zooms by 20 per step", nullptr, [](KeyedPanoView& v) { return v.onWheel(1); }, true,
     [](const PanoCamera& c) { return c.mZoom; }, 92, 1e-4f},
    {"wheel with Shift leaves the zoom", [](KeyedPanoView& v) { v.keys[SDL_SCANCODE_LSHIFT] = 1; },
     [](KeyedPanoView& v) { return v.onWheel(3); }, true, [](const PanoCamera& c) { return c.mZoom; }, 100,
     0},
    {"wheel with right Shift too", [](KeyedPanoView& v) { v.keys[SDL_SCANCODE_RSHIFT] = 1; },
     [](KeyedPanoView& v) { return v.onWheel(3); }, true, [](const PanoCamera& c) { return c.mZoom; }, 100,
     0},
    {"wheel with A does nothing", [](KeyedPanoView& v) { v.keys[SDL_SCANCODE_A] = 1; },
     [](KeyedPanoView& v) { return v.onWheel(3); }, false, [](const PanoCamera& c) { return c.mZoom; }, 100,
     0},
    {"wheel with Z does nothing", [](KeyedPanoView& v) { v.keys[SDL_SCANCODE_Z] = 1; },
     [](KeyedPanoView& v) { return v.onWheel(3); }, false, [](const PanoCamera& c) { return c.mZoom; }, 100,
     0},
};

// SDL's event system has to be up because slots push events. Each row gets a new view, and the
// manager, the snap tolerance and the playback time are put back first, since a row's setup may
// have changed them.
TEST_F(PanoViewTest, PointerSlots) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
    for (const SlotCase& row : kSlots) {
        SCOPED_TRACE(row.name);
        gKeyFrameManager.clear();
        gKeyFrameManager.mSnapTolerance = 0;
        currentPlayTime = 0;
        KeyedPanoView view(nullptr, 0);
        // A null entry in the table gives an empty std::function, and calling that would throw.
        if (row.setup) row.setup(view);
        EXPECT_EQ(row.act(view), row.result);
        EXPECT_NEAR(row.read(view.mCamera), row.expected, row.tolerance);
    }
    SDL_Quit();
}

TEST_F(PanoViewTest, SlotsPushTheirEventsAndStopTheAutoRotation) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
    // Empties the queue of whatever starting SDL put into it, so that the list collected below
    // holds what the slots pushed.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    KeyedPanoView view(nullptr, 0);
    view.mAutoRotateSpeed = 3;
    view.onMove(1, 1);
    view.onScale(1, 0);
    // Set again after the drag and the pinch, so that the zero checked next comes from the wheel
    // alone. The same is done before the press.
    view.mAutoRotateSpeed = 3;
    view.onWheel(1);
    EXPECT_EQ(view.mAutoRotateSpeed, 0);
    view.mAutoRotateSpeed = 3;
    view.onDown(0, 0);
    EXPECT_EQ(view.mAutoRotateSpeed, 0);
    SDL_Event e;
    std::vector<Uint32> types;
    while (SDL_PollEvent(&e)) types.push_back(e.type);
    // Four slots were called but three events are expected, in the order they were pushed, with
    // the last two of the same type. A reordered or additional event fails here.
    EXPECT_EQ(types, (std::vector<Uint32>{0x8027, 0x8028, 0x8028}));
    SDL_Quit();
}

// The host's flags build up from step to step: a click selects a window that is not current,
// toggles the one that is, and is refused in the one-cut mode and in player mode.
TEST_F(PanoViewTest, ClicksToggleTheCurrentWindowOrSelectAnother) {
    FakeHost host;
    PanoView view(nullptr, 2, &host);
    EXPECT_TRUE(view.onClick(1));
    EXPECT_EQ(host.selected, 2);
    host.current = true;
    EXPECT_TRUE(view.onClick(1));
    EXPECT_EQ(host.toggles, 1);
    host.mode = KEYFRAME_ONE_CUT;
    EXPECT_FALSE(view.onClick(1));
    host.mode = 0;
    host.player = true;
    EXPECT_FALSE(view.onClick(1));
    // Cleared so that the 2 expected next comes from the right click and not from the first click.
    // The host is still in player mode here, so the right click selects where the left click was
    // refused.
    host.selected = -1;
    EXPECT_TRUE(view.onRightClick(0, 0));
    EXPECT_EQ(host.selected, 2);
    view.setSelected(true);
    EXPECT_FALSE(view.mSelected);  // player mode keeps every window unselected
    host.player = false;
    view.setSelected(true);
    EXPECT_TRUE(view.mSelected);
}

// One view serves all cases, so each draw has to hide the overlay again as well as show it: the
// case before the exporting one is hidden, the ones after it must not keep anything from the shown
// case.
TEST_F(PanoViewTest, OverlayOnTheSelectedWindowOfASplitScreen) {
    FakeHost host;
    host.frame = &source;
    PanoView view(nullptr, 0, &host);
    struct Case {
        const char* name;
        float split;  // 0: no split key frame
        bool selected, exporting;
        int mode;
        bool shown;
    };
    const Case cases[] = {
        {"single view", 0, true, false, 0, false},
        {"split 1 is single", 1, true, false, 0, false},
        {"split 2, selected", 2, true, false, 0, true},
        {"split 4, not selected", 4, false, false, 0, false},
        {"while exporting", 2, true, true, 0, false},
        {"one-cut mode", 2, true, false, KEYFRAME_ONE_CUT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gKeyFrameManager.clear();
        // The split starts at 1500 us and the draw is at 1000 us, 500 us earlier, so the case
        // passes only if the start may lie slightly ahead of the playback time.
        if (c.split > 0) addKeyFrame(KEYFRAME_SPLIT_SCREEN, -1, 1500, 1500 + KEYFRAME_POINT_SPAN, {c.split});
        view.setSelected(c.selected);
        host.exporting = c.exporting;
        host.mode = c.mode;
        drawAt(view, 1000);  // a key frame starting within a millisecond counts
        EXPECT_EQ(view.mOverlay->mVisible, c.shown);
    }
}

// Windows count from 0 while the badge shows them from 1, so window 3 carries the number 4. The
// split of 4 and the selection are both needed for the overlay that holds the badge and the frame.
TEST_F(PanoViewTest, BadgeNumberAndFrameOfEachWindow) {
    FakeHost host;
    host.frame = &source;
    addKeyFrame(KEYFRAME_SPLIT_SCREEN, -1, 0, KEYFRAME_POINT_SPAN, {4});
    for (int window = 0; window < 4; ++window) {
        SCOPED_TRACE(window);
        PanoView view(nullptr, window, &host);
        view.setSelected(true);
        host.mode = 0;
        drawAt(view, 0);
        ASSERT_TRUE(view.mOverlay->mVisible);
        EXPECT_EQ(view.mNumber->mSourceText, std::to_string(window + 1));
        EXPECT_EQ(view.mBadge->mParent, view.mOverlay);
        EXPECT_EQ(view.mNumber->mParent, view.mBadge);
        // Anchored 12 points in from the top-left corner.
        EXPECT_EQ(view.mBadge->mPosX, 12);
        EXPECT_EQ(view.mBadge->mPosY, -12);
        // The relative rectangle is left, right, bottom, top as parts of the parent, with y
        // upward. (0, 0, 1, 1) is thus a point in the top-left corner, and the offsets 12 and -12
        // lead from it to the right and down.
        EXPECT_EQ(view.mBadge->mRelativeRect, Editor::UIRect(0, 0, 1, 1));
        EXPECT_TRUE(view.mFrame->mVisible);
        ASSERT_EQ(view.mFrame->mChildren.size(), 4u);
        // No width along the left edge over the full height, so this is the left line; the last
        // one, with no height at the bottom, is the bottom line.
        EXPECT_EQ(view.mFrameLines[0]->mRelativeRect, Editor::UIRect(0, 0, 0, 1));
        EXPECT_EQ(view.mFrameLines[3]->mRelativeRect, Editor::UIRect(0, 1, 0, 0));
        host.mode = KEYFRAME_AI_TRACK;  // the frame gives way to the detection boxes
        drawAt(view, 0);
        EXPECT_TRUE(view.mOverlay->mVisible);
        EXPECT_FALSE(view.mFrame->mVisible);
    }
}

// The last such key frame started by the playback time decides: parameter 0 switches turning and
// zooming off, 1 switches them on again. At 1.5 s the first one is past its end, yet it applies
// until the second starts at 2 s.
TEST_F(PanoViewTest, ActiveKeyFrameSwitchesTheCamera) {
    PanoView view(nullptr, 0);
    addKeyFrame(KEYFRAME_ACTIVE, -1, 0, 1000000, {0});
    addKeyFrame(KEYFRAME_ACTIVE, -1, 2000000, 3000000, {1});
    drawAt(view, 500000);
    EXPECT_FALSE(view.mCamera.mYawEnabled);
    EXPECT_FALSE(view.mCamera.mZoomEnabled);
    drawAt(view, 1500000);  // the end time is not consulted
    EXPECT_FALSE(view.mCamera.mPitchEnabled);
    drawAt(view, 2000000);
    EXPECT_TRUE(view.mCamera.mYawEnabled);
    EXPECT_TRUE(view.mCamera.mRollEnabled);
}

TEST_F(PanoViewTest, TrajectoryLineWhileTurningInTheMakePointMode) {
    addView(0, 0, 180, 0, 0, 100);
    Editor::DrawableHud line;
    FakeHost host;
    host.frame = &source;
    host.line = &line;
    host.mode = KEYFRAME_MAKE_POINT;
    PanoView view(nullptr, 0, &host);
    view.setSelected(true);
    // The ribbon is about 2 % of the view wide: a view of 256 pixels shows it some 5 pixels wide.
    constexpr int N = 256;
    // Draws one frame and counts the pixels in the line's colours. The camera is set to the same
    // angles each time, so that only the host's state and the age of the last movement differ
    // between calls.
    auto linePixels = [&](bool recent) {
        view.mCamera.setViewport(N, N);
        view.mCamera.setProperty(PANO_CAMERA_ZOOM, 0);
        view.mCamera.setProperty(PANO_CAMERA_YAW, 195);
        view.mCamera.setProperty(PANO_CAMERA_PITCH, 10);
        // 0 stands for an interaction long past on the test's clock, the current time for one that
        // has just happened.
        view.mLastInteraction = recent ? Editor::steadyNowNs() : 0;
        orvex::test::beginPass(target, N, N);
        view.renderFrame(false, 5000, &view.mCamera, nullptr, *ctx);
        const auto pixels = orvex::test::readPixels(0, 0, N, N);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        int count = 0;
        for (int i = 0; i < N * N; ++i) {
            const auto p = orvex::test::pixelAt(pixels, N, i % N, i / N);
            // The grey source has red 100 and fails the first condition, so the picture itself
            // adds nothing to the count.
            if (p.r > 150 && p.b < 60 && p.g > 90) ++count;  // yellow to orange over grey 100
        }
        return count;
    };
    EXPECT_GT(linePixels(true), 150);
    // From yaw 180, pitch 0 to yaw 195, pitch 10 is the root of 225 + 100, about 18 degrees. At 5
    // degrees a segment that makes 3 segments and 10 vertices.
    EXPECT_EQ(line.mVertexCount, 2 * (3 + 1) + 2);  // 18 degrees from the key frame's view
    // The camera idle for longer than 700 ms: the line is gone.
    line.mLastUpdate -= 800000000LL;
    EXPECT_EQ(linePixels(false), 0);
    // Playing, or another mode: no line.
    line.mLastUpdate = Editor::steadyNowNs();
    // The line's time stamp has just been renewed, so its age no longer hides it and playing alone
    // has to.
    host.playing = true;
    EXPECT_EQ(linePixels(false), 0);
    host.playing = false;
    // Playback is off again before the mode changes, so that each of the two conditions is shown
    // to hide the line by itself.
    host.mode = 0;
    EXPECT_EQ(linePixels(false), 0);
}

// The parser is static and needs neither a view nor GL, so this is a plain test that also runs
// where the fixture would skip. Text that does not start as a number gives 0 and a log line.
TEST(PanoViewAutoRotate, OptionText) {
    struct Case {
        const char* text;
        float value;
        bool logged;
    };
    const Case cases[] = {{"", 0, false},       {"5", 5, false},  {"-2", -2, false},
                          {"1.5", 1.5f, false}, {"abc", 0, true}, {"x5", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testing::internal::CaptureStdout();
        EXPECT_FLOAT_EQ(PanoView::parseAutoRotate(c.text), c.value);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(log.find("auto_rotate") != std::string::npos, c.logged) << log;
    }
}

TEST_F(PanoViewTest, TrajectoryLineVertices) {
    Editor::DrawableHud line;
    struct Case {
        float startYaw, yaw, pitch;
        int count;
    };
    // 2 (n + 1) + 2 vertices: n = 3 at least, d / 5 segments, 1014 at most.
    const Case cases[] = {
        {180, 183, 0, 10}, {180, 180, 0, 10}, {0, 30, 0, 16}, {0, 30, 40, 24}, {0, 6000, 0, 2032}};
    // The angle is the root of the squared yaw and pitch differences: 30 and 40 give 50 degrees,
    // 10 segments and 24 vertices. 3 degrees are raised to the 3 segments, and 6000 degrees, which
    // would need 1200, are cut to 1014, giving 2032 vertices.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        EXPECT_EQ(line.buildLine(c.startYaw, 0, c.yaw, c.pitch), c.count);
        // Four floats for each position and three for each normal. The sizes are asserted before
        // the loop, because it indexes the array by the count returned.
        ASSERT_EQ(line.mPositions.size(), size_t(c.count) * 4);
        ASSERT_EQ(line.mNormals.size(), size_t(c.count) * 3);
        for (int i = 0; i < c.count; ++i) {
            const float* p = &line.mPositions[size_t(i) * 4];
            // The first three floats are a point on a sphere of radius 400 around the camera,
            // whatever the length of the line.
            EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 400, 0.01);
        }
        // The fourth float is no coordinate: it is 0 at the first vertex and 1 at the last, a
        // position along the line.
        EXPECT_EQ(line.mPositions[3], 0.0f);
        EXPECT_EQ(line.mPositions[size_t(c.count) * 4 - 1], 1.0f);
    }
    // Yaw 180, pitch 0 lies toward +z.
    line.buildLine(180, 0, 190, 0);
    EXPECT_NEAR(line.mPositions[0], 0, 1e-3);
    EXPECT_NEAR(line.mPositions[2], 400, 1e-3);

    // update: nothing without a start before 2000 us; the default view after; a key frame's view.
    PanoCamera camera(0.2f);
    camera.mYaw = 200;
    Editor::DrawableHud fresh;
    fresh.update(0, 1500, &camera);
    EXPECT_EQ(fresh.mVertexCount, 0);
    camera.mYaw = 201;
    fresh.update(0, 5000, &camera);
    EXPECT_EQ(fresh.mVertexCount, 2 * (4 + 1) + 2);  // 21 degrees from the default view's 180
    addView(0, 0, 0, 0, 0, 100);
    camera.mYaw = 100;
    fresh.update(0, 5000, &camera);
    // The line now starts at the key frame's yaw 0, so 100 degrees give 20 segments and 44
    // vertices. From the default yaw of 180 it would be 80 degrees, 16 segments and 36 vertices,
    // so the count tells the two starts apart.
    EXPECT_EQ(fresh.mVertexCount, 2 * (20 + 1) + 2);
    const int64_t stamp = fresh.mLastUpdate;
    fresh.update(0, 9000, &camera);  // the camera did not move: nothing
    EXPECT_EQ(fresh.mLastUpdate, stamp);
}

}  // namespace
