// The calibration state's correction loop against a fake sensor whose IMU-to-camera y offset
// from the truth shows as a height difference between the two frames.
#include <gtest/gtest.h>

#include <cmath>

#include "states/CalibrationCorrection.h"

namespace {

using Editor::CalibrationCorrection;
using Editor::ImuToCameraRotation;

// Heights of the centre corner in the two frames for a rotation y: frame 0 sees the board
// `gain` pixels lower per unit of y error (a negative gain: the correction starts the wrong way).
struct FakeSensor {
    float trueY = 0.0123f;
    float gain = 2880.0f / 180.0f * 2 * 114.6f;  // one degree of d per 1/114.6 of y
    ImuToCameraRotation r{0.001f, 0, 0.002f, 0.9999f};
    void heights(float& y0, float& y1) const {
        y0 = 180 + gain * (trueY - r.y) * 0.5f;
        y1 = 180 - gain * (trueY - r.y) * 0.5f;
    }
};

// Runs steps until a report; the number of steps taken.
int runToReport(CalibrationCorrection& c, FakeSensor& s, CalibrationCorrection::Step& last) {
    for (int n = 1; n <= 20; ++n) {
        float y0 = 0, y1 = 0;
        s.heights(y0, y1);
        last = c.step(y0, y1, 0.9f, -0.9f, s.r);
        if (last.setY) s.r.y = last.newY;
        if (last.report) return n;
    }
    return -1;
}

TEST(StatesCalibrationCorrection, ConvergesWithinTenSteps) {
    FakeSensor s;
    CalibrationCorrection c;
    CalibrationCorrection::Step last;
    const int steps = runToReport(c, s, last);
    ASSERT_GT(steps, 0);
    EXPECT_LE(steps, 10);
    EXPECT_EQ(last.value, 0.0f);
    EXPECT_EQ(c.mRetryCount, -1);
    EXPECT_NEAR(s.r.y, s.trueY, 0.05f / 114.6f * 2);
    EXPECT_EQ(last.text.rfind("calibration_imu_to_camera_rotation=0.00100;0.01", 0), 0u) << last.text;
}

TEST(StatesCalibrationCorrection, FlipsTheSignWhenTheErrorGrows) {
    FakeSensor s;
    s.gain = -s.gain;
    CalibrationCorrection c;
    CalibrationCorrection::Step last;
    const int steps = runToReport(c, s, last);
    EXPECT_EQ(c.mCorrectionSign, -1.0f);
    ASSERT_GT(steps, 0);
    EXPECT_LE(steps, 10);
    EXPECT_EQ(last.value, 0.0f) << last.text;
}

TEST(StatesCalibrationCorrection, FailureTexts) {
    // An unsuitable first orientation ends at once with its code in place of the height.
    {
        CalibrationCorrection c;
        float y0 = 200, y1 = 190;
        const auto step = c.step(y0, y1, 0.5f, -0.9f, {});
        EXPECT_TRUE(step.report);
        EXPECT_EQ(step.value, 1.0f);
        EXPECT_EQ(step.text, "error[-3][190]");
    }
    // Orientations too close: both codes.
    {
        CalibrationCorrection c;
        float y0 = 200, y1 = 190;
        EXPECT_EQ(c.step(y0, y1, 0.9f, 0.8f, {}).text, "error[-4][-4]");
    }
    // A board lost in one frame for all ten steps runs out of steps.
    {
        CalibrationCorrection c;
        CalibrationCorrection::Step step;
        for (int n = 0; n < 10; ++n) {
            float y0 = 200, y1 = -1;
            step = c.step(y0, y1, 0.9f, -0.9f, {});
            EXPECT_EQ(step.report, n == 9) << n;
        }
        EXPECT_EQ(step.text, "error[200][-1]");
        EXPECT_EQ(c.mRetryCount, 0);
    }
    // The worked example: 200 and 190 give 0.3125 degrees and y + 0.3125 / 114.6 x 0.9.
    {
        CalibrationCorrection c;
        float y0 = 200, y1 = 190;
        ImuToCameraRotation r;
        r.y = 0.01f;
        const auto step = c.step(y0, y1, 0.9f, -0.9f, r);
        ASSERT_TRUE(step.setY);
        EXPECT_NEAR(step.newY, 0.01f + 0.3125f / 114.6f * 0.9f, 1e-6);
    }
}

}  // namespace
