// Easing curves and the view direction and zoom of a window at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "tests/timeline/TimelineTestSupport.h"
#include "timeline/KeyFrameManager.h"

using Editor::KeyFrame;
using Editor::KeyFrameManager;
using timeline_test::addKeyFrame;

namespace {

KeyFrame& addView(KeyFrameManager& m, int wid, int64_t t0, float yaw, int trans = 3, float scale = 100) {
    KeyFrame& k = m.mKeyFrames.emplace_back();
    k.type = KEYFRAME_MAKE_POINT;
    k.wid = static_cast<int16_t>(wid);
    k.t0 = t0;
    k.t1 = t0 + KEYFRAME_POINT_SPAN;
    k.point = true;
    k.trans = trans;
    k.params[0] = yaw;
    k.params[3] = scale;
    return k;
}

void addSample(KeyFrameManager& m, int wid, int64_t t0, float yaw, float pitch = 0) {
    KeyFrameBase s;
    s.type = KEYFRAME_TRACK_DATA;
    s.wid = static_cast<int16_t>(wid);
    s.t0 = t0;
    s.t1 = t0 + 1;
    s.params[0] = yaw;
    s.params[1] = pitch;
    m.mTrackSamples[wid].push_back(s);
}

float yawAt(KeyFrameManager& m, int wid, int64_t t) {
    KeyFrameBase* r = m.getTrackViewAt(wid, t, false);
    return r ? r->params[0] : NAN;
}

// A stand-in camera with the normal-lens zoom table.
struct TestCamera {
    std::pair<float, float> zoomToFovDistance(float zoom) const {
        const float b = 20, c = 75, d = 45, a = 60;
        float fov = zoom < b ? 35 + zoom / b * (d - 35)
                             : (zoom < c ? d + (zoom - b) / (c - b) * (a - d)
                                         : a + (zoom - c) / (200 - c) * (148 - a));
        float distance = 400 * std::clamp((zoom - b) / (c - b), 0.0f, 1.0f);
        return {fov, distance};
    }
};

}  // namespace

