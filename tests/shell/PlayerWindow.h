#pragma once
// The Orvex binary's player window under Xvfb, driven as a user would (keys and the pointer
// through xdotool), and the synthetic camera's frame-index mark read back from its pixels.
//
// Include after gtest (Xlib's macros).
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/media/RecordingFolder.h"
#include "tests/shell/OrvexProcess.h"
#include "tests/shell/XProgramWindow.h"
#include "tests/support/FrameBarcode.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WindowShot.h"

namespace orvex::test::player {

namespace fs = std::filesystem;
using orvex::test::OrvexProcess;
using namespace orvex::test::x11;

inline const std::vector<std::string> kEnv = {"SDL_AUDIODRIVER=dummy"};

// A copy of a recording folder in the test's own folder: the player writes the media's own files
// (preferences) beside it, and the shared fixture stays as it was made.
inline fs::path copyRecording(const orvex::test::RecordingFolder& recording, const fs::path& into) {
    const fs::path copy = into / recording.dir.filename();
    fs::create_directories(into);
    fs::copy(recording.dir, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return copy;
}

// The view in a window picture: the labels of the picture pixels' patches (colour, or brighter
// than the clear colour) and the largest one's label, 0 when there is none; the clear colour
// around it and beside the timeline's small pictures stays out.
inline int viewPatch(const cv::Mat& bgr, cv::Mat& labels, cv::Mat& stats) {
    cv::Mat picture(bgr.size(), CV_8U, cv::Scalar(0)), centroids;
    for (int y = 0; y < bgr.rows; ++y) {
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
            if (hi - lo > 20 || hi > 60) picture.at<uchar>(y, x) = 255;
        }
    }
    const int n = cv::connectedComponentsWithStats(picture, labels, stats, centroids, 8);
    int view = 0;
    for (int i = 1; i < n; ++i) {
        if (!view || stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(view, cv::CC_STAT_AREA)) view = i;
    }
    return view;
}

// Where a mark lies in a picture: the rectangle around it (upright: the 5-cell side vertical, the
// tilt within 45 degrees) and its four corners, top-left, top-right, bottom-right, bottom-left. A
// flat view shows the mark in perspective, a trapezoid the rectangle only approximates.
struct MarkPlace {
    cv::RotatedRect box;
    std::array<cv::Point2f, 4> corners;
};

// The frame index of a mark at a known place of a picture (as `readMark` found it in another
// picture of the same view); -1 when a cell there is neither clearly black nor white.
inline int readMarkAt(const cv::Mat& bgr, const MarkPlace& mark) {
    // The corners onto the reader's own layout: cells of 8 pixels centred in 256.
    const orvex::test::FrameBarcodeGrid grid = orvex::test::frameBarcodeGrid(256, 256);
    const float l = float(grid.left), t = float(grid.top), r = l + 4 * grid.cell, b = t + 5 * grid.cell;
    const cv::Point2f upright[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    const cv::Mat m = cv::getPerspectiveTransform(mark.corners.data(), upright);
    cv::Mat gray, flat;
    cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
    cv::warpPerspective(gray, flat, m, cv::Size(256, 256), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(128));
    // Every cell clearly black or white: a picture caught while the window was being redrawn
    // mixes two frames and is no reading.
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 4; ++col) {
            const cv::Rect cell(grid.left + col * grid.cell + grid.cell / 4,
                                grid.top + row * grid.cell + grid.cell / 4, grid.cell / 2, grid.cell / 2);
            if (std::abs(cv::mean(flat(cell))[0] - 128) < 60) return -1;
        }
    }
    return orvex::test::readFrameBarcode(flat.data, int(flat.step[0]), 256, 256);
}

// The frame-index mark in a window picture. The view is stabilised, so the mark (painted into the
// lens images, which turn with the camera) wanders and tilts a little: it is found as the largest
// patch of near-black or near-white pixels inside the view (grey-free black; white the encoder's
// colour bleed may tint; the smooth scene holds neither, and the window's clear colour around the
// view is left out). Its corners are the patch's pixels farthest out along its rectangle's
// diagonals (a flat view shows it in perspective), and it is turned upright into the reader's
// layout. The player shows the scene upright, so the mark is read as it is painted.
inline int readMark(const cv::Mat& bgr, MarkPlace* where = nullptr) {
    cv::Mat mask(bgr.size(), CV_8U, cv::Scalar(0));
    for (int y = 0; y < bgr.rows; ++y) {
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
            if ((hi - lo < 14 && hi < 40) || (hi - lo < 40 && lo > 180)) mask.at<uchar>(y, x) = 255;
        }
    }
    cv::Mat labels, stats, centroids;
    const int view = viewPatch(bgr, labels, stats);
    if (!view) return -1;
    // The view with its holes (the mark's black cells): what the window's border cannot reach
    // around it.
    cv::Mat outside;
    cv::copyMakeBorder(labels == view, outside, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::floodFill(outside, cv::Point(0, 0), cv::Scalar(128));
    const cv::Mat within = outside(cv::Rect(1, 1, bgr.cols, bgr.rows)) != 128;
    cv::Mat inside;
    cv::bitwise_and(mask, within, inside);
    cv::morphologyEx(inside, inside, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    // The grey seams the encoder leaves between black and white cells: closed, so the mark is one
    // patch even when a corner cell is white.
    cv::morphologyEx(inside, inside, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7)));
    const int n = cv::connectedComponentsWithStats(inside, labels, stats, centroids, 8);
    int best = 0;
    for (int i = 1; i < n; ++i) {
        if (!best || stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(best, cv::CC_STAT_AREA)) best = i;
    }
    if (!best || stats.at<int>(best, cv::CC_STAT_AREA) < 200) return -1;
    std::vector<cv::Point> points;
    cv::findNonZero(labels == best, points);
    MarkPlace mark;
    mark.box = cv::minAreaRect(points);
    cv::RotatedRect& box = mark.box;
    // Upright: the 5-cell side vertical, the tilt within 45 degrees.
    if (box.size.width > box.size.height) {
        std::swap(box.size.width, box.size.height);
        box.angle += 90;
    }
    while (box.angle > 45) box.angle -= 180;
    while (box.angle < -45) box.angle += 180;
    const float aspect = box.size.width / box.size.height;
    if (std::abs(box.angle) > 45 || aspect < 0.65f || aspect > 0.95f) return -1;
    // Each corner: the mark's pixel farthest out along that corner's diagonal of the rectangle.
    const double a = box.angle * CV_PI / 180, c = std::cos(a), s = std::sin(a);
    const float w = box.size.width / 2, h = box.size.height / 2;
    const int across[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        double most = -1e9;
        for (const cv::Point& p : points) {
            const double dx = p.x - box.center.x, dy = p.y - box.center.y;
            const double along = across[i][0] * (c * dx + s * dy) / w + across[i][1] * (c * dy - s * dx) / h;
            if (along > most) {
                most = along;
                mark.corners[i] = cv::Point2f(float(p.x), float(p.y));
            }
        }
    }
    const int frame = readMarkAt(bgr, mark);
    if (frame >= 0 && where) *where = mark;
    return frame;
}

