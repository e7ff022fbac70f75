// A trim and speed session over the Orvex binary in a real X window (Xvfb), driven as a user
// would with synthetic clicks over the synthetic recording whose frames carry their index. Every
// step waits on the program's state (its log lines, the frame shown, the key-frame file), never
// on a fixed pause. Into the speed mode: one range recorded with the seek bar's start and stop
// button while playing, set to 2x on the wheel; into the trim mode: two kept ranges recorded the
// same way and a third one still being recorded when the desktop back button is pressed (it is
// dropped, the rest saved). A second start shows the ranges again, and the export through the
// dialog keeps exactly the kept frames, every second one inside the 2x range, with its sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/media/MediaTestUtil.h"
#include "tests/media/RecordingFolder.h"
#include "tests/shell/PlayerWindow.h"

using namespace orvex::test::player;

namespace {

// Places in the 1024 x 680 desktop window (points at 96 DPI).
constexpr int kTrimX = 137, kSpeedX = 397, kMenuY = 40;  // the editor menu's items
constexpr int kBackX = 19, kBackY = 40;                  // the chrome's back button
constexpr int kEditX = 512, kEditY = 650;                // the seek bar's start / stop button
constexpr int kWheelX = 572, kWheelY = 557;              // the speed wheel on the desktop
constexpr int kExportX = 968, kExportY = 59;             // the chrome's export button
constexpr int kDialogExportX = 512, kDialogExportY = 416;
constexpr double kFps = 30;

std::vector<std::string> linesOf(const fs::path& path, const std::string& prefix) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
}

double field(const std::string& line, const std::string& key) {
    const size_t at = line.find(";" + key + "=");
    return at == std::string::npos ? -1 : std::strtod(line.c_str() + at + key.size() + 2, nullptr);
}

size_t count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

class Session {
public:
    Session(const fs::path& media, const std::string& tag, const std::vector<std::string>& env)
        : mWindow({"-i", media.string()}, tag, env) {}

    PlayerWindow& w() { return mWindow; }
    std::string log() { return mWindow.process().output(); }

