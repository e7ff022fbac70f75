// The make-point session and the screenshots through the Orvex binary on Xvfb (the fixture and
// the places clicked are in StateSession.h).
#include <gtest/gtest.h>

#include "tests/states/StateSession.h"

using namespace orvex::test::states;
using namespace orvex::test::player;
namespace fs = std::filesystem;

namespace {

// The make-point session of a user: the menu opens the mode, two view key frames set through the
// information panel's rows (yaw 90 at 0 s, yaw 180 at the end, the second linear), back saves
// and returns to the explorer, reopening shows both labels, and the export writes a flat MP4
// whose frame at 1 s looks half-way between the two views.
TEST_F(StateSession, MakePointKeyFramesSaveReopenAndExport) {
    {
        auto w = open("makepoint_first");
        ASSERT_TRUE(w->ok());
        // Another mode and back through the desktop menu.
        click(*w, kSplitScreenItem);
        waitShown(*w, [](const cv::Mat& m) { return yellowish(pixel(m, {kSplitScreenItem.x - 22, 56})); });
        click(*w, kKeyframeItem);
        waitShown(*w, [](const cv::Mat& m) { return yellowish(pixel(m, {kKeyframeItem.x - 22, 56})); });
        cv::Mat chrome = w->keep("states_pc_chrome");
        EXPECT_TRUE(yellowish(pixel(chrome, {kKeyframeItem.x - 22, 56}))) << "the menu's make-point item is checked";
        EXPECT_TRUE(yellowish(pixel(chrome, {kExport.x + 30, kExport.y}))) << "the export button";
        EXPECT_EQ(w->process().output().find("EditorStateMakePoint is not available"), std::string::npos);

        // Key frame at 0 s, then its yaw from 180 to 90 through the panel's yaw row and saved.
        click(*w, kSeekBarButton);
        waitShown(*w, panelShown);
        cv::Mat panel = w->keep("states_makepoint_panel");
        // The panel's dark box under the yaw row (it shows only on a key frame or pinned).
        const cv::Vec3b box = pixel(panel, {kYawRow.x - 20, kYawRow.y + 12});
        EXPECT_LT(box[0] + box[1] + box[2], 200);
        // The window takes the events in order: the save comes after the drag.
        dragRow(*w, kYawRow, -450);
        click(*w, kSaveView);
        waitKeyFrameLines("mkpt", 1);
        std::vector<std::string> points = keyFrameLines(mName, "mkpt");
        ASSERT_EQ(points.size(), 1u);
        EXPECT_NEAR(field(points[0], "rx"), 90, 1);
        EXPECT_EQ(field(points[0], "t0"), 0);

        // Play to the end (the clip pauses there), a key frame there turned to 180, linear.
        playToTheEnd(*w);
        click(*w, kSeekBarButton);
        dragRow(*w, kYawRow, 450);
        click(*w, kTransitionRow);
        click(*w, kSaveView);
        waitKeyFrameLines("mkpt", 2);
        points = keyFrameLines(mName, "mkpt");
        ASSERT_EQ(points.size(), 2u);
        EXPECT_NEAR(field(points[1], "rx"), 180, 1);
        EXPECT_EQ(field(points[1], "trans"), 0);
        EXPECT_GT(field(points[1], "t0"), 1950000);

        // Back saves and goes to the explorer: the chrome's bar is gone, the explorer's left bar
        // (grey 0.125) is there.
        click(*w, kBack);
        // The explorer lists the folder first: wait for its left bar.
        for (int i = 0; i < 40; ++i) {
            const cv::Mat now = w->grab();
            if (!now.empty() && std::abs(int(pixel(now, {100, 400})[0]) - 32) <= 6) break;
            pause(150);
        }
        cv::Mat explorer = w->keep("states_back_to_explorer");
        const cv::Vec3b bar = pixel(explorer, {100, 400});
        EXPECT_NEAR(bar[0], 32, 6);
        EXPECT_FALSE(yellowish(pixel(explorer, {kKeyframeItem.x - 22, 56})));
        EXPECT_EQ(keyFrameLines(mName, "mkpt").size(), 2u);
    }
    const std::vector<std::string> saved = keyFrameLines(mName, "mkpt");
    ASSERT_EQ(saved.size(), 2u);
    const double t1 = field(saved[1], "t0");

    auto w = open("makepoint_again");
    ASSERT_TRUE(w->ok());
    // Both labels: the first under the delete button at the play head, the second where the strip
    // reaches the end (one tile a second: the strip is as wide as two of its heights here).
    cv::Mat reopened = w->keep("states_makepoint_reopened");
    const cv::Vec3b endLabel = pixel(reopened, {kSeekBarButton.x + 120, kSeekBarButton.y});
    EXPECT_GT(endLabel[0], 140) << "the end key frame's label (blue)";
    EXPECT_GT(endLabel[0], endLabel[2] + 60);

    // The export dialog, confirmed: the stand-in dialog takes the proposed name.
    const size_t logged = w->process().output().size();
    click(*w, kExport);
    for (int i = 0; i < 400 && w->process().output().find("encode exportStitchInfo", logged) == std::string::npos; ++i)
        pause(50);
    w->keep("states_export_dialog");
    click(*w, kDialogExport);
    fs::path out;
    // Two seconds of 1080p on a software renderer, beside other work: up to two minutes.
    for (int i = 0; i < 1200 && out.empty(); ++i) {
        pause(100);
        const std::string calls = slurp(mBin / "calls");
        std::smatch m;
        if (std::regex_search(calls, m, std::regex("--filename=(\\S+\\.mp4)"))) {
            // The statistics line follows the end line.
            if (w->process().output().find("\"exportDur\"") != std::string::npos) out = m[1].str();
        }
    }
    ASSERT_FALSE(out.empty()) << w->process().output();
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(probe(out, "stream=width"), "1920");
    EXPECT_EQ(probe(out, "stream=height"), "1080");
    // As the dialog's choice went to the export (its statistics line): 1080P flat at the view's
    // 16:9, as long as the clip.
    std::smatch stats;
    const std::string log = w->process().output();
    ASSERT_TRUE(std::regex_search(log, stats, std::regex("\"exportDur\":\"([0-9.]+)\".*\"exportResolution\":\"([0-9]+)\\*([0-9]+)\"")));
    EXPECT_EQ(probe(out, "stream=width"), stats[2].str());
    EXPECT_EQ(probe(out, "stream=height"), stats[3].str());
    EXPECT_NEAR(std::stod(probe(out, "format=duration")), std::stod(stats[1].str()), 1.0 / 30 + 0.01);
    EXPECT_NEAR(std::stod(stats[1].str()), t1 / 1e6, 0.04);

    // Frame at 1 s: the yaw half-way, 90 + 90 x 1 / t1 (135 for a clip of two seconds). The two
    // meridians nearest the centre are those of 120 and 150 degrees, the blue disc of 120 on the
    // left one.
    const double yaw = 90 + 90 * 1e6 / t1;
    EXPECT_NEAR(yaw, 135, 1.5);
    const cv::Mat f = frameAt(out, 1.0, "states_export_1s");
    ASSERT_FALSE(f.empty());
    cv::imwrite((fs::path(std::getenv("ORVEX_BINARY_DIR")) / "screenshots" / "states_export_1s.png").string(), f);
    // Between the horizon and the lower parallel, which crosses the middle lower down.
    const std::vector<double> lines = meridiansOnRow(f, f.rows * 62 / 100);
    const double centre = f.cols / 2.0;
    double left = -1e9, right = 1e9;
    for (double x : lines) {
        if (x < centre) left = std::max(left, x);
        if (x > centre) right = std::min(right, x);
    }
    ASSERT_GT(left, 0) << ::testing::PrintToString(lines);
    ASSERT_LT(right, f.cols);
    EXPECT_NEAR((left + right) / 2, centre, f.cols * 0.02) << left << " " << right;
    const double blue = blueDiscX(f);
    EXPECT_NEAR(blue, left, f.cols * 0.03);
    // At 0 s the view looks at 90 degrees: a meridian crosses the centre and the disc of 120 is
    // right of it.
    const cv::Mat f0 = frameAt(out, 0.0, "states_export_0s");
    const std::vector<double> lines0 = meridiansOnRow(f0, f0.rows * 62 / 100);
    EXPECT_TRUE(std::any_of(lines0.begin(), lines0.end(), [&](double x) { return std::abs(x - centre) < f0.cols * 0.02; }));
    EXPECT_GT(blueDiscX(f0), centre);
}

// Screenshots: the proposed names count up only on success, a cancelled dialog uses no number,
// a write that fails shows the error toast, and a source on a camera card proposes the Desktop.
// Also the make-point panel's pin, clamps and reset through the binary.
TEST_F(StateSession, ScreenshotsAndThePanel) {
    const fs::path desktop = fs::path(std::getenv("HOME")) / "Desktop";
    fs::create_directories(desktop);
    {
        auto w = open("screenshots");
        ASSERT_TRUE(w->ok());
        const fs::path folder = mMedia.parent_path();
        // A shot is taken once the stand-in dialog has answered; the picture is written after it.
        int answered = 0;
        auto shoot = [&](const fs::path& written = {}) {
            click(*w, kScreenshot);
            EXPECT_TRUE(waitDialogsAnswered(++answered));
            for (int i = 0; i < 400 && !written.empty() && !fs::exists(written); ++i) pause(50);
        };
        shoot(folder / (mName + "_screenshot_00.jpg"));
        EXPECT_TRUE(fs::exists(folder / (mName + "_screenshot_00.jpg")));
        shoot(folder / (mName + "_screenshot_01.jpg"));
        EXPECT_TRUE(fs::exists(folder / (mName + "_screenshot_01.jpg")));
        std::ofstream(mBin / "answer") << "cancel";
        shoot();
        fs::remove(mBin / "answer");
        shoot(folder / (mName + "_screenshot_02.jpg"));
        EXPECT_TRUE(fs::exists(folder / (mName + "_screenshot_02.jpg"))) << "the cancelled one used no number";
        EXPECT_FALSE(fs::exists(folder / (mName + "_screenshot_03.jpg")));
        const std::string calls = slurp(mBin / "calls");
        EXPECT_NE(calls.find("--filename=" + (folder / (mName + "_screenshot_02.jpg")).string()), std::string::npos) << calls;
        // A folder that does not exist: the error toast, no number used.
        std::ofstream(mBin / "answer") << (folder / "missing" / "shot.jpg").string();
        click(*w, kScreenshot);
        EXPECT_TRUE(waitDialogsAnswered(++answered));
        EXPECT_TRUE(w->process().waitForOutput("saveScreenshot: writing", 20));
        w->keep("states_screenshot_failed_toast");
        EXPECT_NE(w->process().output().find("saveScreenshot: writing"), std::string::npos);
        EXPECT_EQ(w->process().output().find("Screenshot saved to " + (folder / "missing").string()),
                  std::string::npos);
        fs::remove(mBin / "answer");
        shoot(folder / (mName + "_screenshot_03.jpg"));
        EXPECT_TRUE(fs::exists(folder / (mName + "_screenshot_03.jpg")));

        // The panel on a key frame at 0 s: pinned, the field of view dragged far beyond its
        // limit, the yaw turned and reset with a right click, then saved.
        click(*w, kSeekBarButton);
        waitShown(*w, panelShown);
        click(*w, kPin);
        dragRow(*w, kFovRow, 1000);
        dragRow(*w, kYawRow, -300);
        click(*w, kYawRow, 3);
        w->keep("states_makepoint_panel_clamped");
        click(*w, kSaveView);
        waitKeyFrameLines("mkpt", 1);
        const std::vector<std::string> points = keyFrameLines(mName, "mkpt");
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(field(points[0], "fov"), 165) << points[0];
        EXPECT_EQ(field(points[0], "scale"), -1) << points[0];
        EXPECT_EQ(field(points[0], "rx"), 180) << points[0];
        // The pin comes back on the next start, where no key frame lies (the end of the clip).
    }
    {
        auto w = open("pinned");
        ASSERT_TRUE(w->ok());
        playToTheEnd(*w);
        cv::Mat pinned = w->keep("states_makepoint_panel_pinned");
        const cv::Vec3b box = pixel(pinned, {kYawRow.x - 20, kYawRow.y + 12});
        EXPECT_LT(box[0] + box[1] + box[2], 200) << "the panel's dark box";
    }
    // A source inside a camera card's DCIM folder proposes the Desktop.
    const fs::path card = orvex::test::tempDir() / "card" / "DCIM";
    fs::create_directories(card);
    fs::copy(mMedia, card / "cardclip", fs::copy_options::recursive | fs::copy_options::skip_existing);
    fs::remove(mBin / "calls");
    auto w = std::make_unique<PlayerWindow>(std::vector<std::string>{"-i", (card / "cardclip").string()}, "card", env());
    ASSERT_TRUE(w->ok());
    ASSERT_TRUE(w->process().waitForOutput("First frame timestamp", 20));
    pause(1500);
    const int answeredBefore = dialogsAnswered();
    click(*w, kScreenshot);
    EXPECT_TRUE(waitDialogsAnswered(answeredBefore + 1));
    for (int i = 0; i < 400 && !fs::exists(desktop / "cardclip_screenshot_00.jpg"); ++i) pause(50);
    EXPECT_NE(slurp(mBin / "calls").find("--filename=" + (desktop / "cardclip_screenshot_00.jpg").string()),
              std::string::npos)
        << slurp(mBin / "calls");
    EXPECT_TRUE(fs::exists(desktop / "cardclip_screenshot_00.jpg"));
}

}  // namespace
