// The main window's overlays on a real X window (Xvfb at 96 DPI), through the real loop: the
// debug outlines switched on with Alt+Shift+D, the class-path label of the hovered widget, and a
// toast over the window. The screenshot is kept as screenshots/mainwindow_overlays.png.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "shell/MainWindow.h"
#include "tests/shell/PanelHarness.h"
#include "tests/support/WindowShot.h"
#include "ui/Toast.h"
#include "ui/UIDebugLabel.h"
#include "ui/UIRoot.h"

using Editor::MainWindow;

namespace {

bool near(const cv::Vec3b& bgr, int r, int g, int b, int tolerance) {
    return std::abs(bgr[2] - r) <= tolerance && std::abs(bgr[1] - g) <= tolerance &&
           std::abs(bgr[0] - b) <= tolerance;
}

// Named widgets for the class-path label.
struct PlainWidget : Editor::UIBase {
    using UIBase::UIBase;
};
struct HoveredWidget : Editor::UIBase {
    using UIBase::UIBase;
};

}  // namespace

TEST(MainWindowOverlays, DebugOutlinesLabelAndToastOnScreen) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    orvex::test::Harness h;
    MainWindow window(h.services());
    PlainWidget plain(&window);
    HoveredWidget hovered(&window);
    cv::Mat shot;
    int w = 0, h2 = 0;
    // The toast's lifetime runs on the frames' wall-clock lengths, which a loaded machine can
    // stretch past it within the few frames before the shot; the pill's look is what is checked
    // here, so the toast is kept up and the window is shot at each frame until the pill shows.
    const auto pillShows = [&] {
        if (shot.empty()) return false;
        const cv::Vec3b pill = shot.at<cv::Vec3b>(70, 450);
        return pill[2] > 200 && pill[1] > 180;
    };
    const auto keepToast = [&] {
        if (window.mToast) window.mToast->mRemainingUs = int64_t(3600) * 1000000;
    };
    std::vector<std::function<void()>> steps = {
        [&] {
            // Drawable pixels, origin at the bottom left.
            plain.setRect(Editor::UIRect(0, 0, 0, 0), Editor::UIRect(600, 900, 200, 400));
            hovered.setRect(Editor::UIRect(0, 0, 0, 0), Editor::UIRect(100, 400, 200, 400));
            gf::gInputBase.mHoverX = 250;
            gf::gInputBase.mHoverY = 300;
            orvex::test::pushKeyD(KMOD_LALT | KMOD_LSHIFT);
            MainWindow::showToast("OpenTip", true);
            keepToast();
        },
        keepToast,
        keepToast,
    };
    int shots = 0;
    for (int frame = 0; frame < 30; ++frame) {
        steps.push_back([&] {
            if (pillShows()) return;
            keepToast();
            // The X screen shows the frame swapped before this one.
            SDL_Window* sdlWindow = SDL_GL_GetCurrentWindow();
            ASSERT_NE(sdlWindow, nullptr);
            SDL_GetWindowSize(sdlWindow, &w, &h2);
            shot = orvex::test::windowShot(sdlWindow, w, h2, "mainwindow_overlays");
            ++shots;
        });
    }
    const int result = orvex::test::runScript(window, {"Orvex"}, steps);
    EXPECT_EQ(result, MainWindow::RUN_OK);
    gDebugDrawAll = false;
    gf::gInputBase.mHoverX = 0;
    gf::gInputBase.mHoverY = 0;
    ASSERT_EQ(w, 1024);
    ASSERT_EQ(h2, 680);
    ASSERT_FALSE(shot.empty());
    // Image rows run from the top: drawable y becomes 680 - y.
    auto at = [&](int x, int y) { return shot.at<cv::Vec3b>(680 - y, x); };
    // The clear colour where nothing is drawn (0.07 grey).
    EXPECT_TRUE(near(at(500, 100), 18, 18, 18, 3)) << at(500, 100);
    // An outlined widget: 10 % red over the grey.
    EXPECT_TRUE(near(at(750, 300), 42, 16, 16, 4)) << at(750, 300);
    // The hovered widget: 20 % yellow.
    EXPECT_TRUE(near(at(250, 300), 65, 65, 14, 4)) << at(250, 300);
    // The debug label's white box at the bottom left, naming the front widget under the pointer
    // (the toast, which spans the window).
    EXPECT_TRUE(near(at(3, 4), 255, 255, 255, 12)) << at(3, 4);
    // The toast's light pill at the top centre, over the dark window.
    const cv::Vec3b pill = shot.at<cv::Vec3b>(70, 450);
    EXPECT_GT(pill[2], 200) << pill;
    EXPECT_GT(pill[1], 180) << pill << " after " << shots << " shots";
}
