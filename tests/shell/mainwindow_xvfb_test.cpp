// The program in a real X window (run under Xvfb at 96 DPI): window size and limits, the console
// and simulator options, ending on a window close or SIGTERM, start-up failures, a screenshot.
#include <gtest/gtest.h>

// After gtest: Xlib defines macros (None, Bool, Status) that gtest's own names would hit.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/shell/OrvexProcess.h"
#include "tests/support/TestSupport.h"

using orvex::test::OrvexProcess;

namespace {

const std::vector<std::string> kEnv = {"SDL_AUDIODRIVER=dummy"};

// Windows of the program come and go while the test looks at them; a request about a window
// that has just gone fails with BadWindow, which is no reason to end the test process.
int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

// A connection to the X server, retried for up to 5 s while the server refuses connections.
Display* openDisplay() {
    Display* display = nullptr;
    for (int attempt = 0; attempt < 50 && !display; ++attempt) {
        display = XOpenDisplay(nullptr);
        if (!display) {
            std::fprintf(stderr, "XOpenDisplay failed, attempt %d\n", attempt + 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return display;
}

class XDisplay {
public:
    XDisplay() {
        XSetErrorHandler(ignoreXErrors);
        // The X server resets when its last client goes away and refuses connections while it
        // does, which would also fail the next program's start. One connection held for the
        // whole test program keeps it from resetting between the tests.
        static Display* const keepServerUp = openDisplay();
        (void)keepServerUp;
        mDisplay = openDisplay();
    }
    ~XDisplay() {
        if (mDisplay) XCloseDisplay(mDisplay);
    }
    Display* get() const { return mDisplay; }

    // The top-level window whose _NET_WM_PID is pid; 0 when none appears within the limit.
    Window findWindow(pid_t pid, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // Asked each time: the atom exists only once the program has named its window.
            const Atom pidAtom = XInternAtom(mDisplay, "_NET_WM_PID", True);
            Window root = DefaultRootWindow(mDisplay), parent = 0, *children = nullptr;
            unsigned int count = 0;
            Window found = 0;
            if (pidAtom != None && XQueryTree(mDisplay, root, &root, &parent, &children, &count)) {
                for (unsigned int i = 0; i < count && !found; ++i) {
                    Atom type;
                    int format;
                    unsigned long items, after;
                    unsigned char* data = nullptr;
                    if (XGetWindowProperty(mDisplay, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                           &format, &items, &after, &data) == Success &&
                        data) {
                        if (items == 1 &&
                            static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
                            found = children[i];
                        }
                        XFree(data);
                    }
                }
                if (children) XFree(children);
            }
            if (found) return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    // What a window manager sends when the user closes the window.
    void requestClose(Window w) {
        XEvent e = {};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(mDisplay, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(mDisplay, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(mDisplay, w, False, NoEventMask, &e);
        XFlush(mDisplay);
    }

private:
    Display* mDisplay = nullptr;
};

struct Geometry {
    int width = 0, height = 0, mapState = -1;
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
};

Geometry geometryOf(Display* d, Window w) {
    Geometry g;
    XWindowAttributes a;
    if (XGetWindowAttributes(d, w, &a)) {
        g.width = a.width;
        g.height = a.height;
        g.mapState = a.map_state;
    }
    XSizeHints hints = {};
    long supplied = 0;
    if (XGetWMNormalHints(d, w, &hints, &supplied)) {
        if (hints.flags & PMinSize) g.minWidth = hints.min_width, g.minHeight = hints.min_height;
        if (hints.flags & PMaxSize) g.maxWidth = hints.max_width, g.maxHeight = hints.max_height;
    }
    return g;
}

// Waits until the window is mapped (up to 20 s: a loaded machine starts the program slowly) and
// then a little longer, so it has drawn a few frames.
void waitMapped(Display* d, Window w) {
    for (int i = 0; i < 400 && geometryOf(d, w).mapState != IsViewable; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

// The program's window once it is shown and has drawn; 0 without a display or a window.
Window shownWindow(XDisplay& x, OrvexProcess& orvex) {
    if (!x.get()) return 0;
    const Window w = x.findWindow(orvex.pid(), 20);
    if (w) waitMapped(x.get(), w);
    return w;
}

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

// Screen position of a window's top-left corner.
void positionOf(Display* d, Window w, int* x, int* y) {
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, x, y, &child);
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
        {"purax", 660, 1060, false, "(0,0,0)"},    // app-host form: black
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
