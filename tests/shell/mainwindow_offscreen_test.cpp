// The program on a machine without any display: SDL's offscreen driver with its own EGL context.
#include <gtest/gtest.h>

#include "tests/shell/OrvexProcess.h"

using orvex::test::OrvexProcess;

TEST(MainWindowOffscreen, ConsoleRunStartsRunsAndEnds) {
    OrvexProcess orvex({"--console"}, {"SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=offscreen"}, "offscreen");
    ASSERT_TRUE(orvex.waitForOutput("onWindowSizeChange [1024, 680]", 20)) << orvex.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(orvex.running()) << orvex.output();
    orvex.terminate();
    EXPECT_EQ(orvex.wait(20), 0) << orvex.output();
    const std::string out = orvex.output();
    EXPECT_NE(out.find("MainWindow::run end"), std::string::npos);
    // The start-up log: the program's and the stitching library's build lines, and the font.
    const size_t build = out.find("Orvex build info commitid[");
    ASSERT_NE(build, std::string::npos) << out;
    const size_t stitch = out.find("\norvex_stitch build info commitid[", build);
    ASSERT_NE(stitch, std::string::npos) << out;
    EXPECT_EQ(out.find('\n', build), stitch) << out;  // the two texts on consecutive lines
    const size_t next = out.find('\n', stitch + 1);
    EXPECT_EQ(out.compare(next + 1, 14, "device model: "), 0) << out;
    EXPECT_EQ(out.find("Failed to find font"), std::string::npos) << out;
}
