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
    useRecording("grid1024",
                 "--kind grid --still --frames 31 --fps 10 --size 1024 --audio none --preview-width 256");
    auto w = std::make_unique<PlayerWindow>(
        std::vector<std::string>{"-i", mMedia.string(), "--calibration_stab_mode"}, "calibration", env());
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
        for (int y = 150; y < g.height - 100; y += 10)
            yellow += halfYellow(shown.at<cv::Vec3b>(y, g.width / 2));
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

class CalibrationBoard : public StateSession {
protected:
    // Opens the calibration mode over the chessboard recording and waits until the measurement
    // has ended (true when it ended in success).
    bool openAndCalibrate(const std::string& tag) {
        // 1.5 s at 10 fps: rolled +90 degrees at the first capture (0 s), turned over by 0.4 s
        // and held rolled -90 degrees through the second (0.5 s, a second before the end).
        useRecording(
            "chessboard1024",
            std::string("--kind chessboard --frames 16 --fps 10 --size 1024 --audio none "
                        "--preview-width 256 --trajectory 0:0:0:90,0.1:0:0:90,0.4:0:0:-90 "
                        "--imu-to-camera 0,0.0436194,0,0.9990482 --no-marks --header-imu-to-camera ") +
                kStatedRotation);
        mWindow = std::make_unique<PlayerWindow>(
            std::vector<std::string>{"-i", mMedia.string(), "--calibration_stab_mode"}, tag, env());
        if (!mWindow->ok()) return false;
        OrvexProcess& p = mWindow->process();
        if (!waitForCount(p, "screenShotToFbo[", 2, 120)) return false;
        const auto ended = [&] {
            return p.output().find("calculateYPos success") != std::string::npos ||
                   p.output().find("calculateYPos failed") != std::string::npos;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(400);
        while (!ended() && std::chrono::steady_clock::now() < end) pause(100);
        return p.output().find("calculateYPos success") != std::string::npos;
    }

    std::unique_ptr<PlayerWindow> mWindow;
};

TEST_F(CalibrationBoard, CorrectsAnImuToCameraRotationOffAboutY) {
    const bool calibrated = openAndCalibrate("calibration_board");
    ASSERT_TRUE(mWindow && mWindow->ok());
    PlayerWindow* w = mWindow.get();
    const std::string out = w->process().output();
    ASSERT_TRUE(calibrated) << out;

    // The first step measures the stated error: the board's centre corner 2 x 2 degrees apart in
    // height between the frames.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(cal rotation time\[9\] deltaYDeg\[(-?[0-9.]+)\])")))
        << out;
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

// The clipboard's text, read with xclip while the program owns the selection; empty when none
// comes within the time.
std::string clipboardText(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string out;
    do {
        const auto r = orvex::test::run("timeout 5 xclip -o -selection clipboard");
        if (r.exitCode == 0 && !r.output.empty()) return r.output;
        pause(100);
    } while (std::chrono::steady_clock::now() < end);
    return out;
}

// The blended preview's sky above the horizon less its ground below, in a column between two
// grid lines: the sky and ground of the stabilised, levelled frames differ by about 25 levels,
// while the frames as the rolled camera took them (horizon upright, sky left in one and right in
// the other) average to one grey above and below.
double skyOverGround(const cv::Mat& shown, const Geometry& g) {
    const int x = g.width / 2 + 14;
    const int middle = 128 + (g.height - 40 - 128) / 2;
    double sky = 0, ground = 0;
    for (int y = 0; y < 100; ++y)
        for (int dx = -5; dx <= 5; ++dx) {
            sky += shown.at<cv::Vec3b>(middle - 80 - y, x + dx)[0];
            ground += shown.at<cv::Vec3b>(middle + 80 + y, x + dx)[0];
        }
    return (sky - ground) / (100 * 11);
}

// The words after each `prefix` in the program's output, up to the next space or line end.
std::vector<std::string> loggedAfter(const std::string& out, const std::string& prefix) {
    std::vector<std::string> words;
    for (size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at + 1)) {
        const size_t start = at + prefix.size();
        words.push_back(out.substr(start, out.find_first_of(" \n", start) - start));
    }
    return words;
}

TEST_F(CalibrationBoard, KeysWheelAndCopy) {
    const bool calibrated = openAndCalibrate("calibration_keys");
    ASSERT_TRUE(mWindow && mWindow->ok());
    PlayerWindow& w = *mWindow;
    OrvexProcess& p = w.process();
    ASSERT_TRUE(calibrated) << p.output();
    const Geometry g = geometryOf(w.x().get(), w.window());
    int wx = 0, wy = 0;
    positionOf(w.x().get(), w.window(), &wx, &wy);
    const std::string overView = "xdotool mousemove " + std::to_string(wx + g.width / 2) + " " +
                                 std::to_string(wy + g.height / 2 + 60) + " ";
    const auto xdotool = [&](const std::string& actions) {
        const auto r = orvex::test::run(overView + actions);
        EXPECT_EQ(r.exitCode, 0) << r.output;
    };
    const auto until = [&](auto done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) pause(50);
        return done();
    };
    // A click on the calibration text copies it with the toast.
    const auto copied = [&](const std::string& expected) {
        w.click(40, 110, 1);
        std::string text;
        until([&] { return (text = clipboardText(1)).find(expected) != std::string::npos; }, 20);
        return text;
    };

