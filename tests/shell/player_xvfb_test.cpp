// The Orvex binary playing media in a real X window (Xvfb), driven as a user would: keys and
// clicks through the X server (xdotool), the frame shown read back from the window's pixels by the
// synthetic camera's frame-index mark. The recording's marks sit at each lens's optical axis, so in
// the stitched picture they are where the view looks straight along a lens; the player's first view
// looks along lens 0, whose mark therefore sits at the centre of the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/media/RecordingFolder.h"
#include "tests/shell/OrvexProcess.h"
#include "tests/shell/PlayerWindow.h"
#include "tests/shell/XProgramWindow.h"
#include "tests/support/FrameBarcode.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WindowShot.h"

using orvex::test::OrvexProcess;
using namespace orvex::test::x11;
using namespace orvex::test::player;
namespace fs = std::filesystem;

namespace {

// The share of pixels brighter than the window's dark parts (the clear colour around the view,
// the black of a view with nothing drawn yet) and the spread of their luma: a picture, not a dark
// or a flat window.
struct PixelStats {
    double pictureShare = 0;
    double lumaSpread = 0;
};
PixelStats pixelStats(const cv::Mat& bgr) {
    PixelStats s;
    std::vector<double> luma;
    for (int y = 0; y < bgr.rows; y += 4) {
        for (int x = 0; x < bgr.cols; x += 4) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            if (std::max({p[0], p[1], p[2]}) < 30) continue;
            luma.push_back(0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2]);
        }
    }
    s.pictureShare = double(luma.size()) / double(((bgr.rows + 3) / 4) * ((bgr.cols + 3) / 4));
    double mean = 0;
    for (double v : luma) mean += v;
    mean /= std::max<size_t>(1, luma.size());
    double var = 0;
    for (double v : luma) var += (v - mean) * (v - mean);
    s.lumaSpread = std::sqrt(var / std::max<size_t>(1, luma.size()));
    return s;
}

}  // namespace

// Indices read while the player runs for `seconds` (unreadable pictures left out).
std::vector<int> framesFor(PlayerWindow& player, double seconds) {
    std::vector<int> seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const int index = player.frame();
        if (index >= 0 && (seen.empty() || seen.back() != index)) seen.push_back(index);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    return seen;
}

std::string listed(const std::vector<int>& v) {
    std::string text;
    for (int i : v) text += std::to_string(i) + " ";
    return text;
}

TEST(PlayerX11, ARecordingPlaysPausesStepsAndLoops) {
    orvex::test::RecordingFolder recording;
    ASSERT_TRUE(orvex::test::loadRecording("h264", recording));
    const fs::path folder = copyRecording(recording, orvex::test::tempDir() / "media");
    // What `scripts/run.sh <recording folder>` starts.
    PlayerWindow player({folder.string()}, "player-recording");
    ASSERT_TRUE(player.ok()) << player.process().output();

    // Opened paused on the first frame.
    ASSERT_EQ(player.settledFrame(1000, 60), 0) << player.process().output();

    // Space plays, Space pauses: the index has moved on and then stays. The mark is read while
    // lens 0 looks into the view: the camera turns 90 degrees from frame 18 on, and the
    // stabilised view stays with the scene, so from about frame 25 the mark has left the view.
    // Play flashes the pause symbol over the mark for its first 400 ms, and a window grab is
    // slow in a sanitizer build, so the pause is timed rather than read: a read during play
    // comes too late to pause before the mark has gone.
    player.key("space");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    player.key("space");

    // Paused: once the sets already decoded are shown, the index stays.
    const int paused = player.settledFrame(800, 20);
    ASSERT_GT(paused, 0) << player.process().output();
    // The two steps below stay clear of frame 25, where the mark leaves the view.
    ASSERT_LE(paused, 21);
    {
        // Kept for a look: the stitched scene fills the view, the mark in its middle.
        const PixelStats stats = pixelStats(player.keep("player_recording"));
        EXPECT_GT(stats.pictureShare, 0.2);
        EXPECT_GT(stats.lumaSpread, 10);
    }
    // Still there a while later. The pause flashes the play symbol over the mark for 400 ms;
    // on a loaded machine the window may show it only now, so the index is read once it is gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(player.settledFrame(800, 20), paused);

    // F steps one frame, twice.
    for (int step = 1; step <= 2; ++step) {
        player.key("f");
        EXPECT_EQ(player.settledFrame(800, 20), paused + step) << "step " << step;
    }

    // A drag on the timeline seeks: to the right past the start it lands on frame 0; two equal
    // drags to the left land on frame k and then on frame 2k. The bar is the window's bottom 60
    // points; its strip scrubs (it follows the drag, a tap does not jump).
    const Geometry g = geometryOf(player.x().get(), player.window());
    const int barY = g.height - 30;
    player.drag(g.width / 2, barY, 300);
    EXPECT_EQ(player.settledFrame(800, 20), 0);
    player.drag(g.width / 2, barY, -15);
    const int once = player.settledFrame(800, 20);
    EXPECT_GE(once, 3);
    player.drag(g.width / 2, barY, -15);
    const int twice = player.settledFrame(800, 20);
    EXPECT_NEAR(twice, 2 * once, 1) << once;
    std::printf("timeline drags of -15 px: frame %d, then frame %d\n", once, twice);
    ASSERT_GE(twice, 0);

    // L loops: played on past the end, the first frames come again.
    player.key("l");
    player.key("space");
    const std::vector<int> looped = framesFor(player, 8);
    const auto wrap = std::adjacent_find(looped.begin(), looped.end(), [](int a, int b) { return b < a; });
    ASSERT_NE(wrap, looped.end()) << listed(looped);
    EXPECT_GE(*wrap, twice) << listed(looped);
    // The window is sampled every 15 ms plus the grab's own time (far longer in a sanitizer
    // build), so the first frames after the wrap may be missed: back to the first kept range is
    // a frame below a dozen, well before where the drags had taken it.
    EXPECT_LE(*(wrap + 1), 12) << listed(looped);

    player.x().requestClose(player.window());
    EXPECT_EQ(player.process().wait(30), 0) << player.process().output();
}

