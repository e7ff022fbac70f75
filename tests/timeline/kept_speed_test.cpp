// Kept ranges, snapping out of cut gaps, speed curves, the speed at a time and the output
// duration, checked also against a simulated playback clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "tests/timeline/TimelineTestSupport.h"
#include "timeline/KeyFrameManager.h"

using Editor::KeyFrame;
using Editor::KeyFrameManager;
using timeline_test::addKeyFrame;

// Checks the time arithmetic of kept ranges and speed ranges against values worked out by hand,
// with times as whole microseconds. Tests build key frames in a local KeyFrameManager through
// addKeyFrame, which also publishes them, and then query it; code that edits or sorts key frames
// afterwards publishes again before the next query. Free functions such as snapToKeptRange get
// their ranges directly. The last test joins the parts: it steps a clock through random cuts and
// speeds and compares its length with outputDurationAfterSpeed.
TEST(KeptRanges, ComeFromTheCutKeyFramesOrTheWholeMedia) {
    KeyFrameManager m;
    m.mDuration = 10000000;
    // Starts with a range that matches no key frame, so the first comparison also shows that
    // getKeptRanges replaces the old contents instead of appending to them.
    KeptRangeVector out{{5, 6}};
    m.getKeptRanges(out);
    EXPECT_EQ(out, (KeptRangeVector{{0, 10000000}}));
    addKeyFrame(m, KEYFRAME_CUT_VIDEO, 0, 1000000, 2000000);
    // A cut of zero length still keeps one microsecond: 3000000 to 3000000 comes out as {3000000,
    // 3000001}.
    addKeyFrame(m, KEYFRAME_CUT_VIDEO, 0, 3000000, 3000000);
    m.getKeptRanges(out);
    EXPECT_EQ(out, (KeptRangeVector{{1000000, 2000000}, {3000000, 3000001}}));

    // A new list already holds {0, 1}, so a reader has a range before the first store. Filling it
    // from the manager counts as one store and moves the version to 1.
    KeptRangeList list;
    EXPECT_EQ(*list.load(), (KeptRangeVector{{0, 1}}));
    m.getKeptRanges(list);
    EXPECT_EQ(list.load()->size(), 2u);
    EXPECT_EQ(list.version(), 1u);
    list.store({});
    EXPECT_EQ(list.load()->size(), 2u) << "never empty";
}

// The result is the sum of the kept lengths before a time. 25 gives 10 from the first range plus 5
// from the second, 15 lies in the gap and stays at 10, and times past the end give the full 20.
TEST(KeptRanges, KeptTimeBeforeCountsTheKeptParts) {
    const KeptRangeVector ranges{{0, 10}, {20, 30}};
    const std::pair<int64_t, int64_t> cases[] = {{-5, 0},  {0, 0},   {5, 5},   {10, 10}, {15, 10},
                                                 {20, 10}, {25, 15}, {30, 20}, {99, 20}};
    for (auto [time, expected] : cases) EXPECT_EQ(keptTimeBefore(ranges, time), expected) << time;
}

// The media's duration ends before its last frame: an edit reaching it runs to the stream's end.
TEST(KeptRanges, AnEditReachingTheMediasEndRunsToTheEndOfTheStream) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const int64_t duration = 1963667;
    struct Case {
        KeptRangeVector ranges, decoded;
        int64_t playedEnd;
    };
    // Only the last range is opened to kMax, and only if its end is at or past the duration. An
    // end at duration - 1 stays as it is, and in the last case the range that reaches the duration
    // is not the last one, so playback ends at 2000.
    const Case cases[] = {
        {{{0, duration}}, {{0, kMax}}, kMax},
        {{{0, 500000}, {900000, duration + 5}}, {{0, 500000}, {900000, kMax}}, kMax},
        {{{0, 500000}, {900000, duration - 1}}, {{0, 500000}, {900000, duration - 1}}, duration - 1},
        {{{0, duration}, {1000, 2000}}, {{0, duration}, {1000, 2000}}, 2000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(throughStreamEnd(c.ranges, duration), c.decoded);
        EXPECT_EQ(playedEnd(c.ranges, duration), c.playedEnd);
    }
    // A media without a duration keeps its ranges.
    EXPECT_EQ(throughStreamEnd({{0, 10}}, 0), (KeptRangeVector{{0, 10}}));
}

