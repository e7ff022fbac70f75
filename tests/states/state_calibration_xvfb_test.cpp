// The calibration state through the Orvex binary on Xvfb with the option "calibration_stab_mode"
// over a still synthetic grid recording of 3 s at 1024-pixel lenses (the capture needs a stitched
// frame at least 1000 pixels high): both frames captured, their average shown over the view with
// the yaw grid and the horizon, and the measurement ended at once with the error report, since a
// camera held level has no suitable orientation.
#include <gtest/gtest.h>

#include "tests/states/StateSession.h"

using namespace orvex::test::states;
using namespace orvex::test::player;
namespace fs = std::filesystem;

namespace {

bool halfYellow(cv::Vec3b p) {
    // (1, 0.797, 0) at half opacity over the picture: red and green well above blue.
    return p[2] > 150 && p[1] > 110 && int(p[2]) - int(p[0]) > 90;
}

TEST_F(StateSession, CalibrationCapturesBlendsAndReportsAnUnsuitableOrientation) {
    useRecording("grid1024", "--kind grid --still --frames 31 --fps 10 --size 1024 --audio none --preview-width 256");
    auto w = std::make_unique<PlayerWindow>(std::vector<std::string>{"-i", mMedia.string(), "--calibration_stab_mode"},
                                            "calibration", env());
    ASSERT_TRUE(w->ok());
    OrvexProcess& p = w->process();
    const auto until = [&](auto done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) pause(50);
        return done();
    };
    ASSERT_TRUE(until([&] { return countOf(p.output(), "screenShotToFbo[") >= 2; }, 120)) << p.output();
    // The level camera's orientations fail the first step: frame 0's height carries -3, and the
    // board's absence -1 for frame 1.
    ASSERT_TRUE(p.waitForOutput("calculateYPos failed: error[-3][-1]", 60)) << p.output();
    EXPECT_EQ(countOf(p.output(), "calculateYPos failed"), 1) << "reported once";

    // The grid over the view: the full-height line at yaw 0 in the middle of the view, the
    // horizon across it; the info text at the top left.
    const Geometry g = geometryOf(w->x().get(), w->window());
    cv::Mat shown;
    const auto gridShows = [&] {
        shown = w->grab();
        if (shown.empty()) return false;
        int yellow = 0;
        for (int y = 150; y < g.height - 100; y += 10) yellow += halfYellow(shown.at<cv::Vec3b>(y, g.width / 2));
        return yellow > 20;
    };
    EXPECT_TRUE(until(gridShows, 30));
    shown = w->keep("states_calibration_blend");
    ASSERT_FALSE(shown.empty());
    int horizon = 0;
    for (int x = 20; x < g.width - 20; x += 20) {
        for (int y = 120; y < g.height - 60; ++y) {
            if (halfYellow(shown.at<cv::Vec3b>(y, x)) && halfYellow(shown.at<cv::Vec3b>(y, x + 7))) {
                ++horizon;
                break;
            }
        }
    }
    EXPECT_GT(horizon, 30) << "a yellow line across the view";
    int infoText = 0;
    for (int y = 90; y < 200; ++y)
        for (int x = 2; x < 300; ++x) infoText += halfYellow(shown.at<cv::Vec3b>(y, x));
    EXPECT_GT(infoText, 50) << "the calibration values at the top left";
}

}  // namespace
