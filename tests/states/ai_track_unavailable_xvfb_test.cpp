// The Orvex binary without its tracking library (the library's path named to a file that is not
// there, as after a rename): the player opens the recording and plays it, the AI-tracking mode
// opens from the menu with its selection tip and nothing to select, and one log line, when the
// mode is entered, says why tracking is off.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/shell/PlayerWindow.h"
#include "tests/states/AiTrackWindow.h"

using namespace orvex::test::player;
using orvex::test::aitrack::count;
namespace fs = std::filesystem;

namespace {

TEST(AiTrackUnavailable, ThePlayerPlaysAndTrackingIsOff) {
    orvex::test::RecordingFolder recording;
    ASSERT_TRUE(orvex::test::loadRecording("h264", recording));
    const fs::path folder = copyRecording(recording, orvex::test::tempDir() / "media");
    std::vector<std::string> env = kEnv;
    env.push_back("ORVEX_QMZ_LIBRARY=" + (orvex::test::tempDir() / "libQMZ.Windows.so").string());
    PlayerWindow player({folder.string()}, "aitrack-unavailable", env);
    ASSERT_TRUE(player.ok()) << player.process().output();

    // Opened on the first frame; Space plays and the index moves on.
    ASSERT_EQ(player.settledFrame(1000, 60), 0) << player.process().output();
    player.key("space");
    EXPECT_GT(player.waitFrame([](int index) { return index > 0; }, 30), 0) << player.process().output();
    player.key("space");

    // The menu's AI-tracking item opens the mode: its item turns yellow and the selection tip
    // shows; no target can be chosen.
    bool checked = false;
    const cv::Mat shown = orvex::test::aitrack::openMode(player, checked);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(checked) << "the AI-tracking item is checked";
    player.keep("states_aitrack_unavailable_window");
    // Entering the mode asks for the library, whether or not a frame is stitched after it.
    ASSERT_TRUE(player.process().waitForOutput("qmz library unavailable", 30)) << player.process().output();

    const std::string log = player.process().output();
    if (std::getenv("AIU_ECHO")) fprintf(stderr, "%s", log.c_str());
    EXPECT_EQ(count(log, "qmz library unavailable"), 1u) << log;
    EXPECT_NE(log.find("libQMZ.Windows.so"), std::string::npos);
    EXPECT_EQ(log.find("qmz init"), std::string::npos) << "nothing reaches the library";
    EXPECT_EQ(log.find("EditorStateAiTrack is not available"), std::string::npos);
}

}  // namespace
