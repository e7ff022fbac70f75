// The split-screen state, the aspect pop-up and the player-mode bar through the Orvex binary on
// Xvfb, in a program (and so on a server) of its own; the fixture and the places clicked are in
// StateSession.h.
#include <gtest/gtest.h>

#include "tests/states/StateSession.h"

using namespace orvex::test::states;
using namespace orvex::test::player;
namespace fs = std::filesystem;

namespace {

// The split-screen state through the binary: the back key leaving at once without edits, a
// point placed and deleted with the seek bar's buttons, its arrangement chosen while paused on
// it, and the desktop back that saves.
TEST_F(StateSession, SplitScreenPointsArrangementsAndLeaving) {
    auto w = open("splitscreen");
    ASSERT_TRUE(w->ok());
    // Each step waits until the window shows its result (bounded), then looks.
    const auto until = [&](const std::function<bool(const cv::Mat&)>& shows) { return waitShown(*w, shows); };
    const auto yellowAt = [](Place p) { return [p](const cv::Mat& m) { return yellowish(pixel(m, p)); }; };
    const auto notYellowAt = [](Place p) { return [p](const cv::Mat& m) { return !yellowish(pixel(m, p)); }; };
    const Place splitItemMark{kSplitScreenItem.x - 22, 56}, keyframeItemMark{kKeyframeItem.x - 22, 56};
    click(*w, kSplitScreenItem);
    until(yellowAt(splitItemMark));
    cv::Mat hint = w->keep("states_split_screen_hint");
    EXPECT_TRUE(yellowish(pixel(hint, {kSplitScreenItem.x - 22, 56})));
    EXPECT_FALSE(yellowish(pixel(hint, kSingleCorner))) << "no arrangements without a point";
    // The back key without edits leaves at once, to the make-point state.
    keyOverView(*w, "XF86Back");
    cv::Mat unasked = until(yellowAt(keyframeItemMark));
    EXPECT_TRUE(yellowish(pixel(unasked, {kKeyframeItem.x - 22, 56})));
    click(*w, kSplitScreenItem);
    until(yellowAt(splitItemMark));

    // One click places a finished point with the checked arrangement (the first).
    click(*w, kSeekBarButton);
    until(yellowAt(kSingleCorner));
    cv::Mat shown = w->keep("states_split_screen_point");
    EXPECT_TRUE(yellowish(pixel(shown, kSingleCorner)));
    // Four views; the point's arrangement follows.
    click(*w, kFourButton);
    until(yellowAt(kFourCorner));
    cv::Mat four = w->keep("states_split_screen_four");
    EXPECT_TRUE(yellowish(pixel(four, kFourCorner)));
    EXPECT_FALSE(yellowish(pixel(four, kSingleCorner)));
    // Deleted through the seek bar's button at the same place, then placed again: with "Four".
    click(*w, kSeekBarButton);
    cv::Mat deleted = until(notYellowAt(kFourCorner));
    EXPECT_FALSE(yellowish(pixel(deleted, kFourCorner))) << "the arrangements go with the point";
    click(*w, kSeekBarButton);
    until(yellowAt(kFourCorner));

    // With the point unsaved the back key asks first; cancelled, the state and its point stay.
    auto dialogs = [&] {
        const std::string log = w->process().output();
        size_t n = 0;
        for (size_t at = log.find("BlurLabelBlockEvent refresh"); at != std::string::npos;
             at = log.find("BlurLabelBlockEvent refresh", at + 1))
            ++n;
        return n;
    };
    const size_t before = dialogs();
    keyOverView(*w, "XF86Back");
    for (int i = 0; i < 200 && dialogs() == before; ++i) pause(50);
    auto white = [&](const cv::Mat& m) {
        const cv::Vec3b p = pixel(m, {512, 318});
        return p[0] + p[1] + p[2] > 700;
    };
    for (int i = 0; i < 100 && !white(w->grab()); ++i) pause(50);
    cv::Mat question = w->keep("states_split_screen_question");
    EXPECT_TRUE(white(question)) << "the question's white box";
    EXPECT_TRUE(keyFrameLines(mName, "split_screen").empty()) << "nothing saved by asking";
    click(*w, {442, 373});
    for (int i = 0; i < 100 && white(w->grab()); ++i) pause(50);
    EXPECT_TRUE(yellowish(pixel(w->grab(), kFourCorner))) << "still on the point, four views";

    // The desktop back saves the point with its arrangement, without asking.
    EXPECT_TRUE(keyFrameLines(mName, "split_screen").empty()) << "nothing saved before";
    click(*w, kBack);
    for (int i = 0; i < 200 && keyFrameLines(mName, "split_screen").empty(); ++i) pause(50);
    const std::vector<std::string> points = keyFrameLines(mName, "split_screen");
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(field(points[0], "split"), 4);
    EXPECT_EQ(field(points[0], "wid"), 0);
}

// Waits (bounded) until the media's one aspect key frame holds `value`.
void waitForAspect(const std::string& media, int value) {
    for (int i = 0; i < 400; ++i) {
        const std::vector<std::string> aspect = keyFrameLines(media, "aspect");
        if (aspect.size() == 1 && field(aspect[0], "value") == value) return;
        pause(50);
    }
}

// The aspect pop-up of the desktop chrome: it opens under its button with the current aspect
// checked, a choice changes the view and is kept as the aspect key frame, and a click beside it
// closes it. Then the player-mode bar of the same media.
TEST_F(StateSession, AspectPopUpAndPlayerModeBar) {
    {
        auto w = open("aspect");
        ASSERT_TRUE(w->ok());
        const cv::Mat before = w->grab();
        click(*w, {845, 20});
        waitShown(*w, [](const cv::Mat& m) { return yellowish(pixel(m, {778, 64})); });
        cv::Mat popup = w->keep("states_aspect_popup");
        EXPECT_TRUE(yellowish(pixel(popup, {778, 64}))) << "16:9 checked";
        const cv::Vec3b box = pixel(popup, {720, 96});
        EXPECT_NEAR(box[0], 51, 12) << "the pop-up's dark grey strip";
        click(*w, {902, 76});
        waitForAspect(mName, 3);
        const auto dark = [&](const cv::Mat& m) {
            const cv::Vec3b p = pixel(m, {60, 300});
            return p[0] + p[1] + p[2] < 100;
        };
        waitShown(*w, dark);
        cv::Mat chosen = w->keep("states_aspect_chosen");
        const std::vector<std::string> aspect = keyFrameLines(mName, "aspect");
        ASSERT_EQ(aspect.size(), 1u);
        EXPECT_EQ(field(aspect[0], "value"), 3);
        // The 4:3 view is narrower than the 16:9 one: the window's clear colour where the wide
        // view's left edge was.
        const cv::Vec3b wideEdge = pixel(before, {60, 300}), narrowEdge = pixel(chosen, {60, 300});
        EXPECT_GT(wideEdge[0] + wideEdge[1] + wideEdge[2], 150);
        EXPECT_LT(narrowEdge[0] + narrowEdge[1] + narrowEdge[2], 100);
        click(*w, {300, 400});
        cv::Mat closed = waitShown(*w, [](const cv::Mat& m) { return !yellowish(pixel(m, {778, 64})); });
        EXPECT_FALSE(yellowish(pixel(closed, {778, 64}))) << "the pop-up closed";
    }
    auto w = std::make_unique<PlayerWindow>(std::vector<std::string>{"--player_mode", "-i", mMedia.string()},
                                            "player_mode", env());
    ASSERT_TRUE(w->ok());
    ASSERT_TRUE(w->process().waitForOutput("First frame timestamp", 20));
    waitShown(*w, [](const cv::Mat& m) { return std::abs(pixel(m, {300, 20})[0] - 32) <= 6; });
    cv::Mat bar = w->keep("states_pc_player_mode");
    // One slim bar of grey 0.125 (41 points), the view right under it; no mode menu.
    EXPECT_NEAR(pixel(bar, {300, 20})[0], 32, 6);
    EXPECT_FALSE(yellowish(pixel(bar, {kKeyframeItem.x - 22, 56})));
    EXPECT_EQ(w->process().output().find("EditorStateVideoView is not available"), std::string::npos);
}

// The aspect 1:1 chosen in the pop-up is kept as the media's aspect key frame: after a new start
// after a new start the flat export through the dialog is square.
TEST_F(StateSession, SquareAspectKeptForTheExport) {
    {
        auto w = open("aspect_square");
        ASSERT_TRUE(w->ok());
        click(*w, {845, 20});
        waitShown(*w, [](const cv::Mat& m) { return yellowish(pixel(m, {778, 64})); });
        // Opening the pop-up checks the current 16:9 again, which is stored too: the wait is for
        // the choice, not for the first line.
        click(*w, {840, 76});
        waitForAspect(mName, 2);
        const std::vector<std::string> aspect = keyFrameLines(mName, "aspect");
        ASSERT_EQ(aspect.size(), 1u);
        EXPECT_EQ(field(aspect[0], "value"), 2);
    }
    auto w = open("aspect_square_again");
    ASSERT_TRUE(w->ok());
    // The reopened view shows the first frame (a shot taken before it arrives is black), in a
    // square: its picture ends on the window's background as far up and down the middle as to
    // either side.
    ASSERT_EQ(w->settledFrame(500, 60), 0) << w->process().output();
    const cv::Mat shot = w->keep("states_aspect_square");
    ASSERT_FALSE(shot.empty());
    const cv::Vec3b background = pixel(shot, {100, 350});
    auto isBackground = [&](int x, int y) { return cv::norm(pixel(shot, {x, y}), background) < 12; };
    int left = 400, right = 400, top = 350, bottom = 350;
    while (left > 0 && !isBackground(left - 1, 200)) --left;
    while (right < shot.cols - 1 && !isBackground(right + 1, 200)) ++right;
    while (top > 85 && !isBackground(400, top - 1)) --top;
    while (bottom < shot.rows - 1 && !isBackground(400, bottom + 1)) ++bottom;
    std::printf("reopened view %d..%d x %d..%d\n", left, right, top, bottom);
    EXPECT_GT(right - left, 300);
    EXPECT_NEAR(right - left, bottom - top, 4) << "the view is square";
    EXPECT_GT(cv::mean(shot(cv::Rect(left + 10, top + 10, 150, 150)))[0] + cv::mean(shot(cv::Rect(left + 10, top + 10, 150, 150)))[2], 60)
        << "the reopened view is drawn";
    const size_t dialogs = w->process().output().size();
    click(*w, kExport);
    for (int i = 0; i < 200 && w->process().output().find("encode exportStitchInfo", dialogs) == std::string::npos; ++i)
        pause(50);
    click(*w, kDialogExport);
    ASSERT_TRUE(w->process().waitForOutput("onExportEnd state[1]", 240)) << w->process().output();
    std::smatch m;
    const std::string calls = slurp(mBin / "calls");
    ASSERT_TRUE(std::regex_search(calls, m, std::regex("--filename=(\\S+\\.mp4)"))) << calls;
    const fs::path out = m[1].str();
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(probe(out, "stream=width"), probe(out, "stream=height"));
    EXPECT_GT(std::stoi(probe(out, "stream=width")), 0);
}

}  // namespace
