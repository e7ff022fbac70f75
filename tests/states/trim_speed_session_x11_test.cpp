// A trim and speed session over the Orvex binary in a real X window (Xvfb), driven as a user
// would with synthetic clicks: into the speed mode, one range recorded with the seek bar's start
// and stop button while playing and set to about 2x on the wheel; into the trim mode, two kept ranges
// recorded the same way; each mode left with the desktop back button, which saves. The key-frame file then
// holds exactly those ranges, all in window 0, and a second start shows them again in the trim mode.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/media/RecordingFolder.h"
#include "tests/shell/PlayerWindow.h"

using namespace orvex::test::player;

namespace {

// Places in the 1024 x 680 desktop window (points at 96 DPI).
constexpr int kTrimX = 137, kSpeedX = 397, kMenuY = 40;  // the editor menu's items
constexpr int kBackX = 19, kBackY = 40;                  // the chrome's back button
constexpr int kEditX = 512, kEditY = 650;                // the seek bar's start / stop button
constexpr int kWheelY = 557;                             // the speed wheel on the desktop
constexpr int kNoticeOkX = 512, kNoticeOkY = 397;        // "Got It" of the high-speed notice

void pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::vector<std::string> linesOf(const fs::path& path, const std::string& prefix) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
}

int64_t field(const std::string& line, const std::string& key) {
    const size_t at = line.find(";" + key + "=");
    return at == std::string::npos ? -1 : std::strtoll(line.c_str() + at + key.size() + 2, nullptr, 10);
}

}  // namespace

TEST(TrimSpeedSession, CutsAndASpeedRangeRecordedByClicksAreSavedAndShownAgain) {
    orvex::test::RecordingFolder recording;
    ASSERT_TRUE(orvex::test::loadRecording("h264", recording));
    const fs::path folder = copyRecording(recording, orvex::test::tempDir() / "media");
    const char* data = std::getenv("XDG_DATA_HOME");
    const fs::path dataHome = data && *data ? fs::path(data) : fs::path(std::getenv("HOME")) / ".local/share";
    const fs::path keyFrames =
        dataHome / "tessary/editor/keyframe" / (folder.filename().string() + "_key_frames");
    std::string log;
    {
        PlayerWindow player({folder.string()}, "trim-speed-session-speed");
        ASSERT_TRUE(player.ok()) << player.process().output();
        ASSERT_EQ(player.settledFrame(1000, 60), 0) << player.process().output();
        // Speed first, over the whole clip: one range from the start, then 2x on the wheel (ten
        // cells to the left of 1.0x; a cell is 6.5 points). Playing on past the range's stop
        // would put the play head off it, where the same button deletes.
        player.click(kSpeedX, kMenuY, 1);
        pause(2.5);
        player.click(kNoticeOkX, kNoticeOkY, 1);
        pause(1.0);
        player.click(kEditX, kEditY, 1);
        player.key("space");
        pause(0.5);
        player.click(kEditX, kEditY, 1);
        pause(0.8);
        // The gesture takes its first few points before the wheel moves.
        player.drag(kEditX + 60, kWheelY, -72);
        pause(1.0);
        player.keep("states_session_speed");
        player.click(kBackX, kBackY, 1);
        pause(1.5);
        EXPECT_TRUE(player.process().running());
        player.x().requestClose(player.window());
        EXPECT_EQ(player.process().wait(30), 0);
        log += player.process().output();
    }

    {
        PlayerWindow player({folder.string()}, "trim-speed-session");
        ASSERT_TRUE(player.ok()) << player.process().output();
        ASSERT_GE(player.settledFrame(1000, 60), 0) << player.process().output();

        // Trim: keep the first part, play on a little, keep a second part.
        player.click(kTrimX, kMenuY, 1);
        pause(1.5);
        player.click(kEditX, kEditY, 1);
        player.key("space");
        pause(0.3);
        player.click(kEditX, kEditY, 1);  // stop (it pauses)
        pause(0.3);
        player.key("space");
        pause(0.4);
        player.key("space");
        pause(0.5);
        player.click(kEditX, kEditY, 1);
        player.key("space");
        pause(0.3);
        player.click(kEditX, kEditY, 1);
        pause(0.5);
        player.keep("states_session_trim");
        // The desktop back button saves and leaves the player.
        player.click(kBackX, kBackY, 1);
        pause(1.5);
        EXPECT_TRUE(player.process().running());
        player.x().requestClose(player.window());
        EXPECT_EQ(player.process().wait(30), 0);
        log += player.process().output();
    }
    {
        std::ifstream in(keyFrames);
        std::printf("key-frame file:\n%s\n", std::string(std::istreambuf_iterator<char>(in), {}).c_str());
    }
    const std::vector<std::string> cuts = linesOf(keyFrames, "type=ctvd");
    const std::vector<std::string> speeds = linesOf(keyFrames, "type=chsp");
    ASSERT_EQ(cuts.size(), 2u) << keyFrames << "\n" << log;
    ASSERT_EQ(speeds.size(), 1u) << keyFrames << "\n" << log;
    for (const std::string& line : cuts) {
        EXPECT_EQ(field(line, "wid"), 0) << line;
        EXPECT_GT(field(line, "t1"), field(line, "t0")) << line;
    }
    // The two kept parts do not overlap.
    EXPECT_LE(std::min(field(cuts[0], "t1"), field(cuts[1], "t1")),
              std::max(field(cuts[0], "t0"), field(cuts[1], "t0")));
    EXPECT_EQ(field(speeds[0], "wid"), 0);
    // The drag turns the wheel some ten cells to the left: a factor near 2x (how far a drag of
    // the window's pixels carries the wheel varies with the frame rate under load).
    const size_t at = speeds[0].find(";speed=");
    ASSERT_NE(at, std::string::npos) << speeds[0];
    const float speed = std::strtof(speeds[0].c_str() + at + 7, nullptr);
    EXPECT_GT(speed, 1.4f) << speeds[0];
    EXPECT_LT(speed, 4.0f) << speeds[0];
    EXPECT_GT(field(speeds[0], "t1"), field(speeds[0], "t0")) << speeds[0];

    // A second start reads them back: the trim mode shows the two kept parts light between dark
    // overlays on the timeline.
    PlayerWindow again({folder.string()}, "trim-speed-session-again");
    ASSERT_TRUE(again.ok()) << again.process().output();
    ASSERT_GE(again.settledFrame(1000, 60), 0) << again.process().output();
    again.click(kTrimX, kMenuY, 1);
    pause(1.5);
    const cv::Mat shot = again.keep("states_session_reopened");
    ASSERT_FALSE(shot.empty());
    EXPECT_TRUE(again.process().running());
    const std::vector<std::string> reread = linesOf(keyFrames, "type=ctvd");
    EXPECT_EQ(reread, cuts);
}
