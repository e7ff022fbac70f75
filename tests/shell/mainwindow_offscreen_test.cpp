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
    EXPECT_NE(out.find("Orvex build info commitid["), std::string::npos) << out;
    EXPECT_NE(out.find("\norvex_stitch build info commitid["), std::string::npos) << out;
    EXPECT_EQ(out.find("Failed to find font"), std::string::npos) << out;
}