TEST(EasingCurves, GiveTheirValuesAtKnownPoints) {
    KeyFrameManager m;
    struct Case {
        int curve;
        float t, y;
    };
    const Case cases[] = {{0, 0.5f, 0.5f},      {1, 0.5f, 0.25f}, {2, 0.5f, 0.75f}, {3, 0.5f, 0.5f},
                          {3, 0.25f, 0.15625f}, {0, 0, 0},        {1, 1, 1},        {2, 0.1f, 0.19f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(m.mCurves[c.curve]->evaluate(c.t).y, c.y, 1e-6) << "curve " << c.curve << " at " << c.t;
    }
    for (int i = 0; i <= 100; ++i) {
        const float t = static_cast<float>(i) / 100.0f;
        EXPECT_NEAR(m.mCurves[3]->evaluate(t).y, 3 * t * t - 2 * t * t * t, 1e-6) << t;
        EXPECT_NEAR(m.mCurves[0]->evaluate(t).y, t, 1e-6);
    }
    // An index that no curve has uses the default curve instead of reading past the table.
    EXPECT_EQ(&m.curve(7), m.mCurves[3].get());
    EXPECT_EQ(&m.curve(-1), m.mCurves[3].get());
}

TEST(TrackView, InterpolatesViewKeyFramesWithTheCurveOfTheNextOne) {
    KeyFrameManager m;
    m.mDuration = 10000000;
    EXPECT_EQ(m.getTrackViewAt(0, 0, false), nullptr) << "nothing steers the view";
    addView(m, 0, 0, 10);
    addView(m, 0, 1000000, 20, 0);
    EXPECT_NEAR(yawAt(m, 0, 500000), 10 + 10 * 500000.0 / 1000001.0, 1e-4);
    EXPECT_FLOAT_EQ(yawAt(m, 0, 2000000), 20) << "after the last: its direction";
    EXPECT_EQ(m.getTrackViewAt(1, 500000, false), nullptr) << "view key frames are per window";
    KeyFrameBase* r = m.getTrackViewAt(0, 700000, false);
    EXPECT_EQ(r->t0, 700000);
    EXPECT_EQ(r->type, KEYFRAME_MAKE_POINT);

    // Zoom-only key frames (yaw -1) do not steer the direction.
    addView(m, 0, 1500000, -1);
    EXPECT_FLOAT_EQ(yawAt(m, 0, 1400000), 20);
}

TEST(TrackView, SamplesTakeTheShortWayRoundAndAreTakenEarly) {
    KeyFrameManager m;
    m.mDuration = 10000000;
    addSample(m, 0, 1000000, 350);
    addSample(m, 0, 2000000, 10);
    const float mid = yawAt(m, 0, 1500000);
    EXPECT_TRUE(mid > 355 || mid < 5) << "through 360, not 180: " << mid;

    // Only samples are unwrapped: from the last sample (yaw 10) to a view key frame of yaw 350 the
    // view turns the long way, through 180.
    KeyFrameManager mix;
    mix.mDuration = 10000000;
    addSample(mix, 0, 1000000, 350);
    addSample(mix, 0, 2000000, 10);
    addView(mix, 0, 3000000, 350);
    const float between = yawAt(mix, 0, 1500000);
    EXPECT_TRUE(between > 355 || std::fabs(between) < 5) << between;
    EXPECT_NEAR(yawAt(mix, 0, 2500000), 180, 0.01);

    KeyFrameManager early;
    early.mDuration = 10000000;
    addSample(early, 1, 1000000, 90, 20);
    EXPECT_FLOAT_EQ(yawAt(early, 1, 950000), 90) << "50 ms before the first sample";
    const float wayThere = yawAt(early, 1, 850000);
    EXPECT_GT(wayThere, 90);
    EXPECT_LT(wayThere, 180) << "150 ms before: on the way from yaw 180 at time 0";
    EXPECT_EQ(early.getTrackViewAt(1, 850000, true), nullptr) << "samples ignored";
}

TEST(TrackView, KeyFramesInACutGapAreIgnoredForDirectionButNotForZoom) {
    KeyFrameManager m;
    m.mDuration = 10000000;
    addKeyFrame(m, KEYFRAME_CUT_VIDEO, 0, 0, 1000000);
    addKeyFrame(m, KEYFRAME_CUT_VIDEO, 0, 5000000, 6000000);
    addView(m, 0, 3000000, 90, 3, 150);  // wholly in the gap
    EXPECT_EQ(m.getTrackViewAt(0, 3000000, false), nullptr);
    TestCamera camera;
    EXPECT_FLOAT_EQ(m.getViewAt(0, 4000000, &camera)->params[3], 150);
}

TEST(TrackView, SmallTemplateTurnsTheView) {
    KeyFrameManager m;
    m.mDuration = 10000000;
    KeyFrame& g = addKeyFrame(m, KEYFRAME_SMALL_TEMPLATE, 0, 0, 2000000, {1});  // yaw +
    EXPECT_FLOAT_EQ(yawAt(m, 0, 1000000), 180 + 180) << "one turn over the range, from yaw 180";
    g.params[1] = 30;  // degrees per second
    EXPECT_FLOAT_EQ(yawAt(m, 0, 1000000), 180 + 30);
    g.params[0] = 2;  // pitch -
    EXPECT_FLOAT_EQ(m.getTrackViewAt(0, 500000, false)->params[1], -15);
    g.params[0] = 9;  // no rotation
    EXPECT_FLOAT_EQ(yawAt(m, 0, 1000000), 180);
    g.t1 = 0;  // zero length and no speed: no turn instead of a division by zero
    g.params[0] = 1;
    g.params[1] = 0;
    EXPECT_FLOAT_EQ(yawAt(m, 0, 0), 180);
}

TEST(ViewZoom, FollowsZoomKeyFramesLinearly) {
    TestCamera camera;
    KeyFrameManager m;
    EXPECT_FLOAT_EQ(m.getViewAt(0, 0, &camera)->params[3], -2) << "no zoom key frame";
    addKeyFrame(m, KEYFRAME_AI_TRACK, 0, 5000000, 6000000);
    EXPECT_FLOAT_EQ(m.getViewAt(0, 0, &camera)->params[3], 100) << "an AI-track range in the window";
    EXPECT_FLOAT_EQ(m.getViewAt(-1, 0, &camera)->params[3], 100);
    EXPECT_FLOAT_EQ(m.getViewAt(1, 0, &camera)->params[3], -2);

    KeyFrameManager z;
    addView(z, 0, 1000000, 180, 1, 150);
    EXPECT_FLOAT_EQ(z.getViewAt(0, 2000000, &camera)->params[3], 150) << "only one before";
    // Before it: from zoom 100 at time 0, linear whatever the transition index.
    EXPECT_NEAR(z.getViewAt(0, 500000, &camera)->params[3], 100 + 50 * 500000.0 / 1000001.0, 1e-3);

    // A side in fov/distance mode turns the other side's zoom into fov and distance.
    KeyFrameManager f;
    KeyFrame& a = addView(f, 0, 0, 180, 3, 100);
    KeyFrame& b = addView(f, 0, 1000000, 180, 3, -1);
    b.params[4] = 100;
    b.params[5] = 0;
    (void)a;
    KeyFrameBase* r = f.getViewAt(0, 500000, &camera);
    const auto [fovA, distA] = camera.zoomToFovDistance(100);
    const double y = 500000.0 / 1000001.0;
    EXPECT_FLOAT_EQ(r->params[3], -1);
    EXPECT_NEAR(r->params[4], fovA + (100 - fovA) * y, 1e-3);
    EXPECT_NEAR(r->params[5], distA + (0 - distA) * y, 1e-2);
    r = f.getViewAt(0, 2000000, &camera);
    EXPECT_FLOAT_EQ(r->params[3], -1);
    EXPECT_FLOAT_EQ(r->params[4], 100);
}

// Sampled every millisecond across the 0/360 seam, the view never jumps.
TEST(TrackView, YawAcrossTheSeamNeverJumpsBetweenNeighbouringQueries) {
    KeyFrameManager m;
    m.mDuration = 60000000;
    // A target circling through the seam: yaw 300 -> 60 over 4 s, samples every 40 ms.
    for (int64_t t = 1000000; t <= 5000000; t += 40000) {
        float yaw = 300.0f + 120.0f * static_cast<float>(t - 1000000) / 4000000.0f;
        if (yaw >= 360) yaw -= 360;
        addSample(m, 0, t, yaw);
    }
    // And a view key frame after the samples, reached from the last sample.
    addView(m, 0, 6000000, 30);
    // From the first sample (the approach before it takes the sample 0.1 s early by design) to
    // past the view key frame.
    float previous = yawAt(m, 0, 1000000);
    float largest = 0;
    for (int64_t t = 1001000; t <= 7000000; t += 1000) {
        const float yaw = yawAt(m, 0, t);
        float step = std::fabs(yaw - previous);
        step = std::min(step, std::fabs(step - 360));  // the camera wraps angles itself
        largest = std::max(largest, step);
        previous = yaw;
    }
    EXPECT_LT(largest, 3.0f);
}
