// Looking around in the Orvex binary's player under a window manager on Xvfb: a drag turns the
// view and the wheel zooms it, paused and playing, and a clip with a view key frame follows it.
// The synthetic recording's frame-index mark sits on lens 0's axis, at the centre of the first
// view; where it shows and how large tells the view's turn and zoom.
//
// The view at zoom 100 looks from a point of the sphere's surface (distance 400) with a vertical
// field of 77.6 degrees: a scene direction t degrees from the view's axis shows at an angle of t/2
// (the angle at the circle), at (H/2) tan(t/2) / tan(fov/2) pixels from the centre. A drag of d
// pixels turns the yaw by 2 d times the camera's degrees per pixel, which is 2 fov / W there; a
// wheel notch takes 20 x 200 / W from the zoom.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>

#include "tests/shell/PlayerWindow.h"

using namespace orvex::test::player;
namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979;

// The view's field at a zoom of 80 or more (the eye on the sphere's surface).
double fovAtZoom(double zoom) {
    return 60 + 88 * (zoom - 75) / 125;
}

struct MarkSeen {
    int frame = -1;
    double angle = 0;   // degrees of the scene from the view's axis, + to the right
    double height = 0;  // pixels
};

class LookAround : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(orvex::test::loadRecording("h264", mRecording));
        mFolder = copyRecording(mRecording, orvex::test::tempDir() / "media");
    }

    // The mark in the window now, its angle read at the view's field `fov`.
    static MarkSeen seen(PlayerWindow& player, double fov) {
        MarkSeen m;
        const cv::Mat picture = player.grab();
        if (picture.empty()) return m;
        MarkPlace mark;
        m.frame = readMark(picture, &mark);
        if (m.frame < 0) return m;
        cv::Mat labels, stats;
        const int view = viewPatch(picture, labels, stats);
        // The view's left and right edges along a row just below its top: the editing chrome's
        // zoom slider, centred on the right edge's middle, reaches past the view lower down.
        const int top = stats.at<int>(view, cv::CC_STAT_TOP) + 5;
        int first = -1, last = -1;
        for (int x = 0; x < labels.cols; ++x) {
            if (labels.at<int>(top, x) != view) continue;
            if (first < 0) first = x;
            last = x;
        }
        const double left = first, width = last - first + 1;
        const double height = stats.at<int>(view, cv::CC_STAT_HEIGHT);
        const double offset = mark.box.center.x - (left + width / 2);
        m.angle = 2 * std::atan(offset / (height / 2) * std::tan(fov / 2 * kPi / 180)) * 180 / kPi;
        m.height = mark.box.size.height;
        return m;
    }
    // The mark once it shows the same place for 600 ms (paused).
    static MarkSeen settled(PlayerWindow& player, double fov) {
        MarkSeen last;
        auto since = std::chrono::steady_clock::now();
        const auto end = since + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            const MarkSeen m = seen(player, fov);
            if (m.frame >= 0) {
                if (last.frame != m.frame || std::abs(last.angle - m.angle) > 0.3) {
                    last = m;
                    since = std::chrono::steady_clock::now();
                } else if (std::chrono::steady_clock::now() - since > std::chrono::milliseconds(600)) {
                    return m;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return {};
    }
    // While playing, the mean angle of the early frames (the camera turns away from frame 18
    // on); nothing when fewer than two were read (a grab is slow in a sanitizer build).
    static std::optional<double> playingAngle(PlayerWindow& player, double fov, double seconds) {
        double sum = 0;
        int n = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            const MarkSeen m = seen(player, fov);
            if (m.frame >= 0 && m.frame < 15) sum += m.angle, ++n;
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        if (n < 2) return std::nullopt;
        return sum / n;
    }
    // The wheel turned `notches` times up over the view's middle.
    static void wheelUp(PlayerWindow& player, int notches) {
        int wx = 0, wy = 0;
        positionOf(player.x().get(), player.window(), &wx, &wy);
        const Geometry g = geometryOf(player.x().get(), player.window());
        const auto r = orvex::test::run("xdotool mousemove " + std::to_string(wx + g.width / 2) + " " +
                                        std::to_string(wy + g.height / 3) + " sleep 0.2 click --repeat " +
                                        std::to_string(notches) + " --delay 60 4");
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
    // The yaw a drag of `dx` pixels turns at the view's field `fov`, in degrees.
    static double dragTurn(PlayerWindow& player, int dx, double fov) {
        return 4.0 * dx * fov / geometryOf(player.x().get(), player.window()).width;
    }

    orvex::test::RecordingFolder mRecording;
    fs::path mFolder;
};

}  // namespace

TEST_F(LookAround, ADragTurnsAndTheWheelZoomsPausedAndPlaying) {
    PlayerWindow player({mFolder.string()}, "lookaround");
    ASSERT_TRUE(player.ok()) << player.process().output();
    ASSERT_EQ(player.settledFrame(1000, 60), 0) << player.process().output();
    const double fov = fovAtZoom(100);
    const MarkSeen first = settled(player, fov);
    ASSERT_EQ(first.frame, 0);
    EXPECT_NEAR(first.angle, 0, 2) << "the first view looks along lens 0";

    // Paused: a drag to the right turns the view; the mark follows the pointer.
    const Geometry g = geometryOf(player.x().get(), player.window());
    const int dx = 40;
    player.drag(g.width / 2, g.height / 3, dx);
    const MarkSeen turned = settled(player, fov);
    player.keep("lookaround_dragged");
    ASSERT_EQ(turned.frame, 0);
    const double expectedTurn = dragTurn(player, dx, fov);
    std::printf("drag of %d px: mark at %.1f degrees, expected %.1f\n", dx, turned.angle - first.angle,
                expectedTurn);
    EXPECT_NEAR(turned.angle - first.angle, expectedTurn, 0.3 * expectedTurn);

    // Paused: five wheel notches up zoom in; the turn stays.
    const int notches = 5;
    const double zoom = 100 - notches * 20.0 * 200.0 / g.width;
    wheelUp(player, notches);
    const MarkSeen zoomed = settled(player, fovAtZoom(zoom));
    player.keep("lookaround_zoomed");
    ASSERT_EQ(zoomed.frame, 0);
    const double expectedGrowth = std::tan(fov / 2 * kPi / 180) / std::tan(fovAtZoom(zoom) / 2 * kPi / 180);
    std::printf("wheel: zoom %.1f, mark %.1f px -> %.1f px (x %.2f, expected x %.2f), at %.1f degrees\n", zoom,
                turned.height, zoomed.height, zoomed.height / turned.height, expectedGrowth, zoomed.angle);
    EXPECT_NEAR(zoomed.height / turned.height, expectedGrowth, 0.12 * expectedGrowth);
    EXPECT_NEAR(zoomed.angle, turned.angle, 0.15 * expectedTurn) << "the zoom keeps the turn";

    // Playing (looped): the user's turn and zoom hold.
    player.key("l");
    player.key("space");
    const std::optional<double> playing = playingAngle(player, fovAtZoom(zoom), 12);
    ASSERT_TRUE(playing.has_value()) << "no early frame read while playing";
    std::printf("playing: mark at %.1f degrees\n", *playing);
    EXPECT_NEAR(*playing, zoomed.angle, 0.25 * expectedTurn);

    // Playing: a drag back to the left turns the view back.
    player.drag(g.width / 2, g.height / 3, -dx);
    const std::optional<double> back = playingAngle(player, fovAtZoom(zoom), 12);
    ASSERT_TRUE(back.has_value()) << "no early frame read while playing";
    const double expectedBack = *playing - dragTurn(player, dx, fovAtZoom(zoom));
    std::printf("playing, dragged back: mark at %.1f degrees, expected %.1f\n", *back, expectedBack);
    EXPECT_NEAR(*back, expectedBack, 0.3 * expectedTurn);

    player.x().requestClose(player.window());
    EXPECT_EQ(player.process().wait(30), 0) << player.process().output();
}

TEST_F(LookAround, AClipWithAViewKeyFrameFollowsItWhilePlaying) {
    // One view key frame at the start, turned 20 degrees from the first view.
    const fs::path keyFrames = orvex::test::tempDir() / "turned_key_frames";
    std::ofstream(keyFrames) << "type=head;desc=\n"
                                "type=mkpt;wid=0;t0=0;t1=1001;rx=200.000000;ry=0.000000;rz=0.000000;"
                                "scale=100.000000;fov=0.000000;distance=0.000000\n";
    PlayerWindow player({"-i", mFolder.string(), "-k", keyFrames.string()}, "lookaround-key-frame");
    ASSERT_TRUE(player.ok()) << player.process().output();
    ASSERT_EQ(player.settledFrame(1000, 60), 0) << player.process().output();
    const double fov = fovAtZoom(100);
    const MarkSeen first = settled(player, fov);
    player.keep("lookaround_key_frame");
    std::printf("key frame 20 degrees off: mark at %.1f degrees\n", first.angle);
    // Well away from the centre, where the first view of a clip without key frames has it.
    EXPECT_GT(std::abs(first.angle), 12);

    // Paused, the user may look elsewhere...
    const Geometry g = geometryOf(player.x().get(), player.window());
    player.drag(g.width / 2, g.height / 3, 40);
    const MarkSeen turned = settled(player, fov);
    EXPECT_GT(std::abs(turned.angle - first.angle), 0.5 * dragTurn(player, 40, fov));

    // ...and playback follows the key frame again.
    player.key("l");
    player.key("space");
    const std::optional<double> playing = playingAngle(player, fov, 12);
    ASSERT_TRUE(playing.has_value()) << "no early frame read while playing";
    std::printf("playing: mark at %.1f degrees\n", *playing);
    // The stabilised view wanders a little over the early frames; the user's turn was larger.
    EXPECT_NEAR(*playing, first.angle, 0.2 * std::abs(first.angle));

    player.x().requestClose(player.window());
    EXPECT_EQ(player.process().wait(30), 0) << player.process().output();
}