    // The toast's white pill under the top bar's middle, where the bar is dark without it.
    const auto toastShown = [&] {
        const cv::Mat shown = w.grab();
        if (shown.empty()) return false;
        const cv::Mat pill = shown(cv::Rect(g.width / 2 - 50, 72, 100, 16));
        cv::Mat grey;
        cv::cvtColor(pill, grey, cv::COLOR_BGR2GRAY);
        return cv::countNonZero(grey > 230) > 800;
    };
    EXPECT_FALSE(toastShown());
    std::string text = copied("stabEnable[E]:1");
    EXPECT_TRUE(until(toastShown, 10)) << "the copy's toast";
    for (const char* line :
         {"offset[A]: ", "imuToCamera[CXYZ]: [0.0000,0.04", "stabEnable[E]:1", "useGravity[G]:1",
          "forCalibration[F]:1", "frameTime:", "rotation:[", "y delta:"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " not in " << text;

    // E switches the stabilisation off and on again: the preview shows the frames as taken.
    double levelled = 0;
    ASSERT_TRUE(until([&] { return (levelled = skyOverGround(w.grab(), g)) > 15; }, 20)) << levelled;
    xdotool("key e");
    double asTaken = 0;
    EXPECT_TRUE(until([&] { return std::fabs(asTaken = skyOverGround(w.grab(), g)) < 6; }, 30)) << asTaken;
    w.keep("states_calibration_unstabilised");
    EXPECT_NE(copied("stabEnable[E]:0").find("stabEnable[E]:0"), std::string::npos);
    xdotool("key e");
    EXPECT_TRUE(until([&] { return (levelled = skyOverGround(w.grab(), g)) > 15; }, 30)) << levelled;

    // The wheel with A held moves the time-stamp offset by half a millisecond a notch, a tenth
    // with a shift key; with Y held the rotation's y by a thousandth. Pressing A alone (a key of
    // no switch of this mode) goes to the same adjustment with no amount.
    // The adjustment's own lines ("mImuTimestampOffset 7000 us"), not the helper's loading
    // lines ("mImuTimestampOffset[7000000]").
    const auto offsets = [&] {
        std::vector<long> values;
        for (const std::string& v : loggedAfter(p.output(), "mImuTimestampOffset "))
            values.push_back(std::stol(v));
        return values;
    };
    const auto lastOffsetIs = [&](long expected) {
        return until([&] { return !offsets().empty() && offsets().back() == expected; }, 20);
    };
    // A draw takes a while here, and the events that came during one are handled together,
    // with the keyboard as it is after all of them: a key is held until the program has seen
    // it (its press logs the adjustment with no amount) and until the wheel has had its effect.
    xdotool("keydown a");
    ASSERT_TRUE(until([&] { return !offsets().empty(); }, 20)) << p.output();
    const long base = offsets().back();
    xdotool("click 4");
    EXPECT_TRUE(lastOffsetIs(base + 500)) << "a notch up: " << p.output();
    xdotool("keyup a keydown shift keydown a");
    size_t seen = offsets().size();
    ASSERT_TRUE(until([&] { return offsets().size() > seen; }, 20)) << p.output();
    xdotool("click 5");
    EXPECT_TRUE(lastOffsetIs(base + 400)) << "a fine notch down: " << p.output();
    xdotool("keyup a keyup shift");

    std::vector<std::string> rotations;
    const auto rotationsLogged = [&] {
        return (rotations = loggedAfter(p.output(), "mImuToCameraRotation ")).size();
    };
    xdotool("keydown y");
    ASSERT_TRUE(until([&] { return rotationsLogged() >= 1; }, 20)) << p.output();
    seen = rotations.size();
    xdotool("click 4");
    ASSERT_TRUE(until([&] { return rotationsLogged() > seen && rotations.back() != rotations.front(); }, 20))
        << p.output();
    xdotool("keyup y");
    const std::string shownRotation = rotations.back();
    float before[4], after[4];
    ASSERT_EQ(std::sscanf(rotations.front().c_str(), "[%f,%f,%f,%f]", &before[0], &before[1], &before[2],
                          &before[3]),
              4);
    ASSERT_EQ(std::sscanf(shownRotation.c_str(), "[%f,%f,%f,%f]", &after[0], &after[1], &after[2], &after[3]),
              4);
    EXPECT_NEAR(after[1] - before[1], 0.001, 0.00015) << rotations.front() << " to " << shownRotation;
    EXPECT_NE(copied(shownRotation).find(shownRotation), std::string::npos) << "the text follows";

    // F and G switch the filter's calibration mode and the use of gravity; each builds the
    // sensor helper anew.
    const int built = countOf(p.output(), "RootUI useGyroscope use: 3");
    xdotool("key f");
    EXPECT_TRUE(waitForCount(p, "RootUI useGyroscope use: 0", 1, 20)) << p.output();
    EXPECT_TRUE(waitForCount(p, "RootUI useGyroscope use: 3", built + 1, 20));
    text = copied("forCalibration[F]:0");
    EXPECT_NE(text.find("forCalibration[F]:0"), std::string::npos) << text;
    xdotool("key g");
    EXPECT_TRUE(waitForCount(p, "RootUI useGyroscope use: 3", built + 2, 20));
    text = copied("useGravity[G]:0");
    EXPECT_NE(text.find("useGravity[G]:0"), std::string::npos) << text;
    EXPECT_NE(text.find("forCalibration[F]:0"), std::string::npos) << text;
    EXPECT_EQ(countOf(p.output(), "calculateYPos"), 1) << "no further report";
}

}  // namespace
