// The calibration state through the Orvex binary on Xvfb with the option "calibration_stab_mode",
// over synthetic recordings at 1024-pixel lenses (the capture needs a stitched frame at least 1000
// pixels high):
// - a still grid recording of 3 s: both frames captured, their average shown over the view with
//   the yaw grid and the horizon, and the measurement ended at once with the error report, since
//   a camera held level has no suitable orientation;
// - a chessboard recording whose motion log's header states an IMU-to-camera rotation 2 degrees
//   off the true one about y: the camera faces the board rolled a quarter turn one way at the
//   first capture and the other way at the second, so the error lifts the board in one frame and
//   lowers it in the other, and the correction brings the stated rotation back to the true one.
#include <gtest/gtest.h>

#include <regex>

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

// The true rotation turns 5 degrees about y; the header states 7.
constexpr double kTrueY = 0.0436194;  // sin(2.5 degrees)
constexpr char kStatedRotation[] = "0,0.0610485,0,0.9981348";

TEST_F(StateSession, CalibrationCorrectsAnImuToCameraRotationOffAboutY) {
    // 1.5 s at 10 fps: rolled +90 degrees at the first capture (0 s), turned over by 0.4 s and held
    // rolled -90 degrees through the second (0.5 s, a second before the end).
    useRecording("chessboard1024",
                 std::string("--kind chessboard --frames 16 --fps 10 --size 1024 --audio none --preview-width 256 "
                             "--trajectory 0:0:0:90,0.1:0:0:90,0.4:0:0:-90 --imu-to-camera 0,0.0436194,0,0.9990482 "
                             "--no-marks --header-imu-to-camera ") +
                     kStatedRotation);
    auto w = std::make_unique<PlayerWindow>(std::vector<std::string>{"-i", mMedia.string(), "--calibration_stab_mode"},
                                            "calibration_board", env());
    ASSERT_TRUE(w->ok());
    OrvexProcess& p = w->process();
    ASSERT_TRUE(waitForCount(p, "screenShotToFbo[", 2, 120)) << p.output();
    const auto ended = [&] {
        return p.output().find("calculateYPos success") != std::string::npos ||
               p.output().find("calculateYPos failed") != std::string::npos;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(400);
    while (!ended() && std::chrono::steady_clock::now() < end) pause(100);
    const std::string out = p.output();
    ASSERT_EQ(out.find("calculateYPos failed"), std::string::npos) << out;

    // The first step measures the stated error: the board's centre corner 2 x 2 degrees apart in
    // height between the frames.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(cal rotation time\[9\] deltaYDeg\[(-?[0-9.]+)\])"))) << out;
    EXPECT_NEAR(std::fabs(std::stod(m[1])), 2.0, 0.3) << out;
    const int corrections = countOf(out, "cal rotation time[");
    EXPECT_LE(corrections + 1, 10) << "steps, the last one measuring no error";

    ASSERT_TRUE(std::regex_search(
        out, m,
        std::regex(R"(calculateYPos success time\[(-?\d+)\] deltaYDeg\[(-?[0-9.]+)\] )"
                   R"(calibration_imu_to_camera_rotation=(-?[0-9.]+);(-?[0-9.]+);(-?[0-9.]+);(-?[0-9.]+))")))
        << out;
    EXPECT_EQ(std::stoi(m[1]), -1) << "the count at its end mark";
    EXPECT_LE(std::fabs(std::stod(m[2])), 0.05);
    // Within a tenth of a degree of the true turn about y (twice the step's own stopping error,
    // for the corners' half pixel); the other components stay those of a turn about y.
    EXPECT_NEAR(std::stod(m[4]), kTrueY, std::sin(0.05 * M_PI / 180)) << m[0];
    EXPECT_NEAR(std::stod(m[3]), 0, 1e-4);
    EXPECT_NEAR(std::stod(m[5]), 0, 1e-4);
    EXPECT_NEAR(std::stod(m[6]), std::sqrt(1 - kTrueY * kTrueY), 1e-4);
    EXPECT_EQ(countOf(out, "calculateYPos success"), 1) << "reported once";
    w->keep("states_calibration_board");
}

}  // namespace
