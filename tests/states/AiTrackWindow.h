#pragma once
// What the AI-tracking tests of the Orvex binary share: the mode opened from the desktop menu and
// log lines counted. Include after gtest (Xlib's macros).
#include <chrono>
#include <string>
#include <thread>

#include "tests/shell/PlayerWindow.h"

namespace orvex::test::aitrack {

inline size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Clicks the menu's AI-tracking item (desktop chrome, 1024 x 680 at scale 1) and waits until the
// item shows checked (yellow). The last window picture; check `checked` for the outcome.
inline cv::Mat openMode(orvex::test::player::PlayerWindow& player, bool& checked) {
    const auto yellowish = [](cv::Vec3b p) { return p[2] > 200 && p[1] > 150 && p[0] < 80; };
    player.click(332, 40, 1, 1);
    cv::Mat shown;
    checked = false;
    for (int i = 0; i < 300 && !checked; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shown = player.grab();
        checked = !shown.empty() && yellowish(shown.at<cv::Vec3b>(50, 308));
    }
    return shown;
}

}  // namespace orvex::test::aitrack
