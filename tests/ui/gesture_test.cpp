// The gesture layer: timed touch sequences against the events they must produce, the mouse
// reports, multi-finger gestures and the velocity estimator on known motion.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/DeviceInfo.h"
#include "ui/InputBase.h"
#include "ui/VelocityTracker.h"

namespace {

struct Event {
    int type;
    float x, y, v1, v2;
};

class Recorder : public gf::InputListener {
public:
    bool onInput(int type, float x, float y, float v1, float v2) override {
        events.push_back({type, x, y, v1, v2});
        return false;
    }
    std::vector<int> types() const {
        std::vector<int> t;
        for (const Event& e : events) t.push_back(e.type);
        return t;
    }
    const Event* first(int type) const {
        for (const Event& e : events) {
            if (e.type == type) return &e;
        }
        return nullptr;
    }
    std::vector<Event> events;
};

// One touch step: action (0 down, 1 up, 2 move), time in ms, position.
struct Touch {
    int action;
    double ms;
    float x, y;
};

constexpr int64_t kMs = 1000000;

void feed(gf::InputBase& input, const std::vector<Touch>& steps) {
    for (const Touch& s : steps) {
        const float p[2] = {s.x, s.y};
        input.onTouchEvent(s.action, static_cast<int64_t>(s.ms * kMs), p);
    }
}

}  // namespace

class GestureTest : public ::testing::Test {
protected:
    void SetUp() override {
        input.mListener = &recorder;
        input.mScale = 1.0f;
    }
    gf::InputBase input;
    Recorder recorder;
};

TEST_F(GestureTest, TouchSequences) {
    struct Case {
        const char* name;
        std::vector<Touch> steps;
        std::vector<int> expected;
    } cases[] = {
        {"tap", {{0, 1000, 100, 100}, {1, 1100, 100, 100}}, {INPUT_DOWN, INPUT_UP, INPUT_CLICK}},
        {"small move stays a click",
         {{0, 1000, 100, 100}, {2, 1050, 105, 100}, {1, 1100, 105, 100}},
         {INPUT_DOWN, INPUT_UP, INPUT_CLICK}},
        {"held too long: neither click nor fling",
         {{0, 1000, 100, 100}, {1, 1300, 100, 100}},
         {INPUT_DOWN, INPUT_UP}},
        {"move past 8 px then back: one move, no click",
         {{0, 1000, 100, 100},
          {2, 1010, 109, 100},
          {2, 1020, 102, 100},
          {2, 1200, 102, 100},
          {1, 1210, 102, 100}},
         {INPUT_DOWN, INPUT_MOVE, INPUT_UP}},
        {"move without a touch down is silent", {{2, 1000, 300, 300}}, {}},
    };
    for (const Case& c : cases) {
        gf::InputBase fresh;
        Recorder rec;
        fresh.mListener = &rec;
        feed(fresh, c.steps);
        EXPECT_EQ(rec.types(), c.expected) << c.name;
    }
}

TEST_F(GestureTest, EventsCarryThePressPointAndDeltas) {
    feed(input, {{0, 1000, 100, 100}, {2, 1010, 100, 120}, {2, 1020, 100, 130}});
    ASSERT_EQ(recorder.events.size(), 3u);
    const Event& down = recorder.events[0];
    EXPECT_EQ(down.type, INPUT_DOWN);
    EXPECT_EQ(down.v1, 100);
    const Event& move = recorder.events[2];
    EXPECT_EQ(move.type, INPUT_MOVE);
    EXPECT_EQ(move.x, 100);  // hit-tested at the press point
    EXPECT_EQ(move.y, 100);
    EXPECT_EQ(move.v1, 0);
    EXPECT_EQ(move.v2, -10);  // previous minus current: moving up is negative
    EXPECT_EQ(input.mLastY, 130);
}

TEST_F(GestureTest, ClickSeries) {
    // Each row is one tap (down and up 100 ms apart) at a time and place; count expected.
    struct Tap {
        double ms;
        float x;
        int count;
    } taps[] = {
        {1000, 100, 1}, {1300, 110, 2},  // 300 ms later, 10 points away
        {1600, 110, 3}, {2300, 110, 1},  // 600 ms after the previous click
        {2600, 135, 1},                  // 25 points away
        {2900, 135, 2},
    };
    for (const Tap& t : taps) {
        recorder.events.clear();
        feed(input, {{0, t.ms, t.x, 50}, {1, t.ms + 100, t.x, 50}});
        const Event* click = recorder.first(INPUT_CLICK);
        ASSERT_NE(click, nullptr) << t.ms;
        EXPECT_EQ(click->v1, t.count) << t.ms;
    }
}

