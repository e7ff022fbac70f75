#pragma once
// The program's top-level window as the X server sees it, for tests that start the Orvex binary
// under Xvfb: finding it by process id, its geometry, waiting until it has drawn, closing it as a
// window manager would, and fast grabs of its pixels.
//
// Include after gtest: Xlib defines macros (None, Bool, Status) that gtest's own names would hit.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <opencv2/core.hpp>
#include <thread>

#include "tests/shell/OrvexProcess.h"
#include "tests/support/X11WindowSearch.h"

namespace orvex::test::x11 {

// Windows of the program come and go while the test looks at them; a request about a window
// that has just gone fails with BadWindow, which is no reason to end the test process.
inline int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

// A connection to the X server, retried for up to 5 s while the server refuses connections.
inline Display* openDisplay() {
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

    // The top-level window whose _NET_WM_PID is pid; 0 when none appears within the limit. A
    // window manager puts each top-level window into a frame of its own, so the frames'
    // children are searched too.
    Window findWindow(pid_t pid, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // Asked each time: the atom exists only once the program has named its window.
            const Atom pidAtom = XInternAtom(mDisplay, "_NET_WM_PID", True);
            const Window found = pidAtom == None ? 0 : windowOfProcess(mDisplay, DefaultRootWindow(mDisplay), pidAtom, pid, 2);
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

inline Geometry geometryOf(Display* d, Window w) {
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
inline void waitMapped(Display* d, Window w) {
    for (int i = 0; i < 400 && geometryOf(d, w).mapState != IsViewable; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

// The program's window once it is shown and has drawn; 0 without a display or a window.
inline Window shownWindow(XDisplay& x, OrvexProcess& orvex) {
    if (!x.get()) return 0;
    const Window w = x.findWindow(orvex.pid(), 20);
    if (w) waitMapped(x.get(), w);
    return w;
}

// Screen position of a window's top-left corner.
inline void positionOf(Display* d, Window w, int* x, int* y) {
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, x, y, &child);
}

// The window's pixels as BGR, straight from the X server (fast enough to sample a playing video);
// empty when the window cannot be read.
inline cv::Mat grabWindow(Display* d, Window w) {
    const Geometry g = geometryOf(d, w);
    if (g.width <= 0 || g.height <= 0) return {};
    int x = 0, y = 0;
    positionOf(d, w, &x, &y);
    XImage* image =
        XGetImage(d, DefaultRootWindow(d), x, y, unsigned(g.width), unsigned(g.height), AllPlanes, ZPixmap);
    if (!image) return {};
    cv::Mat bgr(g.height, g.width, CV_8UC3);
    for (int row = 0; row < g.height; ++row) {
        for (int col = 0; col < g.width; ++col) {
            const unsigned long p = XGetPixel(image, col, row);
            bgr.at<cv::Vec3b>(row, col) =
                cv::Vec3b(uchar(p & 0xFF), uchar((p >> 8) & 0xFF), uchar((p >> 16) & 0xFF));
        }
    }
    XDestroyImage(image);
    return bgr;
}

}  // namespace orvex::test::x11
