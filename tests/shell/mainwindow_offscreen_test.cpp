// The program on a machine without any display: SDL's offscreen driver with its own EGL context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

namespace {

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// What a user starting the program without a display or a sound device reads: the driver SDL
// chose, a warning when that driver shows nothing and nobody asked for it, and a run that goes on
// without sound when audio cannot start.
TEST(MainWindowOffscreen, StartUpSaysWhatItRunsOn) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;
        bool driverWarning;
        bool audioWarning;
    } cases[] = {
        // No display and no driver asked for: SDL falls back to offscreen on its own.
        {"fallback", {}, {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}, true, false},
        {"fallback console", {"--console"}, {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}, false, false},
        {"offscreen asked", {}, {"SDL_VIDEODRIVER=offscreen"}, false, false},
        {"no sound",
         {"--console"},
         {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=nonexistent"},
         false,
         true},
    };
    for (const Case& c : cases) {
        std::string tag = std::string("startup_") + c.name;
        for (char& ch : tag) ch = ch == ' ' ? '_' : ch;
        OrvexProcess orvex(c.args, c.env, tag);
        ASSERT_TRUE(orvex.waitForOutput("onWindowSizeChange [1024, 680]", 20)) << c.name << "\n"
                                                                               << orvex.output();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(orvex.running()) << c.name << "\n" << orvex.output();
        orvex.terminate();
        EXPECT_EQ(orvex.wait(20), 0) << c.name << "\n" << orvex.output();
        const std::string out = orvex.output();
        EXPECT_EQ(countOf(out, "video driver: offscreen\n"), 1u) << c.name << "\n" << out;
        EXPECT_EQ(countOf(out, "no display found: the \"offscreen\" video driver shows no window"),
                  c.driverWarning ? 1u : 0u)
            << c.name << "\n"
            << out;
        EXPECT_EQ(countOf(out, "audio unavailable, starting without sound: "), c.audioWarning ? 1u : 0u)
            << c.name << "\n"
            << out;
    }
}