TEST_F(GestureTest, ClickDistanceFollowsTheScale) {
    input.mScale = 2.0f;  // 20 points are 40 pixels
    feed(input, {{0, 1000, 100, 50}, {1, 1100, 100, 50}});
    recorder.events.clear();
    feed(input, {{0, 1300, 135, 50}, {1, 1400, 135, 50}});
    ASSERT_NE(recorder.first(INPUT_CLICK), nullptr);
    EXPECT_EQ(recorder.first(INPUT_CLICK)->v1, 2);
}

TEST_F(GestureTest, FastSwipeFlingsWithClampedVelocity) {
    std::vector<Touch> swipe = {{0, 1000, 100, 100}};
    for (int i = 1; i <= 10; ++i)
        swipe.push_back({2, 1000.0 + i * 8, 100.0f + i * 200.0f, 100.0f - i * 3.0f});
    swipe.push_back({1, 1090, 2100, 70});
    feed(input, swipe);
    const Event* fling = recorder.first(INPUT_FLING);
    ASSERT_NE(fling, nullptr);
    EXPECT_EQ(fling->v1, 100);  // 200 px per 8 ms is far beyond the clamp
    EXPECT_LT(fling->v2, 0);
    EXPECT_GT(fling->v2, -100);
    EXPECT_EQ(fling->x, 100);
    EXPECT_EQ(input.mLastX, -1);
}

TEST_F(GestureTest, SingleSampleGivesNoFling) {
    // A long press at one point then release: one sample after the down clears the tracker.
    feed(input, {{0, 1000, 10, 10}, {1, 1400, 10, 10}});
    EXPECT_EQ(recorder.first(INPUT_FLING), nullptr);
}

TEST_F(GestureTest, PinchThenLiftReportsScaleThenGestureEnd) {
    UI_SCALE = 2.0f;
    feed(input, {{0, 1000, 100, 100}});
    input.multiGesture(200, 150, 2, 0.01f, 0);
    input.multiGesture(200, 150, 3, 0, 0.25f);
    input.multiGesture(200, 150, 4, 1, 1);  // other finger counts change nothing
    EXPECT_TRUE(input.mGesturePending);
    EXPECT_EQ(input.mLastX, -1);
    feed(input, {{1, 1050, 200, 150}});
    UI_SCALE = 1.0f;

    const std::vector<int> expected = {INPUT_DOWN, INPUT_SCALE, INPUT_SCALE, INPUT_UP, INPUT_GESTURE_END};
    EXPECT_EQ(recorder.types(), expected);
    EXPECT_NEAR(recorder.events[1].v1, 20.0f, 1e-4);  // UI_SCALE x dDist x 1000
    EXPECT_EQ(recorder.events[1].x, 200);
    EXPECT_EQ(recorder.events[2].v1, 0);
    EXPECT_EQ(recorder.events[2].v2, 0.25f);
    EXPECT_FALSE(input.mGesturePending);
}

TEST_F(GestureTest, MouseReports) {
    input.hover(12, 34);
    input.wheel(5, 6, 0.5f, -1);
    input.rightClick(7, 8);
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(input.mHoverX, 12);
    EXPECT_EQ(recorder.events[0].type, INPUT_HOVER);
    EXPECT_EQ(recorder.events[0].x, -1);  // the press point, none yet
    EXPECT_EQ(recorder.events[0].v2, 34);
    EXPECT_EQ(recorder.events[1].type, INPUT_WHEEL);
    EXPECT_EQ(recorder.events[1].v2, -1);
    EXPECT_EQ(recorder.events[2].type, INPUT_RIGHT_CLICK);
    EXPECT_EQ(recorder.events[2].v1, 7);
    EXPECT_EQ(input.mDownX, 7);
}

TEST_F(GestureTest, NoListenerStillKeepsState) {
    input.mListener = nullptr;
    feed(input, {{0, 1000, 40, 50}});
    EXPECT_EQ(input.mDownX, 40);
    EXPECT_TRUE(input.mClickPending);
}

