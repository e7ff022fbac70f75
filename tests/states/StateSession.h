#pragma once
// The fixture of the Orvex binary's editing states on Xvfb, driven as a user would with synthetic pointer and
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
#include <functional>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/shell/PlayerWindow.h"

namespace orvex::test::states {

using namespace orvex::test::player;
namespace fs = std::filesystem;

// Window points of the desktop chrome and the make-point panel.
struct Place {
    int x, y;
};
constexpr Place kBack{19, 40};
constexpr Place kSplitScreenItem{462, 40};
constexpr Place kKeyframeItem{72, 40};
constexpr Place kSaveView{822, 59};
constexpr Place kExport{968, 59};
constexpr Place kScreenshot{898, 59};
constexpr Place kSeekBarButton{512, 650};
constexpr Place kYawRow{432, 544};
constexpr Place kFovRow{432, 569};
constexpr Place kTransitionRow{556, 569};
constexpr Place kDialogExport{512, 416};
constexpr Place kSingleButton{273, 547};
constexpr Place kFourButton{652, 547};
// Corners of those two buttons: their yellow when checked (the icons' middles are white lines).
constexpr Place kSingleCorner{256, 530};
constexpr Place kFourCorner{635, 530};
constexpr Place kPin{612, 538};

inline void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// How often `what` stands in `text`.
inline int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Waits until the program has logged `what` at least `count` times.
inline bool waitForCount(OrvexProcess& p, const std::string& what, int count, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (countOf(p.output(), what) >= count) return true;
        pause(50);
    }
    return countOf(p.output(), what) >= count;
}

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The key-frame lines of one kind ("mkpt": "type=mkpt;...") in the key-frame file of the media
// named `media`, from the per-user key-frame folder.
inline std::vector<std::string> keyFrameLines(const std::string& media, const std::string& type) {
    std::vector<std::string> lines;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (!data) return lines;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(data, ec); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().filename().string() != media + "_key_frames") continue;
        std::ifstream in(it->path());
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("type=" + type + ";", 0) == 0) lines.push_back(line);
        }
    }
    return lines;
}

inline double field(const std::string& line, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(line, m, std::regex("(^|;)" + key + "=([-0-9.]+)"))) return NAN;
    return std::stod(m[2]);
}