// In a gap the distance to the nearer edge is carried across it: 12 is 2 past 10 and becomes 22,
// while 18 is 2 before 20 and becomes 8. Range ends stay where they are, and times outside the
// whole list go to its first start or last end.
TEST(SnapToKeptRange, CarriesTimesOutOfGaps) {
    const KeptRangeVector ranges{{0, 10}, {20, 30}};
    const std::pair<int64_t, int64_t> cases[] = {{5, 5},   {12, 22}, {18, 8}, {35, 30}, {-3, 0},
                                                 {10, 10}, {20, 20}, {0, 0},  {30, 30}};
    for (auto [time, expected] : cases) EXPECT_EQ(snapToKeptRange(ranges, time), expected) << time;
}

TEST(SnapToKeptRange, StaysExactOnLongMedia) {
    // Past 2^24 us a float sum rounds; these start times are not representable as floats.
    struct Case {
        KeptRangeVector ranges;
        int64_t time, expected;
    };
    // Each time is 1 us into its gap, so the result must be 1 us past the next start, as 20000001
    // becoming 20500002. An error of a single microsecond fails the comparison.
    const Case cases[] = {
        {{{0, 20000000}, {20500001, 40000000}}, 20000001, 20500002},
        {{{0, 100000000}, {100500003, 200000000}}, 100000001, 100500004},
        {{{0, 3000000000LL}, {3000000005LL, 4000000000LL}}, 3000000001LL, 3000000006LL},
    };
    for (const Case& c : cases) {
        const int64_t once = snapToKeptRange(c.ranges, c.time);
        EXPECT_EQ(once, c.expected);
        EXPECT_EQ(snapToKeptRange(c.ranges, once), once) << "a snapped time stays where it is";
    }
    // Every time in the first half of a gap lands inside the next range, never back in the gap.
    const KeptRangeVector ranges{{0, 33554431}, {33600001, 67108863}};
    // The gap from 33554431 to 33600001 is 45570 wide, so its first half ends at 33577216, the
    // loop's limit. Beyond that point times would snap backwards and the checks below would not
    // hold.
    for (int64_t t = 33554432; t < 33577216; t += 7) {
        const int64_t s = snapToKeptRange(ranges, t);
        ASSERT_GT(s, 33600001) << t;
        ASSERT_EQ(s - 33600001, t - 33554431) << t;
    }
}

TEST(SnapToKeptRange, ReadsTheProgramWideList) {
    keptRanges.store({{0, 10}, {20, 30}});
    EXPECT_EQ(snapToKeptRange(12), 22);
    // The list is shared by the whole process, so it goes back to the {0, 1} of a new list and
    // later tests do not see these ranges.
    keptRanges.store({{0, 1}});
}

// A parameter below the preset numbers is the speed itself, so 999.4 stays 999.4. From 1000 on it
// selects a curve, rounded to a whole number, and a number without a curve, such as 1006 or
// infinity, gives 1. Positions outside 0 to 1 take the value at the nearer end: curve 1004 gives 5
// at -1 and 1 at 2.
TEST(SpeedCurves, GiveThePresetValues) {
    KeyFrameBase k;
    k.type = KEYFRAME_CHANGE_SPEED;
    struct Case {
        float param, position, speed;
    };
    const Case cases[] = {
        {1001, 0.05f, 2},    {1001, 0.02f, 1},   {1001, 0.425f, 2.75f}, {1004, 0.5f, 3},     {1004, -1, 5},
        {1004, 2, 1},        {1006, 0.3f, 1},    {1002.5f, 0.5f, 5},  // 1002.5 -> curve 3
        {999, 0.5f, 999},    {2.5f, 0.1f, 2.5f}, {1000, NAN, 0.9f},     {999.4f, 0, 999.4f}, {1e30f, 0.5f, 1},
        {INFINITY, 0.5f, 1},
    };
    for (const Case& c : cases) {
        k.params[0] = c.param;
        EXPECT_NEAR(getSpeedCurveValue(c.position, &k), c.speed, 1e-5) << c.param << " at " << c.position;
    }
    // Without a key frame the speed is the neutral 1.
    EXPECT_EQ(getSpeedCurveValue(0.5f, nullptr), 1);
    EXPECT_EQ(presetSpeedCurves().size(), 6u);
}

