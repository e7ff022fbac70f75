// The Orvex binary's editing states on Xvfb, driven as a user would with synthetic pointer and
// key events (xdotool) over a synthetic recording: the grid scene of the camera program, held
// still, so the view's direction can be read from where the scene's meridians (every 30 degrees
// of longitude) and its coloured discs show. The desktop form's window is 1024 x 680 points at
// scale 1; the places clicked are those of its layout.
//
// The save dialog is a stand-in "zenity" on PATH that answers the proposed path (or the path in
// the file "answer" beside it, or cancels when that file holds "cancel") and records its calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/shell/PlayerWindow.h"

using namespace orvex::test::player;
namespace fs = std::filesystem;

namespace {

// Window points of the desktop chrome and the make-point panel.
struct Place {
    int x, y;
};
constexpr Place kBack{19, 40};
constexpr Place kSplitScreenItem{462, 40};
constexpr Place kKeyframeItem{72, 40};
constexpr Place kAspect{845, 20};
constexpr Place kSaveView{822, 59};
constexpr Place kExport{968, 59};
constexpr Place kScreenshot{898, 59};
constexpr Place kSeekBarButton{512, 650};
constexpr Place kYawRow{432, 544};
constexpr Place kFovRow{432, 569};
constexpr Place kTransitionRow{556, 569};
constexpr Place kDialogExport{512, 416};
constexpr Place kDialogDone{512, 561};
constexpr Place kDialogConfirm{580, 400};

void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The key-frame lines of a media ("type=mkpt;..."), from the per-user key-frame folder.
std::vector<std::string> keyFrameLines(const std::string& type) {
    std::vector<std::string> lines;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (!data) return lines;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(data, ec); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().filename().string().find("_key_frames") == std::string::npos) continue;
        std::ifstream in(it->path());
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("type=" + type + ";", 0) == 0) lines.push_back(line);
        }
    }
    return lines;
}

double field(const std::string& line, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(line, m, std::regex("(^|;)" + key + "=([-0-9.]+)"))) return NAN;
    return std::stod(m[2]);
}

// The light grey columns of a band of rows around `row` (the scene's meridians, dashed and soft),
// as the centres of runs: a column counts where some pixel of the band is grey and well above
// the ground's brown.
std::vector<double> meridiansOnRow(const cv::Mat& bgr, int row) {
    std::vector<double> centres;
    int start = -1;
    for (int x = 0; x <= bgr.cols; ++x) {
        bool line = false;
        for (int y = std::max(0, row - 6); x < bgr.cols && y <= std::min(bgr.rows - 1, row + 6) && !line; ++y) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
            line = lo > 115 && hi - lo < 45;
        }
        if (line && start < 0) start = x;
        if (!line && start >= 0) {
            centres.push_back((start + x - 1) / 2.0);
            start = -1;
        }
    }
    return centres;
}

// The centre of the pure-blue disc (longitude 120 on the equator), x; -1 when none shows.
double blueDiscX(const cv::Mat& bgr) {
    cv::Mat mask;
    cv::inRange(bgr, cv::Scalar(160, 0, 0), cv::Scalar(255, 70, 70), mask);
    const cv::Moments m = cv::moments(mask, true);
    return m.m00 < 30 ? -1 : m.m10 / m.m00;
}

