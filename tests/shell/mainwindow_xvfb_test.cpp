// The program in a real X window (run under Xvfb at 96 DPI): window size and limits, the console
// and simulator options, ending on a window close or SIGTERM, start-up failures, a screenshot.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/shell/OrvexProcess.h"
#include "tests/shell/XProgramWindow.h"
#include "tests/support/TestSupport.h"

using orvex::test::OrvexProcess;
using namespace orvex::test::x11;

namespace {

const std::vector<std::string> kEnv = {"SDL_AUDIODRIVER=dummy"};

// Takes screenshots of the whole screen into `path` until the pixel at the screen centre reads
// `rgb` (for example "(18,18,18)") or the time is up; the pixel text of the last shot.
std::string screenCentreBecomes(const std::string& path, const std::string& rgb, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string last;
    do {
        if (orvex::test::run("import -window root " + path).exitCode != 0) return "import failed";
        last = orvex::test::run("convert " + path + " -crop 1x1+640+512 -depth 8 txt:-").output;
        if (last.find(rgb) != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < end);
    return last;
}

}  // namespace

TEST(MainWindowX11, DesktopWindowClosesCleanly) {
    XDisplay x;
    OrvexProcess orvex({}, kEnv, "desktop");
    const Window w = shownWindow(x, orvex);
    ASSERT_NE(w, 0u) << orvex.output();
    const Geometry g = geometryOf(x.get(), w);
    EXPECT_EQ(g.mapState, IsViewable);
    EXPECT_EQ(g.width, 1024);
    EXPECT_EQ(g.height, 680);
    EXPECT_EQ(g.minWidth, 720);
    EXPECT_EQ(g.minHeight, 540);
    EXPECT_NE(g.maxWidth, 1024);  // resizable: no maximum equal to the size

    // The screenshot of the whole screen; the window's middle shows the desktop clear colour.
    const std::string shot = (orvex::test::tempDir() / "desktop.png").string();
    const std::string pixel = screenCentreBecomes(shot, "(18,18,18)", 10);
    EXPECT_NE(pixel.find("(18,18,18)"), std::string::npos) << pixel;
    // Kept in the build folder (the temp folder goes with the test) for a look by hand.
    const std::filesystem::path kept =
        std::filesystem::path(std::getenv("ORVEX_BINARY_DIR")) / "screenshots" / "mainwindow_desktop.png";
    std::error_code ec;
    std::filesystem::create_directories(kept.parent_path(), ec);
    std::filesystem::copy_file(shot, kept, std::filesystem::copy_options::overwrite_existing, ec);
    std::printf("screenshot: %s\n", ec ? shot.c_str() : kept.c_str());

    x.requestClose(w);
    EXPECT_EQ(orvex.wait(20), 0) << orvex.output();
    EXPECT_NE(orvex.output().find("MainWindow::run end"), std::string::npos);
    EXPECT_NE(orvex.output().find("recive quit message"), std::string::npos);
}

TEST(MainWindowX11, MiddleDragMovesTheWindow) {
    XDisplay x;
    OrvexProcess orvex({}, kEnv, "drag");
    const Window w = shownWindow(x, orvex);
    ASSERT_NE(w, 0u) << orvex.output();
    int x0 = 0, y0 = 0;
    positionOf(x.get(), w, &x0, &y0);
    // A real pointer drag with only the middle button held, driven through the X server.
    const auto drag = orvex::test::run(
        "xdotool mousemove 300 300 sleep 0.2 mousedown 2 sleep 0.2 mousemove 350 320 sleep 0.3 mouseup 2");
    ASSERT_EQ(drag.exitCode, 0) << drag.output;
    // The program handles one event per loop turn; on a loaded machine it may take a while.
    int x1 = x0, y1 = y0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((x1 <= x0 || y1 <= y0) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        positionOf(x.get(), w, &x1, &y1);
    }
    EXPECT_GT(x1, x0);
    EXPECT_GT(y1, y0);
    x.requestClose(w);
    EXPECT_EQ(orvex.wait(20), 0) << orvex.output();
}

TEST(MainWindowX11, SigtermEndsNormally) {
    XDisplay x;
    OrvexProcess orvex({}, kEnv, "sigterm");
    const Window w = shownWindow(x, orvex);
    ASSERT_NE(w, 0u) << orvex.output();
    orvex.terminate();
    EXPECT_EQ(orvex.wait(20), 0) << orvex.output();
    EXPECT_NE(orvex.output().find("MainWindow::run end"), std::string::npos);
}

TEST(MainWindowX11, ConsoleKeepsTheWindowUnmapped) {
    XDisplay x;
    ASSERT_NE(x.get(), nullptr);
    OrvexProcess orvex({"--console"}, kEnv, "console");
    const Window w = x.findWindow(orvex.pid(), 20);
    ASSERT_NE(w, 0u) << orvex.output();
    ASSERT_TRUE(orvex.waitForOutput("onWindowSizeChange [", 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(geometryOf(x.get(), w).mapState, IsUnmapped);
    EXPECT_TRUE(orvex.running());  // the loop runs, draws and swaps without a shown window
    orvex.terminate();
    EXPECT_EQ(orvex.wait(20), 0) << orvex.output();
}

TEST(MainWindowX11, SimulatorProfiles) {
    struct Case {
        const char* profile;
        int width, height;
        bool resizable;
        const char* clearColour;  // the pixel at the screen centre, inside the window
    } cases[] = {
        // App-host form, first start: the white welcome page over the camera page.
        {"purax", 660, 1060, false, "(255,255,255)"},
        {"orvex", 480, 854, false, "(85,85,85)"},  // camera screen: 0.332 grey
        {"pc", 1024, 680, true, "(18,18,18)"},     // the desktop rule still applies
    };
    for (const Case& c : cases) {
        XDisplay x;
        OrvexProcess orvex({"--simulator", c.profile}, kEnv, std::string("simulator_") + c.profile);
        const Window w = shownWindow(x, orvex);
        ASSERT_NE(w, 0u) << orvex.output();
        const Geometry g = geometryOf(x.get(), w);
        EXPECT_EQ(g.width, c.width) << c.profile;
        EXPECT_EQ(g.height, c.height) << c.profile;
        // SDL pins a window that is not resizable with equal minimum and maximum sizes.
        const bool pinned = g.minWidth == g.width && g.maxWidth == g.width && g.maxHeight == g.height;
        EXPECT_EQ(pinned, !c.resizable) << c.profile;
        const std::string shot = (orvex::test::tempDir() / (std::string(c.profile) + ".png")).string();
        const std::string pixel = screenCentreBecomes(shot, c.clearColour, 10);
        EXPECT_NE(pixel.find(c.clearColour), std::string::npos) << c.profile << pixel;
        x.requestClose(w);
        EXPECT_EQ(orvex.wait(20), 0) << orvex.output();
    }
}

TEST(MainWindowX11, StartUpFailuresExitWithOne) {
    struct Case {
        const char* driver;
        const char* message;
    } cases[] = {
        {"SDL_VIDEODRIVER=nonexistent", "Couldn't initialize video driver"},
        {"SDL_VIDEODRIVER=dummy", "Couldn't create window"},  // a driver without GL
    };
    for (const Case& c : cases) {
        OrvexProcess orvex({}, {"SDL_AUDIODRIVER=dummy", c.driver}, "failure");
        EXPECT_EQ(orvex.wait(20), 1) << c.driver << "\n" << orvex.output();  // not an abort (134)
        EXPECT_NE(orvex.output().find(c.message), std::string::npos) << orvex.output();
        EXPECT_EQ(orvex.output().find("MainWindow::run end"), std::string::npos);
    }
}
