// The playback clock's decisions with an injected steady clock: the frame-step table, pacing that
// neither drifts over 10,000 frames nor races after a stall, where a recorded range stops (also
// hours into a recording), and the choice of the next frame set.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/timeline/TimelineTestSupport.h"
#include "timeline/KeyFrameType.h"
#include "timeline/PlaybackClock.h"

using namespace Editor;

namespace {

// Times are in microseconds. The speed goes into params[0], the slot the clock reads for a
// KEYFRAME_CHANGE_SPEED range; for other types the default 1 there is only a filler.
KeyFrameBase keyFrame(int type, int wid, int64_t t0, int64_t t1, float speed = 1, bool point = false) {
    KeyFrameBase k;
    k.type = type;
    k.wid = static_cast<int16_t>(wid);
    k.t0 = t0;
    k.t1 = t1;
    k.point = point;
    k.params[0] = speed;
    return k;
}

TEST(PlaybackClock, FrameStepTable) {
    struct Case {
        const char* name;
        std::vector<KeyFrameBase> keys;
        // Index in `keys` of the key frame being recorded; -1 means that none is.
        int editing;
        int64_t t;
        // In order: frame rate, half step, tracking target.
        FrameStepParams params;
        int64_t step;
    };
    const int64_t s = 1'000'000;
    // The nominal step is scaled by the speed, then cut at the range's end, but never to less than
    // one nominal frame. At 2x and 30 fps the step is 66'666: with 50'000 left in the range it
    // becomes 50'000, while with 10'000 left it becomes 33'333, so playback does not crawl up to
    // the boundary.
    const Case cases[] = {
        {"30 fps, no key frames", {}, -1, 0, {30, false, false}, 33'333},
        {"29.97 fps", {}, -1, 0, {29.97f, false, false}, 33'366},
        {"half step", {}, -1, 0, {30, true, false}, 16'666},
        {"60 fps half step", {}, -1, 0, {60, true, false}, 8'333},
        {"2x range",
         {keyFrame(KEYFRAME_CHANGE_SPEED, 0, s, 2 * s, 2)},
         -1,
         s + 100,
         {30, false, false},
         66'666},
        {"2x range, half step",
         {keyFrame(KEYFRAME_CHANGE_SPEED, 0, s, 2 * s, 2)},
         -1,
         s,
         {30, true, false},
         33'333},
        {"range ends 10 ms ahead: one nominal frame, not 10 ms",
         {keyFrame(KEYFRAME_CHANGE_SPEED, 0, s, 2 * s, 2)},
         -1,
         2 * s - 10'000,
         {30, false, false},
         33'333},
        {"range ends 50 ms ahead at 2x: cut at its end",
         {keyFrame(KEYFRAME_CHANGE_SPEED, 0, s, 2 * s, 2)},
         -1,
         2 * s - 50'000,
         {30, false, false},
         50'000},
        {"speed 0 is 0.01 of a frame",
         {keyFrame(KEYFRAME_CHANGE_SPEED, 0, s, 2 * s, 0)},
         -1,
         s,
         {30, false, false},
         333},
        {"tracking target plays at 1x",
         {keyFrame(KEYFRAME_CHANGE_SPEED, 0, s, 2 * s, 4)},
         -1,
         s,
         {30, false, true},
         33'333},
        {"other window's speed ignored",
         {keyFrame(KEYFRAME_CHANGE_SPEED, 1, s, 2 * s, 4)},
         -1,
         s,
         {30, false, false},
         33'333},
        {"frame rate 0 falls back to 30 fps", {}, -1, 0, {0, false, false}, 33'333},
        {"negative frame rate falls back to 30 fps", {}, -1, 0, {-5, false, false}, 33'333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyFrameSnapshot keys;
        keys.keyFrames = c.keys;
        keys.editingIndex = c.editing;
        keys.duration = 10 * s;
        keys.snapTolerance = 50'000;
        // The rates 0 and -5 make the clock print a log line, which would clutter the test output.
        timeline_test::QuietStdout quiet;
        EXPECT_EQ(getFrameStep(keys, c.t, c.params), c.step);
    }
}

TEST(PlaybackClock, TheRangeBeingRecordedDoesNotCutTheStep) {
    KeyFrameSnapshot keys;
    // The range is only 50 ms long, so the 2x step of 66'666 does not fit and its end decides the
    // result. Once the range is marked as being recorded, the plain 33'333 must come back.
    keys.keyFrames = {keyFrame(KEYFRAME_CHANGE_SPEED, 0, 1'000'000, 1'050'000, 2)};
    keys.duration = 10'000'000;
    EXPECT_EQ(getFrameStep(keys, 1'000'000, {30, false, false}), 50'000);
    keys.editingIndex = 0;  // being recorded: neither its speed nor its end counts yet
    EXPECT_EQ(getFrameStep(keys, 1'000'000, {30, false, false}), 33'333);
}

// The source frames the clock shows over kept ranges at 30 fps, played as the player does: the
// newest frame up to 1 ms ahead of the play time is shown and the play time moves onto it, then
// on to `nextPlayTime`, until the last range's frames are over.
std::vector<int> framesPlayed(const KeyFrameSnapshot& keys, const KeptRangeVector& ranges) {
    const FrameStepParams params{30, false, false};
    auto frameTime = [](int64_t f) { return (f * 1'000'000 + 15) / 30; };  // rounded to whole µs
    std::vector<int> shown;
    int64_t p = ranges.front().first;
    // The cap ends the loop when a broken clock stops advancing, so the test fails on the frame
    // list instead of hanging.
    while (shown.size() < 200) {
        // The 1000 µs make up for rounded frame times. Frame 1 is stamped 33'333, and 33'333 * 30
        // / 1'000'000 would give 0; with the allowance it gives 1.
        const int64_t f = (p + 1000) * 30 / 1'000'000;
        // The last range's end is exclusive: a frame that starts there has already been cut away.
        if (frameTime(f) >= keptFramesEnd(ranges.back())) break;
        // Only moves forward. A frame that began before p leaves p alone, so time already played
        // is not played again.
        p = std::max(p, frameTime(f));
        shown.push_back(static_cast<int>(f));
        p = nextPlayTime(keys, ranges, p, params);
    }
    return shown;
}

// Frame times of frame indices, as the play head stamps the ranges.
int64_t at(int f) {
    // Adding 15, half of the divisor, rounds to the nearest microsecond: at(2) is 66'667, not
    // 66'666. The cast comes before the product, which would overflow an int for frame 100'000.
    return (int64_t(f) * 1'000'000 + 15) / 30;
}

// A step is spent on kept time only, and what is left of it at a cut carries on in the next range.
// With frames 0-2 and 10-13 kept at 2x, the step from frame 2 uses one frame up to the cut and one
// after it, so it lands on 11, not 10.
TEST(PlaybackClock, PlayTimesGoOnInKeptTimeOverCuts) {
    struct Case {
        const char* name;
        KeptRangeVector ranges;
        std::vector<KeyFrameBase> keys;
        std::vector<int> frames;
    };
    // When a speed range ends inside the gap, its leftover step is not carried over: from frame 4
    // a full 2x step would reach 11, but 10 is expected, and from there the pace is 1x.
    const Case cases[] = {
        {"1x: no end frame of a kept range", {{0, at(3)}, {at(5), at(8)}}, {}, {0, 1, 2, 5, 6, 7}},
        {"2x inside one part, then 1x",
         {{0, at(21)}},
         {keyFrame(KEYFRAME_CHANGE_SPEED, 0, 0, at(16), 2)},
         {0, 2, 4, 6, 8, 10, 12, 14, 16, 17, 18, 19, 20}},
        {"2x over a cut: every second kept frame, not a new start",
         {{0, at(3)}, {at(10), at(14)}},
         {keyFrame(KEYFRAME_CHANGE_SPEED, 0, 0, at(30), 2)},
         {0, 2, 11, 13}},
        {"2x over a cut with an even first part",
         {{0, at(4)}, {at(10), at(12)}},
         {keyFrame(KEYFRAME_CHANGE_SPEED, 0, 0, at(18), 2)},
         {0, 2, 10}},
        {"2x ending in the gap: the next part's first frame is shown",
         {{0, at(5)}, {at(10), at(14)}},
         {keyFrame(KEYFRAME_CHANGE_SPEED, 0, 0, at(7), 2)},
         {0, 2, 4, 10, 11, 12, 13}},
        {"a range shorter than a frame keeps its frame", {{0, 1}, {at(4), at(6)}}, {}, {0, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyFrameSnapshot keys;
        keys.keyFrames = c.keys;
        keys.duration = 10'000'000;
        keys.snapTolerance = 50'000;
        EXPECT_EQ(framesPlayed(keys, c.ranges), c.frames);
    }
}

TEST(PlaybackClock, FramesOfAKeptRange) {
    // The second range is 1 µs long yet still holds frame 9. The third has no end, and INT64_MAX
    // leaves no room for adding a tolerance to it.
    const KeptRangeVector ranges = {{at(2), at(5)}, {at(9), at(9) + 1}, {at(12), INT64_MAX}};
    struct Case {
        int64_t t;
        int range;
    };
    // A time up to 1 ms before a frame counts as that frame, at both ends of a range. So at(2) -
    // 900 is already frame 2 and inside, while at(5) - 900 is already frame 5, the first one cut
    // away.
    const Case cases[] = {{at(1), -1},        {at(2), 0},         {at(2) - 900, 0}, {at(2) - 1100, -1},
                          {at(4), 0},         {at(5) - 1100, 0},  {at(5) - 900, -1}, {at(5), -1},
                          {at(9), 1},         {at(10), -1},       {at(12), 2},      {at(100'000), 2}};
    for (const Case& c : cases) EXPECT_EQ(keptRangeOfFrame(ranges, c.t), c.range) << c.t;
}

// No other test here uses the rate -7, so its message cannot have been used up earlier. Both calls
// run inside one capture, where a second message would show.
TEST(PlaybackClock, AZeroFrameRateIsLoggedOnce) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(nominalFrameStep(-7), 33'333);
    EXPECT_EQ(nominalFrameStep(-7), 33'333);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("nominalFrameStep frame rate [-7.000000] unusable, 30 fps used"), std::string::npos)
        << log;
    // Searches again from one character past the first match. This proves something only together
    // with the check before it, which makes sure that there is a first match.
    EXPECT_EQ(log.find("nominalFrameStep", log.find("nominalFrameStep") + 1), std::string::npos) << log;
}

// A UI loop drawing at uneven intervals around 6.7 ms (vsync off) or 16.7 ms: shown frames follow
// the nominal rate exactly, however long it runs.
TEST(PlaybackClock, PacingOverTenThousandFramesDoesNotDrift) {
    for (const float fps : {30.0f, 29.97f, 60.0f, 23.976f}) {
        SCOPED_TRACE(fps);
        int64_t now = 1'000'000'000'000;  // steady clocks do not start at 0
        // The pacer reads the time through this reference, so changing `now` is all it takes to
        // move its clock.
        PlaybackPacer pacer([&now] { return now; });
        const int64_t nominal = nominalFrameStep(fps);
        std::mt19937 rng(7);
        // The draws average 10.5 ms apart, less than the 16.666 ms of a 60 fps frame, so the loop
        // can catch up after a long interval.
        std::uniform_int_distribution<int64_t> jitter(4'000'000, 17'000'000);
        int shown = 0;
        int64_t first = -1;
        while (shown < 10'000) {
            if (pacer.frameDue(nominal)) {
                if (first < 0) first = now;
                ++shown;
                // Never shown early, and never more than one draw interval late.
                const int64_t due = first + int64_t(shown - 1) * nominal * 1000;
                // The nominal step is in microseconds and the clock in nanoseconds, hence the
                // factor 1000 in `due`.
                ASSERT_GE(now, due) << shown;
                ASSERT_LT(now - due, 17'000'000) << shown;
            }
            now += jitter(rng);
        }
        // The tick advances by whole nominal steps and is not set to the draw time, or each
        // frame's lateness would add up. At 30 fps it ends exactly 9'999 * 33'333 µs, about 333.3
        // s, after the first frame.
        EXPECT_EQ(pacer.lastPaceTick(), first + int64_t(9'999) * nominal * 1000);
    }
}

TEST(PlaybackClock, AStallDoesNotRaceAndRestartShowsAtOnce) {
    int64_t now = 5'000'000'000;
    PlaybackPacer pacer([&now] { return now; });
    const int64_t nominal = 33'333;
    EXPECT_TRUE(pacer.frameDue(nominal));  // first frame after start: the tick was 0
    now += 10'000'000;
    EXPECT_FALSE(pacer.frameDue(nominal));
    // Together with the 10 ms before, this makes 33'333'000 ns, exactly one frame: the limit
    // itself is already due.
    now += 23'333'000;
    EXPECT_TRUE(pacer.frameDue(nominal));
    // A draw that took 500 ms (llvmpipe, a seek): one frame, then normal pace again.
    now += 500'000'000;
    EXPECT_TRUE(pacer.frameDue(nominal));
    // After a stall the tick jumps to the current time. Had it advanced by one frame only, the
    // backlog of some 467 ms would be played in a burst.
    EXPECT_EQ(pacer.lastPaceTick(), now);
    now += 1'000'000;
    EXPECT_FALSE(pacer.frameDue(nominal));
    // Just under the stall limit still catches up one frame at a time.
    now = pacer.lastPaceTick() + PlaybackPacer::kStallNs - 1;
    EXPECT_TRUE(pacer.frameDue(nominal));
    // Time has not moved since the last call, yet a second frame is due, because the first one
    // advanced the tick by just one step.
    EXPECT_TRUE(pacer.frameDue(nominal));
    pacer.restart();
    EXPECT_TRUE(pacer.frameDue(nominal));
    // A restart discards the lag that was left: the tick is the current time, not one step after
    // the old tick.
    EXPECT_EQ(pacer.lastPaceTick(), now);
}

TEST(PlaybackClock, RecordedRangeStopsBeforeTheNextOfItsKind) {
    // Squared, this is about 1.3e19, above the int64 limit of about 9.2e18, so a comparison by the
    // sign of a product would go wrong in the hour cases.
    const int64_t hour = 3'600'000'000;  // products of two differences this large pass int64
    struct Case {
        const char* name;
        KeyFrameBase recording;
        KeyFrameBase other;
        int64_t playhead;
        bool moved;
        int64_t end;
    };
    // The end stays 1 µs clear of the other range, on the side the recording comes from: starting
    // at 1'000 it stops at 4'999, starting at 9'000 and dragged back it stops at 6'001. A play
    // head exactly on the other range's start is not moved yet.
    const Case cases[] = {
        {"runs into the next range", keyFrame(2, 0, 1'000, 0), keyFrame(2, 0, 5'000, 6'000), 5'500, true,
         4'999},
        {"not there yet", keyFrame(2, 0, 1'000, 0), keyFrame(2, 0, 5'000, 6'000), 4'000, false, 4'000},
        {"exactly on its start", keyFrame(2, 0, 1'000, 0), keyFrame(2, 0, 5'000, 6'000), 5'000, false, 5'000},
        {"dragged back over an earlier range", keyFrame(2, 0, 9'000, 0), keyFrame(2, 0, 5'000, 6'000), 5'500,
         true, 6'001},
        {"range behind the start", keyFrame(2, 0, 9'000, 0), keyFrame(2, 0, 5'000, 6'000), 9'500, false,
         9'500},
        {"an hour past the next range", keyFrame(2, 0, 0, 0), keyFrame(2, 0, hour, hour + 10), 2 * hour, true,
         hour - 1},
        {"two hours back", keyFrame(2, 0, 3 * hour, 0), keyFrame(2, 0, hour, 2 * hour), hour + 7, true,
         2 * hour + 1},
        {"near the end of int64 time", keyFrame(2, 0, INT64_MAX / 4, 0),
         keyFrame(2, 0, INT64_MAX / 2, INT64_MAX / 2), INT64_MAX / 4 * 3, true, INT64_MAX / 2 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Passed by reference: the play head goes in and the clipped end comes out, unchanged when
        // the call returns false.
        int64_t end = c.playhead;
        EXPECT_EQ(clipRecordedRange(c.recording, c.other, end), c.moved);
        EXPECT_EQ(end, c.end);
    }
}

// A speed range is stopped by another one in the same window, not by itself. An AI-track range
// differs: a view key frame of its window stops it, a second AI-track range does not.
TEST(PlaybackClock, WhichKeyFramesStopARecording) {
    const KeyFrameBase speed = keyFrame(KEYFRAME_CHANGE_SPEED, 0, 0, 0);
    const KeyFrameBase track = keyFrame(KEYFRAME_AI_TRACK, 1, 0, 0);
    EXPECT_TRUE(stopsRecordedRange(speed, keyFrame(KEYFRAME_CHANGE_SPEED, 0, 5, 6)));
    EXPECT_FALSE(stopsRecordedRange(speed, keyFrame(KEYFRAME_CHANGE_SPEED, 1, 5, 6)));
    EXPECT_FALSE(stopsRecordedRange(speed, keyFrame(KEYFRAME_CUT_VIDEO, 0, 5, 6)));
    EXPECT_FALSE(stopsRecordedRange(speed, speed));
    EXPECT_TRUE(stopsRecordedRange(track, keyFrame(KEYFRAME_MAKE_POINT, 1, 5, 6)));
    EXPECT_FALSE(stopsRecordedRange(track, keyFrame(KEYFRAME_AI_TRACK, 1, 5, 6)));
}

// Has just the one member that chooseFrameSet needs here. A pts of -1 means empty, -2 being
// decoded, and the other values used are times of ready frames.
struct FakeSet {
    std::atomic<int64_t> pts{-1};
};

TEST(PlaybackClock, ChoosesTheReadySetWithTheSmallestTime) {
    struct Case {
        const char* name;
        int64_t preview;
        std::vector<int64_t> pool;
        int chosen;  // -1 none, -2 the preview, else the pool index
        int64_t previewAfter;
    };
    // Dropping the scrub frame shows as its pts going from 5'000 to -1. The INT64_MAX case catches
    // a minimum search that starts at that value and compares with a plain less-than, which would
    // find nothing.
    const Case cases[] = {
        {"nothing ready", -1, {-1, -2, -1, -1}, -1, -1},
        {"smallest ready time", -1, {400, 100, -2, 300}, 1, -1},
        {"ties keep the earlier set", -1, {-1, 200, 200, -1}, 1, -1},
        {"scrub frame alone", 5'000, {-1, -2, -1, -1}, -2, 5'000},
        {"an earlier decoded set replaces the scrub frame and drops it", 5'000, {-1, 3'000, -1, -1}, 1, -1},
        {"a later decoded set leaves the scrub frame", 5'000, {-1, 9'000, -1, -1}, -2, 5'000},
        {"a scrub frame being decoded is not touched", -2, {-1, 100, -1, -1}, 1, -2},
        {"end of media is a ready time", -1, {INT64_MAX, -1, -1, -1}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSet preview;
        preview.pts = c.preview;
        // Held by pointer because an atomic member makes FakeSet neither copyable nor movable,
        // which a vector needs in order to grow.
        std::vector<std::unique_ptr<FakeSet>> pool;
        for (int64_t t : c.pool) {
            pool.push_back(std::make_unique<FakeSet>());
            pool.back()->pts = t;
        }
        FakeSet* chosen = chooseFrameSet(&preview, pool);
        FakeSet* expected = c.chosen == -1   ? nullptr
                            : c.chosen == -2 ? &preview
                                             : pool[size_t(c.chosen)].get();
        // Compares addresses, so of two sets with equal times only the earlier one passes.
        EXPECT_EQ(chosen, expected);
        EXPECT_EQ(preview.pts.load(), c.previewAfter);
    }
}

}  // namespace