TEST(SpeedAt, UsesWindowZeroAndClampsUnusableFactors) {
    KeyFrameManager m;
    m.mDuration = 10000000;
    addKeyFrame(m, KEYFRAME_CHANGE_SPEED, 1, 0, 5000000, {3});
    EXPECT_EQ(m.getSpeedAt(1000000), 1) << "a speed range of window 1 does not count";
    addKeyFrame(m, KEYFRAME_CHANGE_SPEED, 0, 1000000, 2000000, {2});
    EXPECT_EQ(m.getSpeedAt(1500000), 2);
    EXPECT_EQ(m.getSpeedAt(1000000), 2);
    EXPECT_EQ(m.getSpeedAt(2500000), 1);
    // The reference is kept so that the factor can be changed in place later. Such a change goes
    // past addKeyFrame, hence the separate publishSnapshot below before the speed is asked for
    // again.
    KeyFrame& zero = addKeyFrame(m, KEYFRAME_CHANGE_SPEED, 0, 3000000, 4000000, {0});
    EXPECT_EQ(m.getSpeedAt(3500000), MIN_SPEED_FACTOR);
    zero.params[0] = -4;
    m.publishSnapshot();
    EXPECT_EQ(m.getSpeedAt(3500000), MIN_SPEED_FACTOR);
    // A preset curve, positioned in kept time.
    addKeyFrame(m, KEYFRAME_CHANGE_SPEED, 0, 6000000, 8000000, {1004});
    // 7000000 is halfway through the range from 6000000 to 8000000, so the curve is read at
    // position 0.5, where 1004 gives 3. 6100000 is position 0.05, still on the opening 5.
    EXPECT_NEAR(m.getSpeedAt(7000000), 3, 1e-5);
    EXPECT_NEAR(m.getSpeedAt(6100000), 5, 1e-5);
}

