// The rules of the trim, speed and layout-tool states that need no window: the wheel's speed
// factors, the removed parts the cut state darkens, the one-second minimum of a trim, and which
// clipboard texts the layout tool takes as a layout file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "states/EditorStateChangeSpeed.h"
#include "states/EditorStateCutVideo.h"
#include "states/EditorStateLayoutEdit.h"
#include "tests/support/TestSupport.h"

using Editor::EditorStateCutVideo;
using Editor::EditorStateLayoutEdit;
using Editor::speedFromSlider;

// The rows sit on and beside the values where the wheel's step size changes, so a slip of one at a
// bend shows up as a wrong factor.
TEST(SpeedFromSlider, WheelValuesGiveTheirFactors) {
    struct Row {
        float wheel;
        float factor;
    };
    // The step per wheel value grows with the speed: 0.1 up to -20, 0.2 up to 10, 0.8 up to 20,
    // 1.6 up to 30 and 3.2 up to 40. So 11 gives 8.0 + 0.8 = 8.8. At the bottom, -40 stops at 0.1
    // instead of reaching zero.
    const Row rows[] = {{-40, 0.1f}, {-39, 0.1f}, {-38, 0.2f}, {-31, 0.9f}, {-30, 1.0f},
                        {-21, 1.9f}, {-20, 2.0f}, {-19, 2.2f}, {0, 6.0f},   {9, 7.8f},
                        {10, 8.0f},  {11, 8.8f},  {19, 15.2f}, {20, 16.0f}, {21, 17.6f},
                        {29, 30.4f}, {30, 32.0f}, {31, 35.2f}, {39, 60.8f}, {40, 64.0f}};
    for (const Row& r : rows) EXPECT_FLOAT_EQ(speedFromSlider(r.wheel), r.factor) << "wheel " << r.wheel;
}

TEST(SpeedFromSlider, EveryWheelValueIsOneDecimalAndRising) {
    float previous = 0;
    for (int v = -40; v <= 40; ++v) {
        const float f = speedFromSlider(float(v));
        // Ten times the factor must be a whole number; the tolerance absorbs float rounding, as
        // 0.1f has no exact binary form.
        EXPECT_NEAR(f * 10, std::round(f * 10), 1e-3) << v;
        // Equal neighbours are allowed because -40 and -39 both give 0.1.
        EXPECT_GE(f, previous) << v;
        previous = f;
    }
}

namespace {

// The ends are stored as given, without ordering them, so the tests can build backwards and empty
// ranges.
KeyFrameBase cut(int64_t t0, int64_t t1) {
    KeyFrameBase k;
    k.type = KEYFRAME_CUT_VIDEO;
    k.t0 = t0;
    k.t1 = t1;
    return k;
}

}  // namespace

TEST(CutGaps, RemovedPartsAroundTheKeptRanges) {
    constexpr int64_t kDuration = 10'000'000;
    // Each row of n cuts expects n + 1 gaps: a gap without length stays in the list, so positions
    // remain predictable.
    struct Case {
        const char* what;
        std::vector<KeyFrameBase> cuts;  // sorted by t0
        KeptRangeVector gaps;
    };
    const Case cases[] = {
        {"no cut: one overlay over the whole clip", {}, {{0, kDuration}}},
        {"one kept range 2 s to 5 s: before and after it",
         {cut(2'000'000, 5'000'000)},
         {{0, 2'000'000}, {5'000'000, kDuration}}},
        {"a cut from 0: the first part has no length", {cut(0, 3'000'000)}, {{0, 0}, {3'000'000, kDuration}}},
        {"two cuts: before, between and after",
         {cut(1'000'000, 2'000'000), cut(4'000'000, 9'000'000)},
         {{0, 1'000'000}, {2'000'000, 4'000'000}, {9'000'000, kDuration}}},
        {"a cut to the end: the last part has no length",
         {cut(6'000'000, kDuration)},
         {{0, 6'000'000}, {kDuration, kDuration}}},
        {"a range stored backwards counts by its ends",
         {cut(5'000'000, 2'000'000)},
         {{0, 2'000'000}, {5'000'000, kDuration}}},
    };
    for (const Case& c : cases) {
        // The pointers refer to the row's own key frames, which outlive the call. Nothing is
        // sorted here, so a new row must list its cuts in order.
        std::vector<const KeyFrameBase*> sorted;
        for (const auto& k : c.cuts) sorted.push_back(&k);
        EXPECT_EQ(EditorStateCutVideo::gapRanges(sorted, kDuration), c.gaps) << c.what;
    }
}

TEST(CutMinimum, KeptPartsUnderOneSecondAreRefused) {
    struct Case {
        std::vector<KeyFrameBase> cuts;
        int64_t kept;
        bool accepted;
    };
    // Times are in microseconds and the lengths of the cuts are summed, not their span: 400'000 +
    // 400'000 = 800'000 is refused although the cuts reach to 1.4 s. Exactly 1'000'000 passes. An
    // empty cut counts as 1, and a backwards one by its absolute length.
    const Case cases[] = {
        {{cut(0, 400'000), cut(1'000'000, 1'400'000)}, 800'000, false},
        {{cut(0, 999'999)}, 999'999, false},
        {{cut(0, 1'000'000)}, 1'000'000, true},
        {{cut(500'000, 500'000)}, 1, false},
        {{cut(2'000'000, 1'000'000)}, 1'000'000, true},
        // A two-hour clip's kept time does not wrap.
        {{cut(0, 7'200'000'000LL)}, 7'200'000'000LL, true},
    };
    for (const Case& c : cases) {
        const int64_t kept = EditorStateCutVideo::keptDuration(c.cuts);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(EditorStateCutVideo::keptDurationAccepted(kept), c.accepted) << kept;
    }
}

TEST(LayoutToolClipboard, OnlyAnExistingJsonPathIsTaken) {
    namespace fs = std::filesystem;
    const fs::path dir = orvex::test::tempDir();
    // The folder carries a .json name on purpose: the path is taken by its ending and existence,
    // even when it is a directory.
    const fs::path layout = dir / "panel.json", picture = dir / "picture.png", folder = dir / "set.json";
    // Each temporary stream closes at the end of its statement, so the files are on disk before
    // the paths are tried.
    std::ofstream(layout) << "{}";
    std::ofstream(picture) << "png";
    fs::create_directories(folder);
    struct Case {
        std::string clip;
        std::string taken;
    };
    // The picture exists but has the wrong ending, while missing.json has the right ending but
    // does not exist, so each condition is tested alone. One surrounding pair of quotes is
    // stripped, and a refusal is an empty string.
    const Case cases[] = {
        {layout.string(), layout.string()},
        {"\"" + layout.string() + "\"", layout.string()},
        {folder.string(), folder.string()},
        {picture.string(), ""},
        {(dir / "missing.json").string(), ""},
        {"\"\"", ""},
        {"", ""},
        {"some words", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditorStateLayoutEdit::layoutPathFromClipboard(c.clip), c.taken) << c.clip;
    // Both separators must work whatever the platform, so the name is expected after a backslash
    // as well as after a slash.
    EXPECT_EQ(EditorStateLayoutEdit::fileNameOf("C:\\layouts\\a.json"), "a.json");
    EXPECT_EQ(EditorStateLayoutEdit::fileNameOf("/w/layouts/b.json"), "b.json");
    // A missing file reports the lowest 64-bit value, which no other file time can be below.
    EXPECT_EQ(EditorStateLayoutEdit::fileTime((dir / "missing.json").string()), INT64_MIN);
}
