// The Orvex binary on Xvfb with its tracking library over a synthetic recording of a generator
// walker: the AI-tracking mode opened from the menu, the view turned until the walker shows, his
// marker clicked (which plays the clip), played to its end, which ends the tracked range, and
// the mode left, which saves. The key-frame file then holds one "trak" range and "tkdt" samples
// whose yaw follows the walker's within 5 degrees.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/shell/PlayerWindow.h"
#include "tests/states/AiTrackWindow.h"
#include "tests/states/WalkerRecording.h"

using namespace orvex::test::player;
using orvex::test::aitrack::count;
namespace fs = std::filesystem;
namespace walker = orvex::test::walker;

namespace {

// The bounding box of the walker's shirt in a window picture (BGR); empty when it is not shown.
cv::Rect shirtIn(const cv::Mat& picture) {
    std::vector<cv::Point> points;
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x) {
            const cv::Vec3b p = picture.at<cv::Vec3b>(y, x);
            if (p[0] > 110 && p[2] > 110 && p[1] * 2 < std::min(p[0], p[2])) points.emplace_back(x, y);
        }
    return points.size() < 30 ? cv::Rect() : cv::boundingRect(points);
}

double yawGap(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

TEST(AiTrackWalker, TheWindowTracksAWalkerIntoTheKeyFrameFile) {
    const fs::path folder = orvex::test::tempDir() / "media" / "walker";
    ASSERT_TRUE(walker::writeRecording(folder));
    const fs::path keyFrames = orvex::test::tempDir() / "walker_key_frames";
    std::ofstream(keyFrames) << "type=head;desc=\n";
    PlayerWindow player({"-k", keyFrames.string(), "-i", folder.string()}, "aitrack-walker");
    ASSERT_TRUE(player.ok()) << player.process().output();
    ASSERT_EQ(player.settledFrame(1000, 60), 0) << player.process().output();

    bool checked = false;
    cv::Mat shown = orvex::test::aitrack::openMode(player, checked);
    ASSERT_TRUE(checked) << "the AI-tracking item is checked";
    ASSERT_TRUE(player.process().waitForOutput("qmz detection index", 120)) << player.process().output();

    // The view is turned by dragging it until the walker stands in its middle part.
    cv::Rect shirt;
    for (int attempt = 0; attempt < 12; ++attempt) {
        shown = player.grab();
        shirt = shown.empty() ? cv::Rect() : shirtIn(shown);
        const int middle = shown.cols / 2;
        if (shirt.area() > 0 && std::abs(shirt.x + shirt.width / 2 - middle) < shown.cols / 4) break;
        player.drag(middle, shown.rows / 2, shirt.area() > 0 ? middle - (shirt.x + shirt.width / 2) : 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ASSERT_GT(shirt.area(), 0) << "the walker never showed";
    player.keep("states_aitrack_walker_markers");

    // His marker, a white sight, lies over him at the centre of his box.
    std::vector<cv::Point> sight;
    const cv::Rect inner(shirt.x + shirt.width / 10, shirt.y, shirt.width * 8 / 10, shirt.height * 2);
    for (int y = inner.y; y < std::min(inner.br().y, shown.rows); ++y)
        for (int x = inner.x; x < inner.br().x; ++x) {
            const cv::Vec3b p = shown.at<cv::Vec3b>(y, x);
            if (std::min({p[0], p[1], p[2]}) > 190 && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 40)
                sight.emplace_back(x, y);
        }
    ASSERT_GT(sight.size(), 10u) << "no marker over the walker";
    const cv::Rect marker = cv::boundingRect(sight);
    player.click(marker.x + marker.width / 2, marker.y + marker.height / 2, 1);
    const bool selected = player.process().waitForOutput("qmz setSelected 0x", 10);
    ASSERT_TRUE(selected) << player.process().output();

    // The selection plays the clip; its end ends the range, and closing the window saves it.
    ASSERT_TRUE(player.process().waitForOutput("stopAddKeyFrame type[3]", 180)) << player.process().output();
    player.keep("states_aitrack_walker_end");
    // Leaving the mode (the menu's key-frame item) saves the key-frame file.
    const size_t saves = count(player.process().output(), "KeyFrameManager save file");
    player.click(73, 40, 1, 1);
    for (int i = 0; i < 600 && count(player.process().output(), "KeyFrameManager save file") == saves; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string log = player.process().output();
    ASSERT_GT(count(log, "KeyFrameManager save file"), saves) << log;
    EXPECT_EQ(log.find("lost selected object"), std::string::npos) << "the walker was lost";
    const std::string stored = orvex::test::readFile(keyFrames);
    int ranges = 0;
    std::vector<std::pair<double, double>> samples;  // (t0, yaw)
    const std::regex sample("type=tkdt;wid=0;t0=([0-9]+);t1=[0-9]+;rx=([-0-9.e]+);");
    std::istringstream lines(stored);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("type=trak;", 0) == 0) ++ranges;
        std::smatch m;
        if (std::regex_search(line, m, sample)) samples.emplace_back(std::stod(m[1]), std::stod(m[2]));
    }
    EXPECT_EQ(ranges, 1) << stored << log;
    ASSERT_GE(samples.size(), size_t(walker::kFrames / 2)) << stored;
    double worst = 0;
    for (const auto& [t0, yaw] : samples) {
        const int frame = std::min(int(std::lround(t0 * walker::kFps / 1e6)), walker::kFrames - 1);
        worst = std::max(worst, yawGap(yaw, walker::yawAt(frame)));
    }
    EXPECT_LT(worst, 5.0);
    // The walker crossed the seam on the way.
    EXPECT_GT(walker::yawAt(0), 300);
    EXPECT_LT(walker::yawAt(walker::kFrames - 1), 60);
}

}  // namespace
