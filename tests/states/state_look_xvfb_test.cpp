// The filter and colour-correction states reached from the editor menu of the Orvex binary on
// Xvfb: a preset chosen in the strip changes the picture, the desktop back saves it, and opening
// the mode again shows the preset checked; an adjustment set on the slider is saved the same way
// and its ring shows on reopening. Every step waits on the program's log or on the window's
// pixels; the places clicked are those of the states' desktop layouts in the 1024 x 680 window.
#include <gtest/gtest.h>

#include <functional>

#include "tests/states/StateSession.h"

using namespace orvex::test::states;
using namespace orvex::test::player;
namespace fs = std::filesystem;

namespace {

constexpr Place kFilterItem{527, 40};
constexpr Place kAdjustItem{592, 40};
constexpr Place kVivid{282, 610};        // the third preset of the strip at its start
constexpr Place kLandscapeTab{53, 547};  // the first category tab's text
constexpr Place kBrightnessText{138, 641};
constexpr Place kSliderPlus50{574, 564};  // -100..100 over the slider's track
constexpr Place kViewSample{512, 250};
constexpr Place kLocalFiles{100, 84};   // the explorer's checked "Local Files"
constexpr Place kFirstMedia{274, 386};  // the explorer's first media, the test's copy
constexpr Place kEditButton{829, 20};   // the player mode's edit (pencil) button

// How often `text` stands in the program's output.
size_t countOf(PlayerWindow& w, const std::string& text) {
    const std::string out = w.process().output();
    size_t n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
}

// Waits until `text` stands in the output more than `before` times.
bool waitForMore(PlayerWindow& w, const std::string& text, size_t before, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (countOf(w, text) > before) return true;
        pause(20);
    }
    return false;
}

// Grabs the window until `ready` holds for a grab (that grab), or gives the last one.
cv::Mat waitForPicture(PlayerWindow& w, const std::function<bool(const cv::Mat&)>& ready, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    cv::Mat last;
    while (std::chrono::steady_clock::now() < end) {
        last = w.grab();
        if (!last.empty() && ready(last)) return last;
        pause(100);
    }
    return last;
}

// Opens the test's media again from the explorer and waits for its first frame.
void reopen(PlayerWindow& w) {
    const size_t shown = countOf(w, "First frame timestamp");
    w.click(kFirstMedia.x, kFirstMedia.y, 2, 1);
    EXPECT_TRUE(waitForMore(w, "First frame timestamp", shown, 20));
    // The explorer opens media in the player mode: its edit button leads to the editor, whose
    // chrome is there once the key-frame mode's item is the checked one.
    waitForPicture(
        w,
        [](const cv::Mat& m) {
            const cv::Vec3b p = m.at<cv::Vec3b>(kEditButton.y, kEditButton.x);
            return p[0] > 150 && p[1] > 150 && p[2] > 150;
        },
        20);
    w.click(kEditButton.x, kEditButton.y, 1, 1);
    waitForPicture(
        w,
        [](const cv::Mat& m) {
            const cv::Vec3b p = m.at<cv::Vec3b>(56, kKeyframeItem.x - 22);
            return p[2] > 200 && p[1] > 150 && p[0] < 80;
        },
        20);
}

// Whether any pixel within 12 of `p` is yellow (a label's strokes are thin).
bool yellowNear(const cv::Mat& m, Place p) {
    for (int y = p.y - 6; y <= p.y + 6; ++y)
        for (int x = p.x - 12; x <= p.x + 12; ++x) {
            const cv::Vec3b c = m.at<cv::Vec3b>(y, x);
            if (c[2] > 200 && c[1] > 150 && c[0] < 80) return true;
        }
    return false;
}