    // Waits until the log holds `needle` more than `seen` times.
    bool waitLog(const std::string& needle, size_t seen = 0, double seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (count(log(), needle) > seen) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "no " << needle << " after " << seen << "\n" << log();
        return false;
    }
    // The pointer to a point of the window, and a press there that follows at once.
    void point(int x, int y) {
        int wx = 0, wy = 0;
        positionOf(mWindow.x().get(), mWindow.window(), &wx, &wy);
        orvex::test::run("xdotool mousemove " + std::to_string(wx + x) + " " + std::to_string(wy + y));
    }
    void press() { orvex::test::run("xdotool click 1"); }
    void key(const std::string& name) { orvex::test::run("xdotool key --clearmodifiers " + name); }
    // Turns the speed wheel to `target` as a user watching its value would: pressed, moved
    // two values the other way at once (past the press's slop), then a point at a time until the
    // state applies the target, on by half a value to its middle, and released after trembling
    // there, so no speed is left to fling the wheel on.
    float turnWheelTo(int x, int y, float target) {
        int wx = 0, wy = 0;
        positionOf(mWindow.x().get(), mWindow.window(), &wx, &wy);
        auto move = [&](int px) {
            orvex::test::run("xdotool mousemove " + std::to_string(wx + px) + " " + std::to_string(wy + y));
        };
        move(x);
        orvex::test::run("xdotool mousedown 1");
        int px = x + 13;
        move(px);
        for (int i = 0; i < 200 && lastSpeed() != target; ++i) move(--px);
        for (int i = 0; i < 3; ++i) move(--px);
        for (int i = 0; i < 8; ++i) move(px + (i % 2 == 0 ? 1 : 0));
        orvex::test::run("xdotool sleep 0.3 mouseup 1");
        return settledSpeed();
    }
    // A click on the menu item that leads to `mode`, once the switch has happened.
    bool enter(int x, int mode) {
        const std::string line = "switchEditorState mode[" + std::to_string(mode) + "]";
        const size_t seen = count(log(), line);
        mWindow.click(x, kMenuY, 1);
        return waitLog(line, seen);
    }
    // The frame shown once playback has reached `index`.
    int playTo(int index) {
        const int f = mWindow.waitFrame([&](int f) { return f >= index; }, 20);
        if (f < 0) mWindow.keep("states_session_stuck");
        return f;
    }
    // The start / stop button, pressed while the pointer already rests on it; returns once the
    // key-frame manager took the press.
    bool edit(const std::string& line, int type) {
        const std::string needle = line + " type[" + std::to_string(type) + "]";
        const size_t seen = count(log(), needle);
        press();
        return waitLog(needle, seen);
    }
    // Waits until the seek bar's strip changes (playback goes on); false after 10 s.
    bool stripMoves() {
        const cv::Mat first = mWindow.grab();
        const cv::Rect strip(0, kEditY - 25, 1024, 50);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            const cv::Mat now = mWindow.grab();
            if (!now.empty() && !first.empty() && cv::norm(now(strip), first(strip), cv::NORM_INF) > 40) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Waits until the strip has stood still for 400 ms (paused); false after 10 s.
    bool stripStill() {
        const cv::Rect strip(0, kEditY - 25, 1024, 50);
        cv::Mat last;
        auto since = std::chrono::steady_clock::now();
        const auto end = since + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            const cv::Mat now = mWindow.grab();
            if (now.empty()) continue;
            if (last.empty() || cv::norm(now(strip), last, cv::NORM_INF) > 40) {
                last = now(strip).clone();
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::milliseconds(400)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The last speed the state applied; 0 when none yet.
    float lastSpeed() {
        const std::string text = log();
        float speed = 0;
        const std::regex line("applySpeed t0\\[-?[0-9]+\\] speed\\[([0-9.]+)\\]");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
            speed = std::stof((*it)[1].str());
        return speed;
    }
    // The speed once the wheel has settled (no new value for 400 ms).
    float settledSpeed() {
        size_t seen = count(log(), "applySpeed");
        auto since = std::chrono::steady_clock::now();
        const auto end = since + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            const size_t now = count(log(), "applySpeed");
            if (now != seen) {
                seen = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::milliseconds(400)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return lastSpeed();
    }
    // The desktop back button: it saves and returns to the explorer.
    bool back() {
        const size_t seen = count(log(), "KeyFrameManager save file");
        mWindow.click(kBackX, kBackY, 1);
        return waitLog("KeyFrameManager save file", seen);
    }
    // The same, pressed at once on a pointer already resting on it.
    bool backNow() {
        const size_t seen = count(log(), "KeyFrameManager save file");
        press();
        return waitLog("KeyFrameManager save file", seen);
    }
    int close() {
        mWindow.x().requestClose(mWindow.window());
        return mWindow.process().wait(30);
    }

private:
    PlayerWindow mWindow;
};

// A frame's time, whole microseconds as the play head stamps the ranges.
double frameTime(int f) {
    return std::round(f * 1e6 / kFps);
}

// Whether frame `f` is one of the range's frames: those from its start up to the one before its
// end time, as many as it lasts in frames (a frame counts as reached 1 ms before its time).
bool holds(const std::string& line, int f) {
    const double t0 = field(line, "t0"), t1 = field(line, "t1"), t = frameTime(f);
    return t0 - 1000 <= t && t < std::max(t1 - 1000, t0 + 1);
}

// The source frames an export shows, worked out from the kept frames alone: each kept frame in
// order, and inside the fast range every second one (the step counted in kept time, so a cut in
// between does not start the pattern again), never passing over the first frame after it.
std::vector<int> expectedFrames(const std::vector<int>& kept, const std::function<bool(int)>& fast) {
    std::vector<int> shown;
    for (size_t i = 0; i < kept.size();) {
        shown.push_back(kept[i]);
        i += fast(kept[i]) && i + 1 < kept.size() && fast(kept[i + 1]) ? 2 : 1;
    }
    return shown;
}

}  // namespace

TEST(TrimSpeedSession, RangesRecordedByClicksAreSavedShownAgainAndExported) {
    orvex::test::RecordingFolder recording;
    ASSERT_TRUE(orvex::test::loadRecording("h264", recording));
    const fs::path folder = copyRecording(recording, orvex::test::tempDir() / "media");
    const char* data = std::getenv("XDG_DATA_HOME");
    const fs::path dataHome = data && *data ? fs::path(data) : fs::path(std::getenv("HOME")) / ".local/share";
    const fs::path keyFrames = dataHome / "tessary/editor/keyframe" / (folder.filename().string() + "_key_frames");
    // Stabilisation off: the view turns with the camera, so every frame's mark stays in its
    // middle and reads back, in the window and in the export.
    fs::create_directories(keyFrames.parent_path());
    std::ofstream(keyFrames) << "type=head;desc=\ntype=stab;wid=65535;t0=0;t1=1001;axis=0.000000;lerp=0.300000\n";
    // The user has asked not to see the high-speed notice again.
    fs::create_directories(dataHome / "tessary/editor");
    std::ofstream(dataHome / "tessary/editor/preferences.txt", std::ios::app) << "user_option_high_speed_lag|1\n";
    // The export's save dialog: a stand-in "zenity" that takes the proposed name.
    const fs::path bin = orvex::test::tempDir() / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "zenity") << "#!/bin/sh\n"
                                     "echo \"$@\" >> \"$(dirname \"$0\")/calls\"\n"
                                     "for a in \"$@\"; do case \"$a\" in --filename=*) echo \"${a#--filename=}\";; esac; done\n";
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    const std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy", "PATH=" + bin.string() + ":" + std::getenv("PATH")};

    {
        Session s(folder, "trim-speed-session-speed", env);
        ASSERT_TRUE(s.w().ok()) << s.log();
        ASSERT_EQ(s.w().settledFrame(500, 60), 0) << s.log();
        ASSERT_TRUE(s.enter(kSpeedX, 2));
        // A range from the start, recorded while playing, stopped (which pauses) on it.
        s.point(kEditX, kEditY);
        ASSERT_TRUE(s.edit("startAddKeyFrame", 2));
        s.key("space");
        ASSERT_GE(s.playTo(3), 0) << "shows " << s.w().frame() << "\n" << s.log();
        ASSERT_TRUE(s.edit("stopAddKeyFrame", 2));
        // 2x on the wheel, turned until the state applies it.
        float speed = 0;
        for (int round = 0; round < 4 && speed != 2.0f; ++round) speed = s.turnWheelTo(kWheelX, kWheelY, 2.0f);
        ASSERT_EQ(speed, 2.0f) << s.log();
        s.w().keep("states_session_speed");
        ASSERT_TRUE(s.back());
        EXPECT_EQ(s.close(), 0);
    }
    const std::vector<std::string> speeds = linesOf(keyFrames, "type=chsp");
    ASSERT_EQ(speeds.size(), 1u) << orvex::test::readFile(keyFrames);
    EXPECT_EQ(field(speeds[0], "wid"), 0);
    EXPECT_EQ(field(speeds[0], "speed"), 2);
    EXPECT_GT(field(speeds[0], "t1"), field(speeds[0], "t0"));

    int64_t droppedT0 = -1;
    std::string trimLog;
    {
        Session s(folder, "trim-speed-session-trim", env);
        ASSERT_TRUE(s.w().ok()) << s.log();
        ASSERT_GE(s.w().settledFrame(500, 60), 0) << s.log();
        ASSERT_TRUE(s.enter(kTrimX, 4));
        s.point(kEditX, kEditY);
        // The first kept part from the start, a frame or more long.
        ASSERT_EQ(s.w().settledFrame(300, 20), 0);
        ASSERT_TRUE(s.edit("startAddKeyFrame", 4));
        s.key("space");
        ASSERT_GE(s.playTo(1), 0) << s.log();
        ASSERT_TRUE(s.edit("stopAddKeyFrame", 4));
        // Played on over a gap, paused, then the second part: each once the strip under the
        // play head has moved (the camera's marks have left the view's middle by then).
        ASSERT_TRUE(s.stripStill());
        s.key("space");
        ASSERT_TRUE(s.stripMoves());
        s.key("space");
        ASSERT_TRUE(s.stripStill());
        ASSERT_TRUE(s.edit("startAddKeyFrame", 4));
        s.key("space");
        ASSERT_TRUE(s.stripMoves());
        ASSERT_TRUE(s.edit("stopAddKeyFrame", 4));
        ASSERT_TRUE(s.stripStill());
        // A third part still being recorded when the desktop back button is pressed: started
        // once playback has left the second (the strip under the play head moves).
        s.key("space");
        ASSERT_TRUE(s.stripMoves());
        ASSERT_TRUE(s.edit("startAddKeyFrame", 4));
        s.point(kBackX, kBackY);
        s.key("space");
        ASSERT_TRUE(s.stripMoves()) << "the third part grows while playing";
        std::smatch m;
        const std::string log = s.log();
        std::string last;
        const std::regex start("startAddKeyFrame type\\[4\\] timestamp\\[([0-9]+)\\]");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), start); it != std::sregex_iterator(); ++it)
            last = (*it)[1].str();
        droppedT0 = std::stoll(last);
        ASSERT_TRUE(s.backNow());
        EXPECT_EQ(count(s.log(), "stopAddKeyFrame type[4]"), 3u) << "the back button ended the third part";
        trimLog = s.log();
        EXPECT_EQ(s.close(), 0);
    }
    const std::string file = orvex::test::readFile(keyFrames);
    std::printf("key-frame file:\n%s\n", file.c_str());
    const std::vector<std::string> cuts = linesOf(keyFrames, "type=ctvd");
    ASSERT_EQ(cuts.size(), 2u) << file << trimLog;
    for (const std::string& line : cuts) {
        EXPECT_EQ(field(line, "wid"), 0) << line;
        EXPECT_GT(field(line, "t1"), field(line, "t0")) << line;
        EXPECT_NE(int64_t(field(line, "t0")), droppedT0) << "the part being recorded on back is dropped";
    }
    EXPECT_LE(std::min(field(cuts[0], "t1"), field(cuts[1], "t1")), std::max(field(cuts[0], "t0"), field(cuts[1], "t0")));
    EXPECT_EQ(linesOf(keyFrames, "type=chsp"), speeds) << "the speed range is saved again as it was";

    // A second start reads them back; the trim mode's export keeps what they say.
    Session s(folder, "trim-speed-session-again", env);
    ASSERT_TRUE(s.w().ok()) << s.log();
    ASSERT_GE(s.w().settledFrame(500, 60), 0) << s.log();
    ASSERT_TRUE(s.enter(kTrimX, 4));
    const cv::Mat shot = s.w().keep("states_session_reopened");
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(linesOf(keyFrames, "type=ctvd"), cuts);
    const size_t dialogs = count(s.log(), "encode exportStitchInfo");
    s.w().click(kExportX, kExportY, 1);
    ASSERT_TRUE(s.waitLog("encode exportStitchInfo", dialogs));
    s.w().keep("states_session_export_dialog");
    s.w().click(kDialogExportX, kDialogExportY, 1);
    ASSERT_TRUE(s.waitLog("onExportEnd state[1]", 0, 240));
    std::smatch m;
    const std::string calls = orvex::test::readFile(bin / "calls");
    ASSERT_TRUE(std::regex_search(calls, m, std::regex("--filename=(\\S+\\.mp4)"))) << calls;
    const fs::path out = m[1].str();
    ASSERT_TRUE(fs::exists(out)) << out;

    // Duration: as the export's estimate (the kept time after the speed) said, within a frame.
    // The statistics are reported just after the end line.
    ASSERT_TRUE(s.waitLog("\"exportDur\"", 0, 60));
    const std::string log = s.log();
    std::smatch stats;
    ASSERT_TRUE(std::regex_search(log, stats, std::regex("\"exportDur\":\"([0-9.]+)\""))) << log;
    const std::string video = media_test::probeStream(out, "v:0");
    const double videoS = std::atof(media_test::probeValue(video, "duration").c_str());
    std::printf("video %.4f s, estimate %s s\n", videoS, stats[1].str().c_str());
    EXPECT_NEAR(videoS, std::stod(stats[1].str()), 1 / kFps + 0.001);
    // The sound lasts as long as the picture, within one audio frame.
    const std::string audio = media_test::probeStream(out, "a:0");
    ASSERT_EQ(media_test::probeValue(audio, "codec_name"), "aac") << "the export has its sound";
    const double audioS = std::atof(media_test::probeValue(audio, "duration").c_str());
    std::printf("video %.4f s, audio %.4f s\n", videoS, audioS);
    EXPECT_NEAR(audioS, videoS, 1024.0 / 48000 + 0.001);

    // The frames: each one's mark read back from the file.
    const fs::path frames = orvex::test::tempDir() / "exported";
    fs::create_directories(frames);
    const auto r = orvex::test::run("ffmpeg -v error -y -i " + out.string() + " -vf scale=1024:-2 " +
                                    (frames / "%03d.png").string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<cv::Mat> pictures;
    for (int i = 1; fs::exists(frames / (std::to_string(1000 + i).substr(1) + ".png")); ++i)
        pictures.push_back(cv::imread((frames / (std::to_string(1000 + i).substr(1) + ".png")).string()));
    EXPECT_NEAR(videoS, pictures.size() / kFps, 0.002);
    // The view does not turn (no stabilisation): a mark whose cells the search does not make out
    // as one shape (a solid white half) is read where the others were found.
    std::vector<int> shown;
    MarkPlace place;
    bool placed = false;
    for (const cv::Mat& picture : pictures) {
        shown.push_back(readMark(picture, placed ? nullptr : &place));
        placed = placed || shown.back() >= 0;
    }
    for (size_t i = 0; i < shown.size() && placed; ++i) {
        if (shown[i] < 0) shown[i] = readMarkAt(pictures[i], place);
    }
    // Exactly the kept frames, every second one inside the 2x range, nothing of the cut parts.
    std::vector<int> kept;
    for (int f = 0; f < recording.frames; ++f) {
        if (std::any_of(cuts.begin(), cuts.end(), [&](const std::string& c) { return holds(c, f); })) kept.push_back(f);
    }
    const std::vector<int> expected = expectedFrames(kept, [&](int f) { return holds(speeds[0], f); });
    auto text = [](const std::vector<int>& list) {
        std::string t;
        for (const int f : list) t += std::to_string(f) + " ";
        return t;
    };
    std::printf("source frames: %s\nexpected:      %s\n", text(shown).c_str(), text(expected).c_str());
    // A frame right after a jump can come out of the encoder too soft for its mark to be read
    // (-1): it still takes its place, and every mark that is read must be the frame expected there.
    ASSERT_EQ(shown.size(), expected.size()) << "shown " << text(shown) << "\nexpected " << text(expected);
    const auto unread = std::count(shown.begin(), shown.end(), -1);
    EXPECT_LE(unread * 5, long(shown.size())) << "most marks are read: " << text(shown);
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] >= 0) {
            EXPECT_EQ(shown[i], expected[i]) << i << ": shown " << text(shown) << "\nexpected " << text(expected);
        }
    }
    EXPECT_LT(shown.size(), kept.size()) << "the 2x range is played faster";
}