// The program with a player window, and the place of the mark in it.
class PlayerWindow {
public:
    PlayerWindow(const std::vector<std::string>& args, const std::string& tag,
                 const std::vector<std::string>& env = kEnv)
        : mOrvex(args, env, tag) {
        mWindow = shownWindow(mX, mOrvex);
    }
    ~PlayerWindow() {
        if (mWindow && mOrvex.running()) mX.requestClose(mWindow);
    }

    bool ok() const { return mWindow != 0; }
    OrvexProcess& process() { return mOrvex; }
    XDisplay& x() { return mX; }
    Window window() const { return mWindow; }

    cv::Mat grab() { return grabWindow(mX.get(), mWindow); }
    // A screenshot of the window kept in the build's screenshots folder.
    cv::Mat keep(const std::string& name) {
        int wx = 0, wy = 0;
        positionOf(mX.get(), mWindow, &wx, &wy);
        const Geometry g = geometryOf(mX.get(), mWindow);
        return orvex::test::screenShot(wx, wy, g.width, g.height, name);
    }
    // The index the window shows now; -1 when no mark can be read.
    int frame() {
        const cv::Mat picture = grab();
        if (picture.empty()) return -1;
        return readMark(picture);
    }
    // Waits until the window shows a readable mark that `accept` takes; -1 when the time is up.
    template <typename Accept>
    int waitFrame(Accept accept, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do {
            const int index = frame();
            if (index >= 0 && accept(index)) return index;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < end);
        return -1;
    }
    // The index once it has stopped changing for `quietMs`; -1 when it never settles. A grab
    // that finds no readable mark says nothing either way: on a loaded machine a grab can catch
    // the window while the server is still copying a frame into it.
    int settledFrame(int quietMs, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int last = -2;
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            const int index = frame();
            if (index < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            if (index != last) {
                last = index;
                since = std::chrono::steady_clock::now();
            } else if (index >= 0 &&
                       std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(quietMs)) {
                return index;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    // Key presses go to the window under the pointer; the pointer rests at its bottom-left corner,
    // away from the view.
    void key(const std::string& name) {
        pointerInside();
        const auto r = orvex::test::run("xdotool key --clearmodifiers " + name);
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
    // A press at (x, y), moved by dx in ten steps, released: a drag as the gesture layer sees one.
    void drag(int x, int y, int dx) {
        int wx = 0, wy = 0;
        positionOf(mX.get(), mWindow, &wx, &wy);
        std::string command = "xdotool mousemove " + std::to_string(wx + x) + " " + std::to_string(wy + y) +
                              " sleep 0.3 mousedown 1";
        for (int i = 1; i <= 10; ++i) {
            command += " sleep 0.05 mousemove " + std::to_string(wx + x + dx * i / 10) + " " +
                       std::to_string(wy + y);
        }
        const auto r = orvex::test::run(command + " sleep 0.3 mouseup 1");
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
    // A click (count 1 or 2) of an X pointer button (1 the left) at a point of the window.
    void click(int x, int y, int count, int button = 1) {
        int wx = 0, wy = 0;
        positionOf(mX.get(), mWindow, &wx, &wy);
        const auto r = orvex::test::run("xdotool mousemove " + std::to_string(wx + x) + " " +
                                        std::to_string(wy + y) + " sleep 0.3 click --repeat " +
                                        std::to_string(count) + " --delay 80 " + std::to_string(button));
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }

private:
    void pointerInside() {
        int wx = 0, wy = 0;
        positionOf(mX.get(), mWindow, &wx, &wy);
        const Geometry g = geometryOf(mX.get(), mWindow);
        orvex::test::run("xdotool mousemove " + std::to_string(wx + 4) + " " +
                         std::to_string(wy + g.height - 4));
    }

    XDisplay mX;
    OrvexProcess mOrvex;
    Window mWindow = 0;
};


}  // namespace orvex::test::player