TEST(OutputDuration, CountsCutsAndSpeedRanges) {
    struct Case {
        const char* what;
        std::vector<KeyFrameBase> frames;  // type, wid, t0, t1, param 0
        KeptRangeVector kept;
        int64_t expected;
    };
    auto frame = [](int type, int64_t t0, int64_t t1, float p, int wid = 0) {
        KeyFrameBase k;
        k.type = type;
        k.wid = static_cast<int16_t>(wid);
        k.t0 = t0;
        k.t1 = t1;
        k.params[0] = p;
        return k;
    };
    // A speed range counts only where it overlaps kept media. In "across a cut", 3000000 to
    // 8000000 covers 1000000 on each side of the gap, and 2000000 / 4 gives the 500000 in the sum.
    // With nothing kept the result is 1, not 0. The clamped cases divide by the smallest factor,
    // 0.01, so one second becomes 100000000.
    const Case cases[] = {
        {"no speed", {}, {{0, 4000000}, {6000000, 7000000}}, 5000000},
        {"nothing", {}, {}, 1},
        {"zero length", {}, {{5, 5}}, 1},
        {"one 2x range", {frame(KEYFRAME_CHANGE_SPEED, 2000000, 4000000, 2)}, {{0, 10000000}}, 9000000},
        {"speed range in a gap",
         {frame(KEYFRAME_CHANGE_SPEED, 5000000, 6000000, 2)},
         {{0, 4000000}, {7000000, 8000000}},
         5000000},
        {"across a cut",
         {frame(KEYFRAME_CHANGE_SPEED, 3000000, 8000000, 4)},
         {{0, 4000000}, {7000000, 9000000}},
         3000000 + 500000 + 1000000},
        {"zero factor is clamped", {frame(KEYFRAME_CHANGE_SPEED, 0, 1000000, 0)}, {{0, 1000000}}, 100000000},
        {"negative factor is clamped",
         {frame(KEYFRAME_CHANGE_SPEED, 0, 1000000, -2)},
         {{0, 2000000}},
         101000000},
        // Playback ignores speed ranges of other windows, so the output length does too.
        {"window 1", {frame(KEYFRAME_CHANGE_SPEED, 2000000, 4000000, 2, 1)}, {{0, 10000000}}, 10000000},
        {"window 0 beside window 1",
         {frame(KEYFRAME_CHANGE_SPEED, 2000000, 4000000, 2, 0),
          frame(KEYFRAME_CHANGE_SPEED, 3000000, 9000000, 4, 1)},
         {{0, 10000000}},
         9000000},
        {"absurd hand-written ranges saturate",
         {frame(KEYFRAME_CHANGE_SPEED, 0, INT64_C(2000000000000000000), 0),
          frame(KEYFRAME_CHANGE_SPEED, INT64_C(2000000000000000000), INT64_C(4000000000000000000), 0)},
         {{0, INT64_C(4000000000000000000)}},
         INT64_MAX},
    };
    for (const Case& c : cases) {
        KeyFrameManager m;
        // The frames go in without addKeyFrame, so one publishSnapshot after the loop makes them
        // visible to the estimate. The manager needs no duration here because the kept ranges are
        // passed in.
        for (const KeyFrameBase& k : c.frames) m.mKeyFrames.emplace_back(k);
        m.publishSnapshot();
        EXPECT_EQ(m.outputDurationAfterSpeed(c.kept), c.expected) << c.what;
    }
    // A preset curve: the coefficient is the mean of 1 / speed over 200 positions.
    KeyFrameManager p;
    p.mKeyFrames.emplace_back(frame(KEYFRAME_CHANGE_SPEED, 0, 10000000, 1004));
    p.publishSnapshot();
    double coefficient = 0;
    KeyFrameBase k = frame(KEYFRAME_CHANGE_SPEED, 0, 10000000, 1004);
    // Output time grows with 1 / speed, so the slow parts of a curve weigh more than they would in
    // a mean of the speeds. The positions are 0, 0.005 and so on up to 0.995.
    for (int i = 0; i < 200; ++i) coefficient += 1.0 / getSpeedCurveValue(i / 200.0f, &k) / 200.0;
    EXPECT_NEAR(static_cast<double>(p.outputDurationAfterSpeed({{0, 10000000}})), 10000000 * coefficient, 50);
}

TEST(SpeedSegments, AppendAndAddKeptLengths) {
    KeyFrameManager m;
    m.mDuration = 10000000;
    addKeyFrame(m, KEYFRAME_CUT_VIDEO, 0, 0, 3000000);
    addKeyFrame(m, KEYFRAME_CUT_VIDEO, 0, 5000000, 10000000);
    addKeyFrame(m, KEYFRAME_CHANGE_SPEED, 0, 2000000, 6000000, {2});
    addKeyFrame(m, KEYFRAME_CHANGE_SPEED, 1, 7000000, 8000000, {3});  // not played, so not retimed either
    std::vector<SpeedSegment> segments;
    m.getSpeedSegments(segments);
    ASSERT_EQ(segments.size(), 1u);
    // The speed range from 2000000 to 6000000 loses the cut part between 3000000 and 5000000,
    // leaving one second on each side.
    EXPECT_EQ(segments[0].keptLength, 1000000 + 1000000);
    EXPECT_EQ(segments[0].speed, 2);
    // The vector is deliberately not cleared. The second call appends a new segment and also adds
    // the lengths to the matching one already there, so callers that want fresh values must pass
    // an empty vector.
    m.getSpeedSegments(segments);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].keptLength, 4000000) << "the first copy is added to again";
    EXPECT_EQ(segments[1].keptLength, 2000000);
}

TEST(TrackedDuration, SumsTheFinishedAiTrackRanges) {
    KeyFrameManager m;
    addKeyFrame(m, KEYFRAME_AI_TRACK, 0, 0, 1000000);
    addKeyFrame(m, KEYFRAME_AI_TRACK, 1, 2000000, 2500000);
    // The third range stays open as the editing key frame, so its four seconds are left out. The
    // finished ones count whatever their window: 1000000 + 500000.
    ASSERT_NE(m.startAddKeyFrame(0, 5000000, KEYFRAME_AI_TRACK), nullptr);
    m.mEditingKeyFrame->t1 = 9000000;
    EXPECT_EQ(m.getTrackedDuration(), 1500000);
}