// The light grey columns of a band of rows around `row` (the scene's meridians, dashed and soft),
// as the centres of runs: a column counts where some pixel of the band is grey and well above
// the ground's brown.
inline std::vector<double> meridiansOnRow(const cv::Mat& bgr, int row) {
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
inline double blueDiscX(const cv::Mat& bgr) {
    cv::Mat mask;
    cv::inRange(bgr, cv::Scalar(160, 0, 0), cv::Scalar(255, 70, 70), mask);
    const cv::Moments m = cv::moments(mask, true);
    return m.m00 < 30 ? -1 : m.m10 / m.m00;
}

inline cv::Mat frameAt(const fs::path& mp4, double seconds, const std::string& name) {
    const fs::path png = orvex::test::tempDir() / (name + ".png");
    const auto r = orvex::test::run("ffmpeg -v error -y -ss " + std::to_string(seconds) + " -i " + mp4.string() +
                                    " -frames:v 1 " + png.string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return cv::imread(png.string(), cv::IMREAD_COLOR);
}

// ffprobe's value of one entry of the first video stream (or of the format).
inline std::string probe(const fs::path& mp4, const std::string& entry) {
    const auto r = orvex::test::run("ffprobe -v error -select_streams v:0 -show_entries " + entry +
                                    " -of default=nw=1:nk=1 " + mp4.string());
    std::string out = r.output;
    out.erase(std::remove(out.begin(), out.end(), '\n'), out.end());
    return out;
}

class StateSession : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path made = orvex::test::tempDir() / "grid";
        if (!fs::exists(made / "recording.json")) {
            // Two seconds and a frame at 30 frames per second: the last frame lies at 2 s.
            const auto run = orvex::test::run(
                orvex::test::binaryPath("tools/orvex_synthcam").string() +
                " recording --kind grid --still --frames 61 --fps 30 --size 256 --audio none "
                "--preview-width 256 --tools " +
                orvex::test::sourcePath("tools").string() + " --out-dir " + made.string());
            ASSERT_EQ(run.exitCode, 0) << run.output;
        }
        // Each test edits a copy of its own name: key frames and preferences are kept per media
        // name in the per-user folder, which the tests of this program share.
        mName = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        mMedia = orvex::test::tempDir() / mName;
        fs::remove_all(mMedia);
        fs::copy(made, mMedia, fs::copy_options::recursive);
        mBin = orvex::test::tempDir() / "bin";
        fs::create_directories(mBin);
        std::ofstream(mBin / "zenity")
            << "#!/bin/sh\n"
               "echo \"$@\" >> \"$(dirname \"$0\")/calls\"\n"
               "for a in \"$@\"; do case \"$a\" in --filename=*) p=\"${a#--filename=}\";; esac; done\n"
               "a=\"$(dirname \"$0\")/answer\"\n"
               "if [ -f \"$a\" ]; then c=$(cat \"$a\"); else c=\"$p\"; fi\n"
               "echo x >> \"$(dirname \"$0\")/answered\"\n"
               "[ \"$c\" = cancel ] && exit 1; echo \"$c\"\n";
        fs::permissions(mBin / "zenity", fs::perms::owner_all);
        fs::remove(mBin / "answer");
        fs::remove(mBin / "calls");
        fs::remove(mBin / "answered");
    }

    // How many times the stand-in dialog has read its answer.
    int dialogsAnswered() const {
        const std::string text = slurp(mBin / "answered");
        return int(std::count(text.begin(), text.end(), '\n'));
    }

    // Waits (bounded) until the stand-in dialog has answered `count` times in all.
    bool waitDialogsAnswered(int count, double seconds = 60) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (dialogsAnswered() < count && std::chrono::steady_clock::now() < end) pause(50);
        return dialogsAnswered() >= count;
    }

    // Waits (bounded) until `shows` holds for the window's picture; gives the last picture.
    static cv::Mat waitShown(PlayerWindow& w, const std::function<bool(const cv::Mat&)>& shows, double seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        cv::Mat m = w.grab();
        while ((m.empty() || !shows(m)) && std::chrono::steady_clock::now() < end) {
            pause(50);
            m = w.grab();
        }
        return m;
    }

    // Waits (bounded) until the media's key-frame file holds `count` lines of `type`.
    bool waitKeyFrameLines(const std::string& type, size_t count, double seconds = 20) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (keyFrameLines(mName, type).size() != count && std::chrono::steady_clock::now() < end) pause(50);
        return keyFrameLines(mName, type).size() == count;
    }

    // Makes (once) a synthetic recording `name` with the camera program's recording options
    // `options` and puts a copy of it in place of the test's media.
    void useRecording(const std::string& name, const std::string& options) {
        const fs::path made = orvex::test::tempDir() / name;
        if (!fs::exists(made / "recording.json")) {
            const auto run = orvex::test::run(orvex::test::binaryPath("tools/orvex_synthcam").string() + " recording " +
                                              options + " --tools " + orvex::test::sourcePath("tools").string() +
                                              " --out-dir " + made.string());
            ASSERT_EQ(run.exitCode, 0) << run.output;
        }
        fs::remove_all(mMedia);
        fs::copy(made, mMedia, fs::copy_options::recursive);
    }

    // A key pressed with the pointer resting over the view, after the window has settled.
    static void keyOverView(PlayerWindow& w, const std::string& name) {
        pause(1500);
        int wx = 0, wy = 0;
        positionOf(w.x().get(), w.window(), &wx, &wy);
        const auto r = orvex::test::run("xdotool mousemove " + std::to_string(wx + 500) + " " + std::to_string(wy + 300) +
                                        " sleep 0.3 key --clearmodifiers " + name);
        EXPECT_EQ(r.exitCode, 0) << r.output;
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
    // The make-point panel's dark box under the yaw row (it shows only on a key frame or pinned).
    static bool panelShown(const cv::Mat& m) {
        const cv::Vec3b box = pixel(m, {kYawRow.x - 20, kYawRow.y + 12});
        return box[0] + box[1] + box[2] < 200;
    }

    // Space, then waits until playback has started (the strip moves) and has stopped at the end
    // (the strip stands still).
    static void playToTheEnd(PlayerWindow& w, double seconds = 40) {
        const cv::Mat first = w.grab();
        w.key("space");
        const auto strip = [](const cv::Mat& m) { return m(cv::Rect(0, kSeekBarButton.y - 20, m.cols, 40)).clone(); };
        if (!first.empty()) {
            const cv::Mat before = strip(first);
            waitShown(w, [&](const cv::Mat& m) { return cv::norm(strip(m), before, cv::NORM_INF) > 0; }, seconds);
        }
        waitStill(w, seconds);
    }

    // Waits until the seek bar's strip has stood still for 600 ms (playback ended or paused).
    static void waitStill(PlayerWindow& w, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        cv::Mat last;
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            const cv::Mat now = w.grab();
            if (now.empty()) continue;
            const cv::Mat strip = now(cv::Rect(0, kSeekBarButton.y - 20, now.cols, 40)).clone();
            if (last.empty() || cv::norm(strip, last, cv::NORM_INF) > 0) {
                last = strip;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::milliseconds(600)) {
                return;
            }
            pause(100);
        }
        ADD_FAILURE() << "the strip kept moving";
    }

    std::string mName;
    fs::path mMedia, mBin;
};

}  // namespace orvex::test::states