// A 2:1 photo of the synthetic scene the recordings are made of, as a JPEG in the test's folder;
// the scene picture in `truth`. Empty when the camera tool fails.
fs::path scenePhoto(cv::Mat& truth) {
    const fs::path dir = orvex::test::tempDir();
    const auto made = orvex::test::run(orvex::test::binaryPath("tools/orvex_synthcam").string() +
                                       " scene --kind smooth --width 2048 --height 1024 --out " +
                                       (dir / "scene.png").string());
    EXPECT_EQ(made.exitCode, 0) << made.output;
    truth = cv::imread((dir / "scene.png").string());
    const fs::path photo = dir / "scene.jpg";
    if (truth.empty() || !cv::imwrite(photo.string(), truth, {cv::IMWRITE_JPEG_QUALITY, 95})) return {};
    return photo;
}

// The window once it shows a picture (or after 30 s).
cv::Mat shownPicture(PlayerWindow& player) {
    PixelStats stats;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((stats.pictureShare < 0.2 || stats.lumaSpread < 10) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stats = pixelStats(player.grab());
    }
    return player.grab();
}

// The mean colours of the view's upper and lower parts (a fifth of its height each, a fifth and
// three fifths from its top, the middle third of its width): away from the mark at the centre.
std::array<cv::Scalar, 2> upperAndLower(const cv::Mat& bgr) {
    cv::Mat labels, stats;
    const int view = viewPatch(bgr, labels, stats);
    if (!view) return {};
    const cv::Rect r(stats.at<int>(view, cv::CC_STAT_LEFT), stats.at<int>(view, cv::CC_STAT_TOP),
                     stats.at<int>(view, cv::CC_STAT_WIDTH), stats.at<int>(view, cv::CC_STAT_HEIGHT));
    const cv::Rect upper(r.x + r.width / 3, r.y + r.height / 10, r.width / 3, r.height / 5);
    const cv::Rect lower(upper.x, r.y + r.height * 7 / 10, upper.width, upper.height);
    return {cv::mean(bgr(upper)), cv::mean(bgr(lower))};
}