// A playback clock stepping by the nominal frame time times the speed, carried through the
// kept ranges, takes as many frames as the output duration says, within a frame per segment.
TEST(OutputDuration, AgreesWithASimulatedPlaybackClock) {
    // A fixed seed gives the same cuts and speeds on every run, so the run number in a failure
    // message is enough to find the case again.
    std::mt19937 rng(103);
    const float factors[] = {0.25f, 0.5f, 1.5f, 2, 3};
    for (int run = 0; run < 60; ++run) {
        KeyFrameManager m;
        m.mDuration = 20000000 + static_cast<int64_t>(rng() % 40) * 1000000;  // 20..60 s
        const int64_t nominal = (run % 2) ? 33333 : 40000;

        // Kept ranges of at least 1 s with gaps of at least 1 s (wider than any step).
        int64_t t = static_cast<int64_t>(rng() % 2) * 500000;
        int ranges = 0;
        while (t + 1000000 < m.mDuration) {
            int64_t end = std::min(m.mDuration, t + 1000000 + static_cast<int64_t>(rng() % 8000000));
            // About one range in four is left out, which widens the gap, but never before the
            // first one is in. At least one cut key frame therefore exists and kept.front() below
            // is valid.
            if (rng() % 4 != 0 || ranges == 0) {
                addKeyFrame(m, KEYFRAME_CUT_VIDEO, 0, t, end);
                ++ranges;
            }
            // The largest step is 40000 * 3 = 120000 us, well inside the first half of a gap of at
            // least 1000000. A step that reached the second half would be snapped back and the
            // clock could loop.
            t = end + 1000000 + static_cast<int64_t>(rng() % 3000000);
        }
        // Constant speed ranges of window 0 that do not overlap one another.
        int speeds = 0;
        for (int64_t s = static_cast<int64_t>(rng() % 3000000); s + 500000 < m.mDuration;) {
            int64_t end = std::min(m.mDuration, s + 500000 + static_cast<int64_t>(rng() % 6000000));
            addKeyFrame(m, KEYFRAME_CHANGE_SPEED, 0, s, end, {factors[rng() % 5]});
            ++speeds;
            s = end + 100000 + static_cast<int64_t>(rng() % 5000000);
        }
        // Cuts were appended first and speed ranges after them, so the list is put into time order
        // and published again before the queries below.
        m.mKeyFrames.sort([](const KeyFrame& a, const KeyFrame& b) { return a.t0 < b.t0; });
        m.publishSnapshot();
        KeptRangeVector kept;
        m.getKeptRanges(kept);

        // The estimate logs a few information lines per call; keep them out of the test output.
        int64_t expected;
        {
            timeline_test::QuietStdout quiet;
            expected = m.outputDurationAfterSpeed(kept);
        }

        int64_t frames = 0;
        int64_t media = kept.front().first;
        const int64_t end = kept.back().second;
        while (media < end) {
            ++frames;
            const float speed = m.getSpeedAt(media);
            // The speed is taken at the start of the step and holds for all of it, even when the
            // step crosses into another speed range. This is one source of the difference that the
            // tolerance allows for.
            media = snapToKeptRange(kept, media + static_cast<int64_t>(static_cast<double>(nominal) * speed));
            // Also ends a loop that makes no progress: at 40000 us per frame the count must stay
            // below 2500, which is 100 seconds of simulated output.
            ASSERT_LT(frames, 100000000 / nominal) << "the clock must move forward";
        }
        const int64_t simulated = frames * nominal;
        // Allows one frame for each kept range, two for each speed range (entering and leaving it)
        // and one for the end. Three kept ranges and two speed ranges at 40000 us give 8 * 40000 =
        // 320000.
        const int64_t tolerance = nominal * (ranges + 2 * speeds + 1);
        EXPECT_NEAR(static_cast<double>(simulated), static_cast<double>(expected),
                    static_cast<double>(tolerance))
            << "run " << run << ": " << ranges << " kept ranges, " << speeds << " speed ranges";
    }
}
