// The editing states' rules that need no window: the make-point panel's angle texts, limits and
// transition names, the aspect button's text, the screenshot names, the mode an editing state
// leaves to, the zoom slider's knob, the make-point view comparison and title, and the at-time
// rule of the key-frame lookups.
#include <gtest/gtest.h>

#include <string>

#include "media/StitchInfo.h"
#include "render/PanoCamera.h"
#include "states/EditorStateEditBase.h"
#include "states/EditorStateMakePoint.h"
#include "states/MakePointInfoPanel.h"
#include "states/SeekScale.h"
#include "timeline/KeyFrameManager.h"

using namespace Editor;

namespace {

// Feeds literal numbers and paths to the rule functions of the editing states and compares the
// results with values worked out by hand. The formatting, limit, slider, comparison and title
// tests build their own input and can run in any order. The lookup test differs: it works on the
// global gKeyFrameManager, which its fixture fills through add() and empties again in TearDown.
// The string here is the glyph passed to formatAngleText, which must come back unchanged in front
// of the angle.
const std::string kYaw = "\xEE\x80\x87";  // U+E007

TEST(MakePointPanelText, AnglesWithWholeTurns) {
    struct Case {
        long angle;
        const char* text;
    };
    // The degrees are what remains after whole turns, and the turns follow as "xN" only from 360
    // on: 725 = 2 x 360 + 5 gives " 5°x2". The sign comes from the angle, not from the remainder,
    // so -360 reads " -0°x1".
    const Case cases[] = {
        {0, " 0°"},     {45, " 45°"},     {359, " 359°"},    {360, " 0°x1"}, {725, " 5°x2"},
        {-30, " -30°"}, {-359, " -359°"}, {-360, " -0°x1"}, {-725, " -5°x2"}, {3240, " 0°x9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakePointInfoPanel::formatAngleText(kYaw.c_str(), c.angle), kYaw + c.text) << c.angle;
    }
}

TEST(MakePointPanelText, ValueLimitsResetsAndCurves) {
    struct Case {
        int property;
        float value, clamped;
    };
    // Each angle is limited to nine turns either way (9 x 360 = 3240), the field of view to 5..165
    // and the distance to 0..400, while a zoom of 999 passes unchanged. The computed field of view
    // is 100 + 200 = 300, which ends at 165.
    const Case cases[] = {
        {PANO_CAMERA_YAW, 4000, 3240},     {PANO_CAMERA_YAW, -4000, -3240}, {PANO_CAMERA_PITCH, -3241, -3240},
        {PANO_CAMERA_ROLL, 100, 100},      {PANO_CAMERA_FOV, 100 + 1000 / 5.0f, 165},
        {PANO_CAMERA_FOV, 1, 5},           {PANO_CAMERA_DISTANCE, -3, 0},   {PANO_CAMERA_DISTANCE, 450, 400},
        {PANO_CAMERA_ZOOM, 999, 999},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakePointInfoPanel::clampProperty(c.property, c.value), c.clamped) << c.property << " " << c.value;
    }
    const PanoCamera camera(0.25f);
    // The expected field of view and distance come from the same camera at zoom 100, so this
    // checks that a reset agrees with the camera's own mapping instead of fixing its numbers.
    const auto [fov, distance] = camera.zoomToFovDistance(100);
    // Yaw resets to 180, unlike pitch and roll, which reset to 0.
    EXPECT_EQ(MakePointInfoPanel::resetValue(PANO_CAMERA_YAW, camera), 180);
    EXPECT_EQ(MakePointInfoPanel::resetValue(PANO_CAMERA_PITCH, camera), 0);
    EXPECT_EQ(MakePointInfoPanel::resetValue(PANO_CAMERA_ROLL, camera), 0);
    EXPECT_EQ(MakePointInfoPanel::resetValue(PANO_CAMERA_FOV, camera), fov);
    EXPECT_EQ(MakePointInfoPanel::resetValue(PANO_CAMERA_DISTANCE, camera), distance);
    // The order matters: the index is the transition number kept in a key frame's trans, where 0
    // is linear.
    const char* curves[] = {"线性", "渐入", "渐出", "渐入渐出"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(MakePointInfoPanel::curveText(i), curves[i]);
}

// The first argument is the aspect number that the aspect key frame stores, so reordering the
// names would change the meaning of saved media. The flag only swaps the trailing glyph, U+E001
// for U+E002.
TEST(EditingChrome, AspectButtonText) {
    EXPECT_EQ(aspectButtonText(1, false), "16:9 \xEE\x80\x81");
    EXPECT_EQ(aspectButtonText(1, true), "16:9 \xEE\x80\x82");
    EXPECT_EQ(aspectButtonText(0, false), "9:16 \xEE\x80\x81");
    EXPECT_EQ(aspectButtonText(4, false), "21:9 \xEE\x80\x81");
    EXPECT_STREQ(aspectName(3), "4:3");
    EXPECT_STREQ(aspectName(2), "1:1");
}

TEST(EditingChrome, ScreenshotNames) {
    EXPECT_EQ(screenshotProposal("/media/clip.mp4", 0), "/media/clip_screenshot_00.jpg");
    EXPECT_EQ(screenshotProposal("/media/clip.mp4", 1), "/media/clip_screenshot_01.jpg");
    EXPECT_EQ(screenshotProposal("/media/VID_0001", 12), "/media/VID_0001_screenshot_12.jpg");
    // Only the last extension is dropped, so "a.b" survives, and two digits are a minimum width:
    // 100 is written in full.
    EXPECT_EQ(screenshotProposal("/media/a.b.jpg", 100), "/media/a.b_screenshot_100.jpg");
}

TEST(EditingChrome, LeaveTable) {
    struct Case {
        bool cameraScreen;
        int stored, mode;
    };
    // Without the camera screen the stored mode has no influence here and 1 results. With it, 1, 2
    // and 3 lead to modes of their own, while 0 and 7 fall back to 1.
    const Case cases[] = {{false, 1, 1}, {false, 3, 1}, {true, 0, 1}, {true, 1, 10},
                          {true, 2, 9},  {true, 3, 14}, {true, 7, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(EditorStateEditBase::leaveEditStateMode(c.cameraScreen, c.stored), c.mode)
            << c.cameraScreen << " " << c.stored;
    }
}

TEST(SeekScaleKnob, ZoomAlongTheTrack) {
    // The knob runs against the zoom: zoom = 200 x (1 - knob), so 150 sits at 1 - 0.75 = 0.25.
    // Zooms outside 0..200 land on the nearer end of the track.
    EXPECT_FLOAT_EQ(SeekScale::zoomAtKnob(1), 0);
    EXPECT_FLOAT_EQ(SeekScale::zoomAtKnob(0), 200);
    EXPECT_FLOAT_EQ(SeekScale::zoomAtKnob(0.5f), 100);
    EXPECT_FLOAT_EQ(SeekScale::knobAtZoom(150), 0.25f);
    EXPECT_FLOAT_EQ(SeekScale::knobAtZoom(-20), 1);
    EXPECT_FLOAT_EQ(SeekScale::knobAtZoom(400), 0);
    // dy is the previous y less the current one, y growing upwards: a drag up (dy < 0) raises
    // the knob by |dy| over the track's height; it stays on the track.
    EXPECT_NEAR(SeekScale::draggedKnob(0.5f, 30, 300), 0.4f, 1e-5);
    EXPECT_NEAR(SeekScale::draggedKnob(0.5f, -30, 300), 0.6f, 1e-5);
    // 0.1 - 300 / 300 = -0.9, held at 0; the next line reaches 1.9 and is held at 1.
    EXPECT_EQ(SeekScale::draggedKnob(0.1f, 300, 300), 0);
    EXPECT_EQ(SeekScale::draggedKnob(0.9f, -300, 300), 1);
}

TEST(MakePointState, ViewComparison) {
    KeyFrameBase k;
    k.type = KEYFRAME_MAKE_POINT;
    k.trans = 3;
    const float view[6] = {0, 0, 0, 100, 0, 0};  // rx, ry, rz, scale, fov, distance
    std::copy(view, view + 6, k.params);
    // Captures k by reference, so the later changes to k.params apply to the calls that follow
    // them. A trans of -1 leaves the transition out of the comparison.
    auto differs = [&k](float yaw, float pitch, float roll, float zoom, float fov, float distance, int trans) {
        return EditorStateMakePoint::viewDiffers(k, yaw, pitch, roll, zoom, fov, distance, trans);
    };
    EXPECT_FALSE(differs(0, 0, 0, 100, 0, 0, -1));
    // Yaw is compared around the circle: 359.6 lies 0.4 from 0, not 359.6.
    EXPECT_FALSE(differs(359.6f, 0, 0, 100, 0, 0, -1));  // just under a whole turn
    EXPECT_TRUE(differs(1.0f, 0, 0, 100, 0, 0, -1));
    EXPECT_FALSE(differs(0.9f, 0, 0, 100, 0, 0, -1));
    EXPECT_TRUE(differs(0, 1.5f, 0, 100, 0, 0, -1));
    // Pitch tolerates a full degree, whereas yaw already differs at 1.0.
    EXPECT_FALSE(differs(0, 1.0f, 0, 100, 0, 0, -1));
    EXPECT_TRUE(differs(0, 0, -2, 100, 0, 0, -1));
    EXPECT_TRUE(differs(0, 0, 0, 101.5f, 0, 0, -1));
    EXPECT_TRUE(differs(0, 0, 0, 100, 0, 0, 0));   // another transition chosen
    EXPECT_FALSE(differs(0, 0, 0, 100, 0, 0, 3));
    // Field of view set directly (zoom -1): fov and distance within 0.9.
    k.params[3] = -1;
    k.params[4] = 80;
    k.params[5] = 200;
    EXPECT_FALSE(differs(0, 0, 0, -1, 80.8f, 200, -1));
    EXPECT_TRUE(differs(0, 0, 0, -1, 81, 200, -1));
    EXPECT_TRUE(differs(0, 0, 0, -1, 80, 199, -1));
    // A zoom-only key frame (angles -1) compares the zoom alone.
    k.params[0] = k.params[1] = k.params[2] = -1;
    k.params[3] = 100;
    EXPECT_FALSE(differs(123, 45, 6, 100, 0, 0, -1));
}

TEST(MakePointState, TitleBySource) {
    StitchVideo::StitchInfo photo;
    photo.url = "/m/a.jpg";
    photo.width = 4000;
    photo.height = 2000;
    // The photo is 2:1 like the panorama below, so its .jpg name decides the title, not its shape.
    EXPECT_STREQ(EditorStateMakePoint::titleFor(photo), "JpgToVideoInfo");
    StitchVideo::StitchInfo flat;
    flat.url = "/m/a.mp4";
    flat.width = 1920;
    flat.height = 1080;
    EXPECT_STREQ(EditorStateMakePoint::titleFor(flat), "exportOption");
    // Copying flat keeps the .mp4 name, so only the size varies: 16:9 and 2:1 share a title, while
    // 1:2 gets another.
    StitchVideo::StitchInfo pano = flat;
    pano.width = 3840;
    pano.height = 1920;
    EXPECT_STREQ(EditorStateMakePoint::titleFor(pano), "exportOption");
    StitchVideo::StitchInfo tall = flat;
    tall.width = 1000;
    tall.height = 2000;
    EXPECT_STREQ(EditorStateMakePoint::titleFor(tall), "EditorInfo");
    StitchVideo::StitchInfo lenses;
    // No extension and no size set, as for a source that is a folder.
    lenses.url = "/m/VID_0001";
    EXPECT_STREQ(EditorStateMakePoint::titleFor(lenses), "EditorInfo");
}

class KeyFrameLookup : public ::testing::Test {
protected:
    // The editing pointer may refer to an element of the list, so it is reset before the list is
    // emptied.
    void TearDown() override {
        gKeyFrameManager.mEditingKeyFrame = nullptr;
        gKeyFrameManager.clear();
    }
    // Returns a reference into the manager's list. The test keeps such references across further
    // add() calls, so it relies on a container that doesn't move its elements when it grows.
    static KeyFrame& add(int type, int wid, int64_t t0, int64_t t1, bool point) {
        KeyFrame& k = gKeyFrameManager.mKeyFrames.emplace_back();
        k.type = type;
        k.wid = static_cast<int16_t>(wid);
        k.t0 = t0;
        k.t1 = t1;
        k.point = point;
        return k;
    }
};

TEST_F(KeyFrameLookup, NearestPointCoveringRangeAndTheOneBeingAdded) {
    gKeyFrameManager.mSnapTolerance = 50000;
    KeyFrame& far = add(KEYFRAME_SPLIT_SCREEN, 0, 1000000, 1001001, true);
    KeyFrame& near = add(KEYFRAME_SPLIT_SCREEN, 0, 1020000, 1021001, true);
    // 1015000 is 15000 after the first point's start and 5000 before the second's, both inside the
    // tolerance of 50000.
    EXPECT_EQ(keyFrameOfTypeAt(KEYFRAME_SPLIT_SCREEN, 0, 1015000), &near);
    // Equal distances: the first in list order.
    EXPECT_EQ(keyFrameOfTypeAt(KEYFRAME_SPLIT_SCREEN, 0, 1010000), &far);
    EXPECT_EQ(keyFrameOfTypeAt(KEYFRAME_SPLIT_SCREEN, 0, 1100000), nullptr);  // beyond the tolerance
    // A range later in the list wins over a nearer point.
    KeyFrame& range = add(KEYFRAME_SPLIT_SCREEN, 0, 900000, 1500000, false);
    // The second point starts exactly at this time, yet the range covering it is returned.
    EXPECT_EQ(keyFrameOfTypeAt(KEYFRAME_SPLIT_SCREEN, 0, 1020000), &range);
    // The key frame being added is never found.
    gKeyFrameManager.mEditingKeyFrame = &range;
    EXPECT_EQ(keyFrameOfTypeAt(KEYFRAME_SPLIT_SCREEN, 0, 1020000), &near);
    // Other windows do not match; window -1 on either side matches all.
    EXPECT_EQ(keyFrameOfTypeAt(KEYFRAME_SPLIT_SCREEN, 1, 1020000), nullptr);
    EXPECT_EQ(keyFrameOfTypeAt(KEYFRAME_SPLIT_SCREEN, -1, 1020000), &near);
    // Stored for window -1, this point is found from window 1, where the lookup above gave
    // nothing.
    KeyFrame& all = add(KEYFRAME_SPLIT_SCREEN, -1, 1019000, 1020001, true);
    EXPECT_EQ(keyFrameOfTypeAt(KEYFRAME_SPLIT_SCREEN, 1, 1020000), &all);
    // The type must match too: the range and points around this time are all of another type.
    EXPECT_EQ(keyFrameOfTypeAt(KEYFRAME_HUD, 0, 1020000), nullptr);
}

}  // namespace
