// The calibration state's stabilisation key frame at time 0 and its screenshot name, without a
// player: a key frame at 0 is found again whatever the snap tolerance, one is made when missing,
// and a refused start gives no key frame instead of one written through an empty lookup.
#include <gtest/gtest.h>

#include "states/EditorStateCalibrationStab.h"
#include "timeline/KeyFrameManager.h"

namespace {

using namespace Editor;

KeyFrame& addStab(int64_t t0, int64_t t1, float axis) {
    KeyFrame& k = gKeyFrameManager.mKeyFrames.emplace_back();
    k.wid = 0;
    k.type = KEYFRAME_STABILIZATION;
    k.point = true;
    k.t0 = t0;
    k.t1 = t1;
    k.params[0] = axis;
    return k;
}

TEST(StatesCalibrationKeyFrame, FoundMadeOrRefusedAtEverySnapTolerance) {
    for (int64_t tolerance : {int64_t(50'000), int64_t(0), int64_t(-9'000'000'000'000'000'000)}) {
        SCOPED_TRACE(tolerance);
        gKeyFrameManager.clear();
        gKeyFrameManager.mSnapTolerance = tolerance;

        // One at 0 is the one taken, as it is.
        KeyFrame& existing = addStab(0, KEYFRAME_POINT_SPAN, 1);
        EXPECT_EQ(calibrationStabKeyFrame(0), &existing);
        EXPECT_EQ(existing.params[0], 1);
        EXPECT_EQ(gKeyFrameManager.mKeyFrames.size(), 1u);

        // None: one is made with axis 3, and found again by the next call.
        gKeyFrameManager.clear();
        KeyFrame* made = calibrationStabKeyFrame(0);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->params[0], 3);
        EXPECT_EQ(made->t0, 0);
        EXPECT_EQ(made->t1, KEYFRAME_POINT_SPAN);
        EXPECT_EQ(gKeyFrameManager.mEditingKeyFrame, nullptr);
        EXPECT_EQ(calibrationStabKeyFrame(0), made);
        EXPECT_EQ(gKeyFrameManager.mKeyFrames.size(), 1u);
    }
    // A point over 0 that does not start there is out of reach of a zero tolerance, and a new one
    // cannot start inside it: no key frame, and nothing written.
    gKeyFrameManager.clear();
    gKeyFrameManager.mSnapTolerance = 0;
    KeyFrame& over = addStab(-500, 501, 1);
    EXPECT_EQ(calibrationStabKeyFrame(0), nullptr);
    EXPECT_EQ(over.params[0], 1);
    EXPECT_EQ(gKeyFrameManager.mKeyFrames.size(), 1u);
    gKeyFrameManager.clear();
}

TEST(StatesCalibrationKeyFrame, ScreenshotNameCarriesTimeAndOrientation) {
    const float q[4] = {0.1f, -0.25f, 0.70710678f, 0.7f};
    EXPECT_EQ(calibrationScreenshotName(1'500'000'000, q), "t1.5_x0.1000_y-0.2500_z0.7071_w0.7000.jpg");
    const float zero[4] = {0, 0, 0, 0};
    EXPECT_EQ(calibrationScreenshotName(0, zero), "t0_x0.0000_y0.0000_z0.0000_w0.0000.jpg");
}

}  // namespace