double distance(cv::Vec3b a, cv::Vec3b b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

TEST_F(StateSession, FilterAndAdjustFromTheMenuAreSavedByBackAndShownAgain) {
    auto w = open("look");
    ASSERT_TRUE(w->ok());
    const std::string entered = "EditorStateFilter onSelectTemplateType 1";
    const cv::Mat before = w->grab();
    ASSERT_FALSE(before.empty());

    click(*w, kFilterItem);
    ASSERT_TRUE(waitForMore(*w, entered, 0, 20));
    cv::Mat filter = waitForPicture(*w, [](const cv::Mat& m) { return yellowish(pixel(m, kLandscapeTab)); }, 20);
    w->keep("states_look_filter_entry");
    EXPECT_TRUE(yellowish(pixel(filter, kLandscapeTab))) << "the first tab is checked";
    const cv::Vec3b untouched = pixel(filter, kViewSample);

    click(*w, kVivid);
    ASSERT_TRUE(waitForMore(*w, "EditorStateFilter onSelectFilter", 0, 20));
    // The picture changes with the filter.
    cv::Mat vivid = waitForPicture(
        *w, [&](const cv::Mat& m) { return distance(pixel(m, kViewSample), untouched) > 12; }, 20);
    w->keep("states_look_filter_vivid");
    EXPECT_GT(distance(pixel(vivid, kViewSample), untouched), 12) << "the view shows the filter";

    click(*w, kBack);
    // The desktop back saves and leaves the player for the explorer.
    waitForPicture(*w, [](const cv::Mat& m) { return yellowish(pixel(m, kLocalFiles)); }, 20);
    w->keep("states_look_filter_left");
    const auto saved = keyFrameLines(mName, "filter");
    ASSERT_EQ(saved.size(), 1u);
    const double id = field(saved[0], "id");
    EXPECT_GT(id, 1000);
    EXPECT_NEAR(field(saved[0], "intensity"), 0.7, 0.011);

    reopen(*w);
    w->keep("states_look_reopened_media");
    click(*w, kFilterItem);
    ASSERT_TRUE(waitForMore(*w, entered, 1, 20));
    const std::string chosen = "EditorStateFilter onSelectFilter " + std::to_string(int(id));
    // Reopening checks the stored preset (its choice is logged again) and the view keeps it.
    ASSERT_TRUE(waitForMore(*w, chosen, 1, 20));
    cv::Mat reopened = waitForPicture(
        *w, [&](const cv::Mat& m) { return distance(pixel(m, kViewSample), untouched) > 12; }, 20);
    w->keep("states_look_filter_reopened");
    EXPECT_GT(distance(pixel(reopened, kViewSample), untouched), 12);

    // The colour adjustments: brightness raised on the slider, saved by back.
    click(*w, kAdjustItem);
    cv::Mat adjust = waitForPicture(*w, [](const cv::Mat& m) { return yellowNear(m, kBrightnessText); }, 20);
    w->keep("states_look_adjust_entry");
    ASSERT_TRUE(yellowNear(adjust, kBrightnessText)) << "brightness is selected";
    const cv::Vec3b filtered = pixel(adjust, kViewSample);
    click(*w, kSliderPlus50);
    cv::Mat brighter = waitForPicture(
        *w, [&](const cv::Mat& m) { return distance(pixel(m, kViewSample), filtered) > 20; }, 20);
    w->keep("states_look_adjust_brightness");
    EXPECT_GT(distance(pixel(brighter, kViewSample), filtered), 20) << "the view is brighter";
    click(*w, kBack);
    waitForPicture(*w, [](const cv::Mat& m) { return yellowish(pixel(m, kLocalFiles)); }, 20);
    const auto colour = keyFrameLines(mName, "color");
    ASSERT_EQ(colour.size(), 1u);
    EXPECT_NEAR(field(colour[0], "brightness"), 50, 6);

    reopen(*w);
    click(*w, kAdjustItem);
    cv::Mat again = waitForPicture(*w, [](const cv::Mat& m) { return yellowNear(m, kBrightnessText); }, 20);
    w->keep("states_look_adjust_reopened");
    EXPECT_GT(distance(pixel(again, kViewSample), filtered), 20) << "the saved correction is shown again";
}

}  // namespace