TEST(PlayerX11, ARecordingShowsTheSceneTheWayUpItsPhotoDoes) {
    // The recording's first view and the photo's look at the same part of the same scene: the
    // upper part of each has the scene's upper colours, not its lower ones.
    orvex::test::RecordingFolder recording;
    ASSERT_TRUE(orvex::test::loadRecording("h264", recording));
    const fs::path folder = copyRecording(recording, orvex::test::tempDir() / "media");
    std::array<cv::Scalar, 2> seen;
    {
        PlayerWindow player({folder.string()}, "player-recording-upright");
        ASSERT_TRUE(player.ok()) << player.process().output();
        ASSERT_EQ(player.settledFrame(1000, 60), 0) << player.process().output();
        seen = upperAndLower(player.keep("player_recording_first"));
    }
    cv::Mat truth;
    const fs::path photo = scenePhoto(truth);
    ASSERT_FALSE(photo.empty());
    std::array<cv::Scalar, 2> photoSeen;
    {
        PlayerWindow player({"-i", photo.string()}, "player-photo-upright");
        ASSERT_TRUE(player.ok()) << player.process().output();
        photoSeen = upperAndLower(shownPicture(player));
    }
    // The scene itself above and below the middle of the panorama, where the first view looks.
    const cv::Rect above(truth.cols * 2 / 5, truth.rows / 4, truth.cols / 5, truth.rows / 5);
    const cv::Rect below(above.x, truth.rows * 11 / 20, above.width, above.height);
    const std::array<cv::Scalar, 2> scene = {cv::mean(truth(above)), cv::mean(truth(below))};
    const auto distances = [](const std::array<cv::Scalar, 2>& a, const std::array<cv::Scalar, 2>& b) {
        return std::array<double, 2>{cv::norm(a[0] - b[0]) + cv::norm(a[1] - b[1]),
                                     cv::norm(a[0] - b[1]) + cv::norm(a[1] - b[0])};
    };
    const auto photoToScene = distances(photoSeen, scene), recordingToPhoto = distances(seen, photoSeen);
    std::printf(
        "colour distances as shown / turned over: photo to scene %.1f / %.1f, recording to photo "
        "%.1f / %.1f\n",
        photoToScene[0], photoToScene[1], recordingToPhoto[0], recordingToPhoto[1]);
    EXPECT_LT(photoToScene[0], photoToScene[1]) << "the photo is shown upside down";
    EXPECT_LT(recordingToPhoto[0], recordingToPhoto[1]) << "the recording is shown the other way up";
}

TEST(PlayerX11, APanoramaPhotoFillsTheView) {
    // A 2:1 photo of the synthetic scene: a stitched panorama, shown through the sphere view.
    cv::Mat truth;
    const fs::path photo = scenePhoto(truth);
    ASSERT_FALSE(photo.empty());

    PlayerWindow player({"-i", photo.string()}, "player-photo");
    ASSERT_TRUE(player.ok()) << player.process().output();
    shownPicture(player);
    const cv::Mat shot = player.keep("player_photo");
    PixelStats stats = pixelStats(shot);
    EXPECT_GT(stats.pictureShare, 0.2) << player.process().output();
    EXPECT_GT(stats.lumaSpread, 10);
    // The first view looks at the middle of the panorama: the colour at the view's middle is the
    // scene's.
    cv::Mat labels, viewStats;
    const int view = viewPatch(shot, labels, viewStats);
    ASSERT_GT(view, 0);
    const int cx = viewStats.at<int>(view, cv::CC_STAT_LEFT) + viewStats.at<int>(view, cv::CC_STAT_WIDTH) / 2;
    const int cy = viewStats.at<int>(view, cv::CC_STAT_TOP) + viewStats.at<int>(view, cv::CC_STAT_HEIGHT) / 2;
    const cv::Scalar seen = cv::mean(shot(cv::Rect(cx - 4, cy - 4, 9, 9)));
    const cv::Scalar expected = cv::mean(truth(cv::Rect(truth.cols / 2 - 4, truth.rows / 2 - 4, 9, 9)));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(seen[c], expected[c], 20) << "channel " << c;

    player.x().requestClose(player.window());
    EXPECT_EQ(player.process().wait(30), 0) << player.process().output();
}