cv::Mat frameAt(const fs::path& mp4, double seconds, const std::string& name) {
    const fs::path png = orvex::test::tempDir() / (name + ".png");
    const auto r = orvex::test::run("ffmpeg -v error -y -ss " + std::to_string(seconds) + " -i " + mp4.string() +
                                    " -frames:v 1 " + png.string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return cv::imread(png.string(), cv::IMREAD_COLOR);
}

// ffprobe's value of one entry of the first video stream (or of the format).
std::string probe(const fs::path& mp4, const std::string& entry) {
    const auto r = orvex::test::run("ffprobe -v error -select_streams v:0 -show_entries " + entry +
                                    " -of default=nw=1:nk=1 " + mp4.string());
    std::string out = r.output;
    out.erase(std::remove(out.begin(), out.end(), '\n'), out.end());
    return out;
}

class StateSession : public ::testing::Test {
protected:
    void SetUp() override {
        mMedia = orvex::test::tempDir() / "grid";
        if (!fs::exists(mMedia / "recording.json")) {
            // Two seconds and a frame at 30 frames per second: the last frame lies at 2 s.
            const auto made = orvex::test::run(
                orvex::test::binaryPath("tools/orvex_synthcam").string() +
                " recording --kind grid --still --frames 61 --fps 30 --size 256 --audio none "
                "--preview-width 256 --tools " +
                orvex::test::sourcePath("tools").string() + " --out-dir " + mMedia.string());
            ASSERT_EQ(made.exitCode, 0) << made.output;
        }
        mBin = orvex::test::tempDir() / "bin";
        fs::create_directories(mBin);
        std::ofstream(mBin / "zenity")
            << "#!/bin/sh\n"
               "echo \"$@\" >> \"$(dirname \"$0\")/calls\"\n"
               "for a in \"$@\"; do case \"$a\" in --filename=*) p=\"${a#--filename=}\";; esac; done\n"
               "a=\"$(dirname \"$0\")/answer\"\n"
               "if [ -f \"$a\" ]; then c=$(cat \"$a\"); [ \"$c\" = cancel ] && exit 1; echo \"$c\"; else echo \"$p\"; fi\n";
        fs::permissions(mBin / "zenity", fs::perms::owner_all);
        fs::remove(mBin / "answer");
        fs::remove(mBin / "calls");
    }

    std::vector<std::string> env() const {
        return {"SDL_AUDIODRIVER=dummy", "PATH=" + mBin.string() + ":" + std::getenv("PATH")};
    }

    std::unique_ptr<PlayerWindow> open(const std::string& tag) {
        auto window = std::make_unique<PlayerWindow>(std::vector<std::string>{"-i", mMedia.string()}, tag, env());
        EXPECT_TRUE(window->ok());
        if (!window->ok()) return window;
        const Geometry g = geometryOf(window->x().get(), window->window());
        EXPECT_EQ(g.width, 1024);
        EXPECT_EQ(g.height, 680);
        EXPECT_TRUE(window->process().waitForOutput("First frame timestamp", 20));
        pause(1500);
        return window;
    }

    static void click(PlayerWindow& w, Place p, int button = 1) { w.click(p.x, p.y, 1, button); }
    static void dragRow(PlayerWindow& w, Place p, int dx) { w.drag(p.x, p.y, dx); }
    static cv::Vec3b pixel(const cv::Mat& m, Place p) { return m.at<cv::Vec3b>(p.y, p.x); }
    static bool yellowish(cv::Vec3b p) { return p[2] > 200 && p[1] > 150 && p[0] < 80; }

    fs::path mMedia, mBin;
};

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
        pause(800);
        click(*w, kKeyframeItem);
        pause(1200);
        cv::Mat chrome = w->keep("states_pc_chrome");
        EXPECT_TRUE(yellowish(pixel(chrome, {kKeyframeItem.x - 22, 56}))) << "the menu's make-point item is checked";
        EXPECT_TRUE(yellowish(pixel(chrome, {kExport.x + 30, kExport.y}))) << "the export button";
        EXPECT_EQ(w->process().output().find("EditorStateMakePoint is not available"), std::string::npos);

        // Key frame at 0 s, then its yaw from 180 to 90 through the panel's yaw row and saved.
        click(*w, kSeekBarButton);
        pause(800);
        cv::Mat panel = w->keep("states_makepoint_panel");
        // The panel's dark box under the yaw row (it shows only on a key frame or pinned).
        const cv::Vec3b box = pixel(panel, {kYawRow.x - 20, kYawRow.y + 12});
        EXPECT_LT(box[0] + box[1] + box[2], 200);
        dragRow(*w, kYawRow, -450);
        pause(600);
        click(*w, kSaveView);
        pause(600);
        std::vector<std::string> points = keyFrameLines("mkpt");
        ASSERT_EQ(points.size(), 1u);
        EXPECT_NEAR(field(points[0], "rx"), 90, 1);
        EXPECT_EQ(field(points[0], "t0"), 0);

        // Play to the end (the clip pauses there), a key frame there turned to 180, linear.
        w->key("space");
        pause(3500);
        click(*w, kSeekBarButton);
        pause(800);
        dragRow(*w, kYawRow, 450);
        pause(600);
        click(*w, kTransitionRow);
        pause(500);
        click(*w, kSaveView);
        pause(600);
        points = keyFrameLines("mkpt");
        ASSERT_EQ(points.size(), 2u);
        EXPECT_NEAR(field(points[1], "rx"), 180, 1);
        EXPECT_EQ(field(points[1], "trans"), 0);
        EXPECT_GT(field(points[1], "t0"), 1900000);

        // Back saves and goes to the explorer: the chrome's bar is gone, the explorer's left bar
        // (grey 0.125) is there.
        pause(800);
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
        EXPECT_EQ(keyFrameLines("mkpt").size(), 2u);
    }
    const std::vector<std::string> saved = keyFrameLines("mkpt");
    ASSERT_EQ(saved.size(), 2u);
    const double t1 = field(saved[1], "t0");

    auto w = open("makepoint_again");
    ASSERT_TRUE(w->ok());
    // Both labels: the first under the delete button at the play head, the second where the strip
    // reaches the end (one tile a second: the strip is as wide as two of its heights here).
    cv::Mat reopened = w->keep("states_makepoint_reopened");
    const cv::Vec3b endLabel = pixel(reopened, {kSeekBarButton.x + 120, kSeekBarButton.y});
    EXPECT_GT(endLabel[0], 180) << "the end key frame's label (blue)";
    EXPECT_LT(endLabel[2], 150);

    // The export dialog, confirmed: the stand-in dialog takes the proposed name.
    click(*w, kExport);
    pause(1500);
    w->keep("states_export_dialog");
    click(*w, kDialogExport);
    fs::path out;
    // Two seconds of 1080p on a software renderer, beside other work: up to two minutes.
    for (int i = 0; i < 1200 && out.empty(); ++i) {
        pause(100);
        const std::string calls = slurp(mBin / "calls");
        std::smatch m;
        if (std::regex_search(calls, m, std::regex("--filename=(\\S+\\.mp4)"))) {
            if (w->process().output().find("onExportEnd") != std::string::npos) out = m[1].str();
        }
    }
    ASSERT_FALSE(out.empty()) << w->process().output();
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(probe(out, "stream=width"), "1920");
    EXPECT_EQ(probe(out, "stream=height"), "1080");
    // The dialog's 1080P flat preset at the view's 16:9, as long as the clip.
    EXPECT_NEAR(std::stod(probe(out, "format=duration")), (t1 + 33333) / 1e6, 0.05);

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

}  // namespace