TEST(VelocityTracker, EstimatesKnownMotion) {
    // x moves at 0.5 px/ms, y follows 200 - 0.001 t^2 (t in ms); samples every 5 ms.
    struct Case {
        const char* name;
        int samples;
        double vxPerMs;
        double ayPerMs2;
        int degree;
    } cases[] = {
        {"linear", 12, 0.5, 0.0, 2},
        {"accelerating", 15, -0.25, 0.001, 2},
        {"two samples", 2, 1.0, 0.0, 1},
    };
    const double unitMs = 8.388608;  // the fit's time unit, 2^23 ns
    // Event times are far from 0, as SDL's are, so the tracker's zeroed ring holds nothing recent.
    const int64_t base = 10000 * kMs;
    for (const Case& c : cases) {
        gf::VelocityTracker tracker;
        for (int i = 0; i < c.samples; ++i) {
            const double t = 5.0 * i;
            const double xpos = 100 + c.vxPerMs * t;
            const double ypos = 200 - c.ayPerMs2 * t * t;
            tracker.addMovement(i == 0 ? 0 : 2, base + static_cast<int64_t>(t * kMs),
                                static_cast<int>(std::lround(xpos)), static_cast<int>(std::lround(ypos)));
        }
        gf::VelocityTracker::Estimator e;
        ASSERT_TRUE(tracker.getEstimator(e)) << c.name;
        EXPECT_EQ(e.degree, c.degree) << c.name;
        const double tEnd = 5.0 * (c.samples - 1);
        const double vx = c.vxPerMs * unitMs;
        const double vy = -2 * c.ayPerMs2 * tEnd * unitMs;
        // Positions are whole pixels, so allow about a pixel per time unit of error.
        EXPECT_NEAR(e.xCoeff[1], vx, 0.6) << c.name;
        EXPECT_NEAR(e.yCoeff[1], vy, 0.6) << c.name;
        EXPECT_EQ(e.time, base + static_cast<int64_t>(tEnd * kMs)) << c.name;
    }
}

TEST(VelocityTracker, WindowAndFallback) {
    gf::VelocityTracker tracker;
    gf::VelocityTracker::Estimator e;
    // Samples more than 100 ms older than the newest are left out; one left gives degree 0.
    tracker.addMovement(0, 1000 * kMs, 0, 0);
    tracker.addMovement(2, 1010 * kMs, 50, 0);
    tracker.addMovement(2, 1200 * kMs, 70, 9);
    ASSERT_TRUE(tracker.getEstimator(e));
    EXPECT_EQ(e.degree, 0);
    EXPECT_EQ(e.xCoeff[0], 70);
    EXPECT_EQ(e.yCoeff[0], 9);
    EXPECT_EQ(e.confidence, 1);

    // Up and other actions store nothing.
    tracker.addMovement(1, 1201 * kMs, 500, 500);
    ASSERT_TRUE(tracker.getEstimator(e));
    EXPECT_EQ(e.xCoeff[0], 70);

    // Same time for every sample: degenerate, the position alone.
    gf::VelocityTracker still;
    still.addMovement(0, 5000 * kMs, 1, 2);
    still.addMovement(2, 5000 * kMs, 3, 4);
    still.addMovement(2, 5000 * kMs, 5, 6);
    ASSERT_TRUE(still.getEstimator(e));
    EXPECT_EQ(e.degree, 0);
    EXPECT_EQ(e.xCoeff[0], 5);
}

TEST(VelocityTracker, LeastSquaresFitsALine) {
    const float t[] = {-3, -2, -1, 0};
    const float v[] = {1, 3, 5, 7};  // 7 + 2 t
    const float w[] = {1, 1, 1, 1};
    float b[3] = {};
    float det = 0;
    ASSERT_TRUE(gf::solveLeastSquares(t, v, w, 4, 2, b, &det));
    EXPECT_NEAR(b[0], 7, 1e-4);
    EXPECT_NEAR(b[1], 2, 1e-4);
    EXPECT_NEAR(det, 1, 1e-5);
    const float flat[] = {4, 4, 4, 4};
    ASSERT_TRUE(gf::solveLeastSquares(t, flat, w, 4, 2, b, &det));
    EXPECT_EQ(det, 1);  // no variance: determination 1
    const float same[] = {0, 0, 0, 0};
    EXPECT_FALSE(gf::solveLeastSquares(same, v, w, 4, 2, b, &det));
}