namespace {

// The first tile's thumbnail in the explorer's grid: the bounding box of the colourful pixels
// right of the side bar and below the tool bar (a stitched recording's sphere view); empty when
// there is none.
cv::Rect firstTile(const cv::Mat& bgr) {
    int x0 = bgr.cols, x1 = -1, y0 = bgr.rows, y1 = -1;
    for (int y = 60; y < bgr.rows; ++y) {
        for (int x = bgr.cols / 5; x < bgr.cols; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 60) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    return x1 < x0 ? cv::Rect() : cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

}  // namespace

// In player mode: once the picture is there, a click on it away from the play/pause button hides
// the controls, the button with them (the pointer then rests there, so no hover shows them again).
void hideControls(PlayerWindow& player) {
    shownPicture(player);
    player.click(40, 120, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

TEST(PlayerX11, ADoubleClickOnTheExplorersTileOpensThePlayerEscapeReturns) {
    orvex::test::RecordingFolder recording;
    ASSERT_TRUE(orvex::test::loadRecording("h264", recording));
    const fs::path media = orvex::test::tempDir() / "explorer";
    copyRecording(recording, media);
    // A folder as the input opens the explorer on it.
    PlayerWindow player({media.string()}, "player-explorer");
    ASSERT_TRUE(player.ok()) << player.process().output();

    // The recording's tile, once its stitched thumbnail is drawn.
    cv::Rect tile;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (tile.area() < 2000 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        tile = firstTile(player.grab());
    }
    ASSERT_GE(tile.area(), 2000) << player.process().output();
    const cv::Mat explorer = player.keep("player_explorer_tile");
    EXPECT_EQ(player.frame(), -1);  // no player yet

    // The explorer opens media in player mode, whose play/pause button stays over the middle of
    // the view, on the frame's mark, until a click on the picture hides the controls.
    player.click(tile.x + tile.width / 2, tile.y + tile.height / 2, 2);
    hideControls(player);
    EXPECT_EQ(player.settledFrame(1000, 60), 0) << player.process().output();
    const PixelStats stats = pixelStats(player.keep("player_from_explorer"));
    EXPECT_GT(stats.pictureShare, 0.2);

    // Escape: back to the explorer, which shows its tile again.
    player.key("Escape");
    // The explorer draws its tiles again over a few frames (slowly on a loaded machine): the
    // tile counts once two grabs in a row find it in the same place.
    cv::Rect back, previous;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((back.area() < 2000 || back != previous || player.frame() != -1) &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        previous = back;
        back = firstTile(player.grab());
    }
    player.keep("player_explorer_after_escape");
    EXPECT_EQ(player.frame(), -1);
    EXPECT_LE(std::abs(back.x - tile.x) + std::abs(back.y - tile.y), 4) << back << " " << tile;

    // The mouse's back button (X button 8) goes back from the player too.
    player.click(tile.x + tile.width / 2, tile.y + tile.height / 2, 2);
    hideControls(player);
    EXPECT_EQ(player.settledFrame(1000, 60), 0) << player.process().output();
    player.click(10, 10, 1, 8);
    const auto again = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (player.frame() != -1 && std::chrono::steady_clock::now() < again)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(player.frame(), -1);
    EXPECT_GE(firstTile(player.grab()).area(), 2000);

    // Escape in the explorer ends the program.
    player.key("Escape");
    EXPECT_EQ(player.process().wait(30), 0) << player.process().output();
}

namespace {

// The play/pause button of player mode: centred over the view, which is the window less the
// 60-point timeline at its bottom. True when its bright glyph is there (the play triangle, or the
// pause bars, near the centre).
cv::Point playButtonCentre(const cv::Mat& bgr) {
    return {bgr.cols / 2, (bgr.rows - 60) / 2};
}
bool buttonShown(const cv::Mat& bgr) {
    const cv::Point c = playButtonCentre(bgr);
    int n = 0;
    for (int y = c.y - 20; y <= c.y + 20; ++y) {
        for (int x = c.x - 20; x <= c.x + 20; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            if (std::min({p[0], p[1], p[2]}) > 225 &&
                std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 16)
                ++n;
        }
    }
    return n >= 100;
}

// The mean brightness of a 3 x 3 patch.
double brightness(const cv::Mat& bgr, cv::Point at) {
    const cv::Scalar m = cv::mean(bgr(cv::Rect(at.x - 1, at.y - 1, 3, 3)));
    return (m[0] + m[1] + m[2]) / 3;
}

}  // namespace

TEST(PlayerX11, APhotoShowsNoPlayControlAndNoSeekBar) {
    cv::Mat truth;
    const fs::path photo = scenePhoto(truth);
    ASSERT_FALSE(photo.empty());
    for (const bool playerMode : {true, false}) {
        SCOPED_TRACE(playerMode ? "player mode" : "editor");
        std::vector<std::string> args = {"-i", photo.string()};
        if (playerMode) args.insert(args.begin(), "--player_mode");
        PlayerWindow player(args, playerMode ? "photo-player-mode" : "photo-editor");
        ASSERT_TRUE(player.ok()) << player.process().output();
        shownPicture(player);
        // Time for a play symbol or a bar to show, had the player made them.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const cv::Mat shot = player.keep(playerMode ? "photo_player_mode" : "photo_editor");
        EXPECT_FALSE(buttonShown(shot));
        // The seek bar would fill the bottom 60 points with its bar, its time texts and its
        // strip of pictures: there every row is the clear colour or the photo's.
        int otherRows = 0;
        for (int y = shot.rows - 60; y < shot.rows; ++y) {
            const PixelStats row = pixelStats(shot(cv::Rect(0, y, shot.cols, 1)));
            cv::Scalar mean, spread;
            cv::meanStdDev(shot(cv::Rect(0, y, shot.cols, 1)), mean, spread);
            const bool clear = spread[0] < 3 && spread[1] < 3 && spread[2] < 3 && mean[0] < 30;
            if (!clear && row.pictureShare < 0.9) ++otherRows;
        }
        EXPECT_EQ(otherRows, 0) << "a seek bar under the photo";
        player.x().requestClose(player.window());
        EXPECT_EQ(player.process().wait(30), 0) << player.process().output();
    }
}

TEST(PlayerX11, PlayerModesButtonPlaysAndPausesAndADoubleClickTogglesFullScreen) {
    orvex::test::RecordingFolder recording;
    ASSERT_TRUE(orvex::test::loadRecording("h264", recording));
    const fs::path folder = copyRecording(recording, orvex::test::tempDir() / "media");
    PlayerWindow player({"--player_mode", "-i", folder.string()}, "player-mode-button");
    ASSERT_TRUE(player.ok()) << player.process().output();
    shownPicture(player);

    // Paused: the play symbol over the picture. The symbol is 90 pixels over 24 units: its
    // triangle covers the centre, and 1.96 units to the left, where a pause bar would be, the
    // dark disc shows.
    cv::Mat paused = player.grab();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!buttonShown(paused) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        paused = player.grab();
    }
    ASSERT_TRUE(buttonShown(paused)) << player.process().output();
    paused = player.keep("player_mode_paused");
    const cv::Point centre = playButtonCentre(paused), leftBar(centre.x - 7, centre.y);
    std::printf("button at %d,%d: paused centre %.0f, left of it %.0f\n", centre.x, centre.y,
                brightness(paused, centre), brightness(paused, leftBar));
    EXPECT_GT(brightness(paused, centre), 220);
    EXPECT_LT(brightness(paused, leftBar), 150);

    // A click on it plays: the pause symbol, its bars either side of a dark centre. (After two
    // seconds of playing the controls hide, the button with them.)
    player.click(centre.x, centre.y, 1);
    cv::Mat playing;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        playing = player.grab();
    } while (brightness(playing, leftBar) < 220 && std::chrono::steady_clock::now() < until);
    playing = player.keep("player_mode_playing");
    std::printf("playing centre %.0f, left bar %.0f\n", brightness(playing, centre),
                brightness(playing, leftBar));
    EXPECT_LT(brightness(playing, centre), 150);
    EXPECT_GT(brightness(playing, leftBar), 220);
    // Away from the button the picture is the same.
    const cv::Rect corner(20, 40, 60, 60);
    EXPECT_LT(cv::norm(cv::mean(playing(corner)) - cv::mean(paused(corner))), 4);

    // A double click on the picture asks for the desktop's full screen (Xvfb has no window
    // manager to resize the window, so the program's own line tells) and leaves the pointer where
    // it was on the screen.
    int wx = 0, wy = 0;
    positionOf(player.x().get(), player.window(), &wx, &wy);
    // Whether the program logs `line` within 10 s.
    const auto logs = [&](const std::string& line) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (player.process().output().find(line) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return player.process().output().find(line) != std::string::npos;
    };
    player.click(100, 100, 2);
    EXPECT_TRUE(logs("PlayerPanel full screen on"));
    const auto pointer = orvex::test::run("xdotool getmouselocation --shell");
    EXPECT_NE(pointer.output.find("X=" + std::to_string(wx + 100) + "\n"), std::string::npos)
        << pointer.output;
    EXPECT_NE(pointer.output.find("Y=" + std::to_string(wy + 100) + "\n"), std::string::npos)
        << pointer.output;
    // A second double click leaves it.
    player.click(100, 100, 2);
    EXPECT_TRUE(logs("PlayerPanel full screen off"));

    player.x().requestClose(player.window());
    EXPECT_EQ(player.process().wait(30), 0) << player.process().output();
}
