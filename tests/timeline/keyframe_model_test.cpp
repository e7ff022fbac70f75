// The key-frame list: the registry, the at-time rule, starting and finishing key frames, AI-track
// completion, deletion, and a random run checked against a small reference model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "tests/timeline/TimelineTestSupport.h"
#include "timeline/KeyFrameManager.h"

using Editor::KeyFrame;
using Editor::KeyFrameManager;
using timeline_test::addKeyFrame;

namespace {

// Opens, stretches and finishes one key frame, returning null when the start is refused. The
// pointer is usable afterwards only if the stop keeps the range, so callers pass ranges well over
// 1000 us. The type comes before the window here, while startAddKeyFrame takes the window first.
KeyFrame* addRange(KeyFrameManager& m, int type, int wid, int64_t t0, int64_t t1) {
    KeyFrame* k = m.startAddKeyFrame(wid, t0, type);
    if (!k) return nullptr;
    // The end is written straight into the list element, and stopAddKeyFrame judges the length
    // from there, so it must be set before the stop.
    k->t1 = t1;
    m.stopAddKeyFrame();
    return k;
}

// Keeps list order and does not sort, so a sortedness check on the result tests the manager's own
// ordering.
std::vector<int64_t> starts(const KeyFrameManager& m) {
    std::vector<int64_t> out;
    for (const auto& k : m.mKeyFrames) out.push_back(k.t0);
    return out;
}

}  // namespace

// Pins the registry by exact counts and exact name lists. Registering another kind, or giving a
// kind the autoSave or point flag, has to be matched here.
TEST(KeyFrameRegistry, HoldsTheStoredKindsWithTheirParameters) {
    KeyFrameManager m;
    EXPECT_EQ(m.mTypes.size(), 14u);
    EXPECT_EQ(m.mTypeByName.size(), 14u);
    EXPECT_EQ(m.mCurves.size(), 4u);
    EXPECT_EQ(m.mTypeByName.at("small_template"), KEYFRAME_SMALL_TEMPLATE);
    EXPECT_EQ(m.mTypes.at(KEYFRAME_COLOR_CORRECTION).params.size(), 12u);
    EXPECT_EQ(m.mTypes.at(KEYFRAME_COLOR_CORRECTION).params.back(), "sharpness");
    std::vector<std::string> autoSaved, points;
    for (const auto& [type, info] : m.mTypes) {
        if (info.autoSave) autoSaved.push_back(info.name);
        if (info.point) points.push_back(info.name);
    }
    // The names were gathered in the iteration order of mTypes, so these comparisons fix the order
    // as well as the members.
    EXPECT_EQ(autoSaved, (std::vector<std::string>{"mkpt", "small_template"}));
    EXPECT_EQ(points, (std::vector<std::string>{"mkpt", "stab", "split_screen"}));
    // A kind can have a constant and still be absent from the registry; typeInfo then answers
    // null, which callers have to handle.
    EXPECT_EQ(m.typeInfo(KEYFRAME_ONE_CUT), nullptr);
    EXPECT_EQ(m.typeInfo(KEYFRAME_SENSOR_EVENT), nullptr);
    KeyFrameBase fresh;
    EXPECT_EQ(fresh.trans, 3);
    EXPECT_EQ(fresh.t0, 0);
}

// Points are matched by their distance from t0, ranges by covering the time. Both sorts are in one
// list so that the type filter and the window filter are exercised together.
TEST(KeyFrameAtTime, FollowsTheNearestPointAndLastRangeRule) {
    KeyFrameManager m;
    // The tolerance applies to points only: time 8001 is just 1 past the end of a range and still
    // finds nothing.
    m.mSnapTolerance = 100;
    addKeyFrame(m, KEYFRAME_MAKE_POINT, 0, 1000, 2001);  // points
    addKeyFrame(m, KEYFRAME_MAKE_POINT, 0, 1150, 2151);
    addKeyFrame(m, KEYFRAME_MAKE_POINT, 1, 1060, 2061);
    addKeyFrame(m, KEYFRAME_CHANGE_SPEED, 0, 0, 5000);  // ranges
    addKeyFrame(m, KEYFRAME_CHANGE_SPEED, 0, 3000, 8000);
    addKeyFrame(m, KEYFRAME_CHANGE_SPEED, 1, 0, 9000);
    // Packs start and window into one number, so the point at 1060 of window 1 reads 10601. The
    // range starting at 0 in window 0 gives 0, which stays distinct from the -1 for no match.
    auto at = [&](int wid, int64_t t, int type) -> int64_t {
        KeyFrame* k = m.findKeyFrameAt(wid, t, type);
        return k ? k->t0 * 10 + k->wid : -1;
    };
    struct Case {
        int wid;
        int64_t time;
        int type;
        int64_t expected;  // t0 * 10 + wid of the answer, -1 for none
    };
    // Time 1251 lies inside the stored span 1150..2151 of the second point but is 101 away from
    // its start, so it finds nothing: a point's t1 plays no part in the lookup.
    const Case cases[] = {
        {0, 1000, KEYFRAME_MAKE_POINT, 10000},   // exactly on a point
        {0, 1070, KEYFRAME_MAKE_POINT, 10000},   // 70 from the first, 80 from the second
        {0, 1080, KEYFRAME_MAKE_POINT, 11500},   // nearer the second
        {0, 1075, KEYFRAME_MAKE_POINT, 10000},   // a tie keeps the earlier
        {0, 1100, KEYFRAME_MAKE_POINT, 11500},   // 100 is not strictly below the tolerance
        {0, 1251, KEYFRAME_MAKE_POINT, -1},      // farther than the tolerance
        {-1, 1061, KEYFRAME_MAKE_POINT, 10601},  // any window: window 1's point is nearest
        {1, 1000, KEYFRAME_MAKE_POINT, 10601},
        {0, 4000, KEYFRAME_CHANGE_SPEED, 30000},  // both cover: the last in list order
        {0, 5000, KEYFRAME_CHANGE_SPEED, 30000},
        {0, 2000, KEYFRAME_CHANGE_SPEED, 0},
        {0, 8000, KEYFRAME_CHANGE_SPEED, 30000},  // the end is inside
        {0, 8001, KEYFRAME_CHANGE_SPEED, -1},
        {-1, 4000, KEYFRAME_CHANGE_SPEED, 1},  // window 1's range is last in the list
        {0, 4000, KEYFRAME_CUT_VIDEO, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(at(c.wid, c.time, c.type), c.expected) << "wid " << c.wid << " time " << c.time;
    }
    // The distance must be strictly below the tolerance, and 0 is not below 0, so even the exact
    // start of a point misses.
    m.mSnapTolerance = 0;
    EXPECT_EQ(at(0, 1000, KEYFRAME_MAKE_POINT), -1) << "with no tolerance no point lies at a time";

    // The key frame being added never matches.
    KeyFrame* open = m.startAddKeyFrame(0, 20000, KEYFRAME_CHANGE_SPEED);
    ASSERT_NE(open, nullptr);
    // Stretched to 20000..30000 the open range would cover 25000, so the miss below comes from its
    // being open and not from its extent.
    open->t1 = 30000;
    EXPECT_EQ(at(0, 25000, KEYFRAME_CHANGE_SPEED), -1);
}

// A start is refused when the time is covered by a key frame of the same kind and window, both
// ends included. AI tracking is exempt because its ranges are merged when they are finished.
TEST(KeyFrameStart, RefusesATimeOnAnExistingKeyFrameOfItsKindAndWindow) {
    KeyFrameManager m;
    ASSERT_NE(addRange(m, KEYFRAME_CHANGE_SPEED, 0, 1000000, 2000000), nullptr);
    ASSERT_NE(addRange(m, KEYFRAME_AI_TRACK, 0, 1000000, 2000000), nullptr);
    for (int64_t t : {1000000, 1500000, 2000000}) {
        EXPECT_EQ(m.startAddKeyFrame(0, t, KEYFRAME_CHANGE_SPEED), nullptr) << t;
        EXPECT_EQ(m.mEditingKeyFrame, nullptr);
        // Window -1 matches key frames of whichever window, so a range in window 0 blocks it too.
        EXPECT_EQ(m.startAddKeyFrame(-1, t, KEYFRAME_CHANGE_SPEED), nullptr) << "any window, " << t;
    }
    EXPECT_EQ(m.mKeyFrames.size(), 2u);
    KeyFrame* other = m.startAddKeyFrame(1, 1500000, KEYFRAME_CHANGE_SPEED);
    ASSERT_NE(other, nullptr) << "another window";
    // This erases the element without going through the manager, so mEditingKeyFrame has to be
    // cleared by hand. Otherwise the next start would try to finish a key frame that no longer
    // exists.
    m.mKeyFrames.remove_if([&](const KeyFrame& k) { return &k == other; });
    m.mEditingKeyFrame = nullptr;
    KeyFrame* track = m.startAddKeyFrame(0, 1500000, KEYFRAME_AI_TRACK);
    ASSERT_NE(track, nullptr) << "AI tracking may start inside another AI-track range";
    EXPECT_EQ(&m.mKeyFrames.back(), track);
    EXPECT_EQ(track->t0, 1500000);
    // A new key frame opens with t1 equal to t0, and it is up to the caller to move the end before
    // stopping.
    EXPECT_EQ(track->t1, 1500000);
    EXPECT_EQ(m.mEditingKeyFrame, track);
    // One microsecond past the inclusive end at 2000000 is free again. The AI track still open
    // here is empty and does not get in the way.
    ASSERT_NE(m.startAddKeyFrame(0, 2000001, KEYFRAME_CHANGE_SPEED), nullptr);
}

// The length test uses the distance between the ends whichever way they lie: 5000000 to 4999500 is
// 500 us and is dropped, while 5000000 to 4000000 is kept with its ends swapped.
TEST(KeyFrameStop, DropsShortRangesSwapsReversedEndsAndSorts) {
    struct Case {
        int type;
        int64_t t0, t1;
        bool kept;
        int64_t storedT0, storedT1;
    };
    const Case cases[] = {
        {KEYFRAME_CHANGE_SPEED, 5000000, 5000000, false, 0, 0},  // never moved
        {KEYFRAME_CHANGE_SPEED, 5000000, 5000999, false, 0, 0},  // 999 us
        {KEYFRAME_CHANGE_SPEED, 5000000, 5001000, true, 5000000, 5001000},
        {KEYFRAME_CHANGE_SPEED, 5000000, 4000000, true, 4000000, 5000000},  // dragged backwards
        {KEYFRAME_CHANGE_SPEED, 5000000, 4999500, false, 0, 0},             // backwards and short
        {KEYFRAME_MAKE_POINT, 5000000, 5001001, true, 5000000, 5001001},
        {KEYFRAME_MAKE_POINT, 5000000, 5000000, false, 0, 0},  // a point left with t1 = t0
    };
    for (const Case& c : cases) {
        KeyFrameManager m;
        // A neighbour starting at 6000000 makes the sort visible. The tested key frame is appended
        // behind it and can reach the front only if stopping reorders the list.
        addKeyFrame(m, c.type, 0, 6000000, c.type == KEYFRAME_MAKE_POINT ? 6001001 : 7000000);
        KeyFrame* k = m.startAddKeyFrame(0, c.t0, c.type);
        ASSERT_NE(k, nullptr);
        // For a point the caller also supplies the end, t0 + 1001. The start does not fill it in,
        // which is why the last case, left at t1 = t0, is dropped like an empty range.
        k->t1 = c.t1;
        m.stopAddKeyFrame();
        EXPECT_EQ(m.mEditingKeyFrame, nullptr);
        ASSERT_EQ(m.mKeyFrames.size(), c.kept ? 2u : 1u) << c.t0 << ".." << c.t1;
        // Once dropped, k points at an erased element, so the checks through it are for kept cases
        // only.
        if (!c.kept) continue;
        const KeyFrame& first = m.mKeyFrames.front();
        EXPECT_EQ(&first, k) << "an earlier start moves in front";
        EXPECT_EQ(first.t0, c.storedT0);
        EXPECT_EQ(first.t1, c.storedT1);
    }
    KeyFrameManager idle;
    idle.stopAddKeyFrame();  // nothing open: only a log line
    EXPECT_TRUE(idle.mKeyFrames.empty());
}

// b and c share the start 1000000 and must stay in the order they were added. Addresses must
// survive because callers hold pointers into the list across a sort.
TEST(KeyFrameStop, SortIsStableAndKeepsAddresses) {
    KeyFrameManager m;
    KeyFrame& a = addKeyFrame(m, KEYFRAME_LOGO, 0, 3000000, 4000000);
    KeyFrame& b = addKeyFrame(m, KEYFRAME_LOGO, 1, 1000000, 2000000);
    KeyFrame& c = addKeyFrame(m, KEYFRAME_LOGO, 2, 1000000, 2500000);
    KeyFrame* d = addRange(m, KEYFRAME_CUT_VIDEO, 0, 500000, 9000000);
    ASSERT_NE(d, nullptr);
    // Comparing addresses instead of values proves both the order and that the elements were
    // relinked, not copied.
    std::vector<const KeyFrame*> order;
    for (const auto& k : m.mKeyFrames) order.push_back(&k);
    EXPECT_EQ(order, (std::vector<const KeyFrame*>{d, &b, &c, &a}));
}

TEST(KeyFrameOpen, AKeyFrameLeftOpenIsFinishedBeforeTheNextStarts) {
    KeyFrameManager m;
    KeyFrame* first = m.startAddKeyFrame(0, 4000000, KEYFRAME_CHANGE_SPEED);
    ASSERT_NE(first, nullptr);
    first->t1 = 3000000;  // reversed, and not stopped
    // The start at 1000000 first finishes the open key frame as 3000000..4000000 and only then
    // looks for a collision. The new time lies outside that range, so it is accepted.
    KeyFrame* second = m.startAddKeyFrame(0, 1000000, KEYFRAME_CHANGE_SPEED);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->t0, 3000000) << "finished: ends swapped";
    EXPECT_EQ(first->t1, 4000000);
    EXPECT_EQ(&m.mKeyFrames.front(), first) << "finished: sorted, the new one stands at the end";
    // The second starts earlier than the first yet stands behind it, because the open key frame
    // keeps its place at the end until it is stopped.
    EXPECT_EQ(&m.mKeyFrames.back(), second);

    // An open one that is still empty is dropped, not left behind.
    KeyFrameManager n;
    // This one is left at 1000..1000, a length of 0, so finishing it on the next start removes it.
    ASSERT_NE(n.startAddKeyFrame(0, 1000, KEYFRAME_CUT_VIDEO), nullptr);
    ASSERT_NE(n.startAddKeyFrame(0, 9000000, KEYFRAME_CHANGE_SPEED), nullptr);
    ASSERT_EQ(n.mKeyFrames.size(), 1u);
    EXPECT_EQ(n.mKeyFrames.front().type, KEYFRAME_CHANGE_SPEED);
}

// Deleting by type treats the open key frame in two ways: one of another kind is finished as if
// stopped, one of the deleted kind goes with the rest. Either way nothing is open afterwards.
TEST(KeyFrameOpen, DeletingAnotherKindFinishesTheOpenKeyFrame) {
    KeyFrameManager m;
    addKeyFrame(m, KEYFRAME_FILTER, -1, 0, 1001);
    KeyFrame* open = m.startAddKeyFrame(0, 2000000, KEYFRAME_CHANGE_SPEED);
    ASSERT_NE(open, nullptr);
    open->t1 = 1000000;
    m.deleteKeyFramesOfType(KEYFRAME_FILTER);
    EXPECT_EQ(m.mEditingKeyFrame, nullptr);
    ASSERT_EQ(m.mKeyFrames.size(), 1u);
    // The ends come out swapped from 2000000..1000000, which shows that the delete ran the full
    // finishing step and did not merely forget the open pointer.
    EXPECT_EQ(m.mKeyFrames.front().t0, 1000000);
    EXPECT_EQ(m.mKeyFrames.front().t1, 2000000);

    // Deleting its own kind takes the open key frame with the others.
    ASSERT_NE(m.startAddKeyFrame(0, 5000000, KEYFRAME_CHANGE_SPEED), nullptr);
    m.deleteKeyFramesOfType(KEYFRAME_CHANGE_SPEED);
    EXPECT_TRUE(m.mKeyFrames.empty());
    // The pointer must be cleared together with the element, or it would refer to an erased list
    // node.
    EXPECT_EQ(m.mEditingKeyFrame, nullptr);
}

TEST(KeyFrameDelete, DeletesByTimeWithinTheTolerance) {
    KeyFrameManager m;
    addKeyFrame(m, KEYFRAME_STABILIZATION, 0, 1000000, 1001001);
    addKeyFrame(m, KEYFRAME_CHANGE_SPEED, 0, 2000000, 3000000);
    // The manager starts with tolerance 0, so even the exact start of the point does not match.
    m.deleteKeyFrameAt(0, 1000000, KEYFRAME_STABILIZATION);
    EXPECT_EQ(m.mKeyFrames.size(), 2u) << "tolerance 0: no point is found by time";
    m.mSnapTolerance = 5000;
    m.deleteKeyFrameAt(0, 1006000, KEYFRAME_STABILIZATION);
    EXPECT_EQ(m.mKeyFrames.size(), 2u) << "farther than the tolerance";
    // 1004000 is 4000 away from the point and below the tolerance of 5000; the 1006000 tried
    // before was 6000 away.
    m.deleteKeyFrameAt(0, 1004000, KEYFRAME_STABILIZATION);
    EXPECT_EQ(m.mKeyFrames.size(), 1u);
    // KEYFRAME_NONE is not a wildcard for the type, and window 1 does not reach a range of window
    // 0. Only window -1 widens the search, as the last delete shows.
    m.deleteKeyFrameAt(0, 2500000, KEYFRAME_NONE);
    m.deleteKeyFrameAt(1, 2500000, KEYFRAME_CHANGE_SPEED);
    EXPECT_EQ(m.mKeyFrames.size(), 1u);
    m.deleteKeyFrameAt(-1, 2500000, KEYFRAME_CHANGE_SPEED);
    EXPECT_TRUE(m.mKeyFrames.empty());
}

// Setting the aspect twice must replace the first key frame, so the list holds one at most. It is
// stored at time 0 with the 1001 us length that points have.
TEST(KeyFrameAspect, WritesTheOneAspectKeyFrame) {
    KeyFrameManager m;
    m.setAspectKeyFrame(2);
    ASSERT_EQ(m.mKeyFrames.size(), 1u);
    const KeyFrame& k = m.mKeyFrames.front();
    EXPECT_EQ(k.type, KEYFRAME_ASPECT);
    EXPECT_EQ(k.wid, 0);
    EXPECT_EQ(k.t0, 0);
    EXPECT_EQ(k.t1, 1001);
    EXPECT_EQ(k.params[0], 2.0f);
    m.setAspectKeyFrame(4);
    ASSERT_EQ(m.mKeyFrames.size(), 1u);
    EXPECT_EQ(m.mKeyFrames.front().params[0], 4.0f);
    // The vector starts with a stray element, so a size of 1 afterwards proves that
    // getKeyFramesOfType replaces the contents and does not append.
    std::vector<KeyFrameBase> found{KeyFrameBase{}};
    m.getKeyFramesOfType(KEYFRAME_ASPECT, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].params[0], 4.0f);
}

namespace {

// Records an AI-track range of window `wid` from `from` with one sample every 40 ms up to `to`.
KeyFrame* recordTrack(KeyFrameManager& m, int wid, int64_t from, int64_t to, const std::vector<float>& yaws) {
    // Samples must be queued between the start and the stop, because the stop is what moves them
    // from the pending list into the window's own list.
    KeyFrame* r = m.startAddKeyFrame(wid, from, KEYFRAME_AI_TRACK);
    if (!r) return nullptr;
    size_t i = 0;
    // Both ends get a sample when the span is a multiple of 40000: 0 to 2000000 gives 2000000 /
    // 40000 + 1 = 51.
    for (int64_t t = from; t <= to; t += 40000, ++i) {
        KeyFrameBase s;
        s.type = KEYFRAME_TRACK_DATA;
        s.wid = static_cast<int16_t>(wid);
        s.t0 = t;
        s.t1 = t + 1;
        // The yaws repeat in turn for as long as the range lasts; an empty list means a steady 100
        // degrees.
        s.params[0] = yaws.empty() ? 100.0f : yaws[i % yaws.size()];
        s.params[1] = 5;
        s.params[3] = -1;
        m.mPendingTrackSamples.push_back(s);
    }
    r->t1 = to;
    m.stopAddKeyFrame();
    return r;
}

}  // namespace

// The finished range runs from the first sample to the last, and its end is moved to the media end
// when less than 100 ms would remain.
TEST(TrackCompletion, RangeComesFromTheSamplesAndSnapsToTheMediaEnd) {
    KeyFrameManager m;
    m.mDuration = 10000000;
    KeyFrame* r = recordTrack(m, 0, 0, 2000000, {});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->t0, 0);
    EXPECT_EQ(r->t1, 2000000);
    // All 51 samples are kept, one for each recorded time, so smoothing changes their values but
    // not their number.
    EXPECT_EQ(m.mTrackSamples[0].size(), 51u);
    EXPECT_TRUE(m.mPendingTrackSamples.empty());
    for (const auto& s : m.mTrackSamples[0]) EXPECT_EQ(s.type, KEYFRAME_TRACK_DATA);
    // Samples live in mTrackSamples for their window and must never turn up among the key frames.
    for (const auto& k : m.mKeyFrames) EXPECT_NE(k.type, KEYFRAME_TRACK_DATA);

    KeyFrameManager end;
    // The last sample at 2000000 leaves 50000 us to the end, under the limit, so t1 becomes
    // 2050000. In the first manager 8 s remain and the end stays put.
    end.mDuration = 2050000;
    KeyFrame* e = recordTrack(end, 1, 0, 2000000, {});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->t1, 2050000) << "less than 100 ms before the media end";
}

// The yaw jumps between 350 and 10, which are 20 degrees apart across the seam. A plain average
// would give 180 and point the view the opposite way, so smoothing has to work on the circle.
TEST(TrackCompletion, YawAcrossTheSeamSmoothsNearTheSeam) {
    KeyFrameManager m;
    m.mDuration = 60000000;
    ASSERT_NE(recordTrack(m, 0, 0, 2000000, {350, 10}), nullptr);
    for (const auto& s : m.mTrackSamples[0]) {
        const float yaw = s.params[0];
        EXPECT_TRUE(yaw < 30 || yaw > 330) << "yaw " << yaw << " at " << s.t0;
        EXPECT_FLOAT_EQ(s.params[1], 5);
    }
}

TEST(TrackCompletion, SmoothedSamplesFollowASteadyTurnUpToTheEnds) {
    // A view turning at a steady rate: every smoothed sample, the first and last included, sits
    // on the turn itself (a window cut short on one side would lead or trail it).
    struct Case {
        const char* name;
        float yaw0, yawStep, pitch0, pitchStep;
        int samples;
    };
    // Across the seam the yaw runs from 340 to 380, which wraps to 20. The last case has 7
    // samples, fewer than the smoothing window takes, so both ends cut the window at once.
    const Case cases[] = {
        {"turn to the right", 100, 1, 5, 0, 51},
        {"turn to the left, pitch rising", 250, -1.5f, -10, 0.4f, 51},
        {"turn across the seam", 340, 1, 0, 0, 41},
        {"shorter than the window", 100, 2, 0, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyFrameManager m;
        m.mDuration = 60000000;
        KeyFrame* r = m.startAddKeyFrame(0, 0, KEYFRAME_AI_TRACK);
        ASSERT_NE(r, nullptr);
        for (int i = 0; i < c.samples; ++i) {
            KeyFrameBase s;
            s.type = KEYFRAME_TRACK_DATA;
            s.t0 = i * 40000;
            s.t1 = s.t0 + 1;
            // Adding 360 before fmod keeps the result in 0..360 even for a slightly negative yaw,
            // since fmod keeps the sign of its first argument.
            s.params[0] = std::fmod(c.yaw0 + c.yawStep * i + 360.0f, 360.0f);
            s.params[1] = c.pitch0 + c.pitchStep * i;
            m.mPendingTrackSamples.push_back(s);
        }
        r->t1 = (c.samples - 1) * 40000;
        m.stopAddKeyFrame();
        ASSERT_EQ(m.mTrackSamples[0].size(), static_cast<size_t>(c.samples));
        int i = 0;
        for (const auto& s : m.mTrackSamples[0]) {
            const float truth = std::fmod(c.yaw0 + c.yawStep * i + 360.0f, 360.0f);
            float gap = std::fabs(s.params[0] - truth);
            // Measures the gap the short way round: 359.9 against 0.1 differs by 359.8 as numbers
            // but by 0.2 on the circle.
            gap = std::min(gap, 360.0f - gap);
            EXPECT_LT(gap, 0.01f) << "sample " << i << " yaw " << s.params[0] << ", truth " << truth;
            EXPECT_NEAR(s.params[1], c.pitch0 + c.pitchStep * i, 0.01f) << "sample " << i;
            ++i;
        }
    }
}

// A new AI-track range absorbs those of its own window that it touches. The expected result is
// traced with three older ranges A, B and C, plus one in window 1 with the same times as the new
// one, which must be left alone.
TEST(TrackCompletion, MergesWithTheRangesOfItsWindowOnly) {
    KeyFrameManager m;
    m.mDuration = 60000000;
    ASSERT_NE(recordTrack(m, 0, 1000000, 3000000, {}), nullptr);    // A
    ASSERT_NE(recordTrack(m, 0, 10000000, 11000000, {}), nullptr);  // B, to be swallowed
    ASSERT_NE(recordTrack(m, 0, 20000000, 22000000, {}), nullptr);  // C
    ASSERT_NE(recordTrack(m, 1, 2000000, 21000000, {}), nullptr);   // other window
    // Starts inside A, ends inside C, covers B.
    ASSERT_NE(recordTrack(m, 0, 2000000, 21000000, {}), nullptr);
    // Extended back to A's start and on to C's end; A, B and C then lie inside it and go.
    ASSERT_EQ(m.mKeyFrames.size(), 2u);
    for (const auto& k : m.mKeyFrames) {
        if (k.wid == 0) {
            EXPECT_EQ(k.t0, 1000000);
            EXPECT_EQ(k.t1, 22000000);
        } else {
            EXPECT_EQ(k.t0, 2000000) << "other windows are untouched";
            EXPECT_EQ(k.t1, 21000000);
        }
    }
    const std::vector<int64_t> order = starts(m);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    // Samples of window 0 stay sorted and all lie in some AI-track range of window 0.
    const auto& samples = m.mTrackSamples[0];
    EXPECT_TRUE(std::is_sorted(samples.begin(), samples.end(),
                               [](const KeyFrameBase& a, const KeyFrameBase& b) { return a.t0 < b.t0; }));
    // The surviving samples reach from A's first to C's last, so the merge also keeps older
    // samples that lie outside the newly recorded span.
    EXPECT_EQ(samples.front().t0, 1000000);
    EXPECT_EQ(samples.back().t0, 22000000);
    // Deleting the range prunes the samples it covered; window 1 keeps its own.
    m.deleteKeyFrameAt(0, 15000000, KEYFRAME_AI_TRACK);
    EXPECT_TRUE(m.mTrackSamples[0].empty());
    EXPECT_FALSE(m.mTrackSamples[1].empty());
    // Deleted for any window: the samples of the range's own window go with it, and stop
    // steering that window's view.
    ASSERT_NE(m.getTrackViewAt(1, 10000000, false), nullptr);
    // The delete names no window, so the samples to prune have to be chosen by the window of the
    // range that was found, here window 1.
    m.deleteKeyFrameAt(-1, 10000000, KEYFRAME_AI_TRACK);
    EXPECT_TRUE(m.mTrackSamples[1].empty());
    EXPECT_EQ(m.getTrackViewAt(1, 10000000, false), nullptr);
    m.deleteKeyFramesOfType(KEYFRAME_AI_TRACK);
    for (const auto& list : m.mTrackSamples) EXPECT_TRUE(list.empty());
}

// A random run of start / move / stop / delete / clear against a small reference model: the same
// set of finished key frames, and the list invariants after every step.
TEST(KeyFrameModel, RandomRunsKeepTheInvariants) {
    // A finished key frame reduced to the four values that are compared. Equality is derived from
    // the ordering so that sorted vectors can be checked directly.
    struct Ref {
        int type, wid;
        int64_t t0, t1;
        bool operator<(const Ref& o) const {
            return std::tie(type, wid, t0, t1) < std::tie(o.type, o.wid, o.t0, o.t1);
        }
        bool operator==(const Ref& o) const { return !(*this < o) && !(o < *this); }
    };
    const int types[] = {KEYFRAME_CHANGE_SPEED, KEYFRAME_CUT_VIDEO, KEYFRAME_STABILIZATION, KEYFRAME_FILTER};
    // A fixed seed makes a failure repeatable; the run and step printed on a mismatch then lead
    // back to the same state.
    std::mt19937 rng(8);
    for (int run = 0; run < 40; ++run) {
        KeyFrameManager m;
        std::vector<Ref> ref;
        bool refOpen = false;
        Ref open{};
        // The model's version of stopping: drop an empty key frame, drop a range under 1000 us,
        // otherwise put the ends in order and store it.
        auto finish = [&]() {
            if (!refOpen) return;
            refOpen = false;
            const bool point = open.type == KEYFRAME_STABILIZATION;
            const int64_t len = std::llabs(open.t1 - open.t0);
            if (open.t0 == open.t1 || (!point && len < 1000)) return;
            if (open.t1 < open.t0) std::swap(open.t0, open.t1);
            ref.push_back(open);
        };
        for (int step = 0; step < 200; ++step) {
            const int op = static_cast<int>(rng() % 10);
            const int type = types[rng() % 4];
            const int wid = static_cast<int>(rng() % 2);
            // Times fall on 100 steps of 100000 us, coarse enough for starts and deletes to hit
            // existing key frames often.
            const int64_t time = static_cast<int64_t>(rng() % 100) * 100000;
            if (op < 4) {
                // The model finishes its open key frame before testing for a refusal, as the
                // manager does, because the one just finished may itself cover the new time.
                finish();
                bool refused = false;
                for (const Ref& r : ref) {
                    // Points count here too: a second point at the same start is refused, although
                    // a lookup by time with tolerance 0 would not find the first.
                    if (r.type == type && r.wid == wid && r.t0 <= time && time <= r.t1) refused = true;
                }
                KeyFrame* k = m.startAddKeyFrame(wid, time, type);
                ASSERT_EQ(k == nullptr, refused);
                if (k) {
                    refOpen = true;
                    open = {type, wid, time, time};
                    // The end moves by -3 to 3 steps of 400000 plus 0, 333 or 666. With no steps
                    // the range is empty or too short and is dropped; negative steps give reversed
                    // ranges.
                    const int64_t t1 = type == KEYFRAME_STABILIZATION
                                           ? time + 1001
                                           : time + (static_cast<int64_t>(rng() % 7) - 3) * 400000 +
                                                 static_cast<int64_t>(rng() % 3) * 333;
                    k->t1 = t1;
                    open.t1 = t1;
                }
            } else if (op < 7) {
                if (m.mEditingKeyFrame) {
                    m.stopAddKeyFrame();
                    finish();
                }
            } else if (op == 7) {
                // Deleting by time neither finishes nor matches the open key frame, so the model
                // leaves its own open one alone as well.
                m.deleteKeyFrameAt(wid, time, type);
                // Points are never found with tolerance 0; of several covering ranges the manager
                // takes the last in its t0-sorted list, i.e. the latest start.
                int found = -1;
                for (size_t i = 0; i < ref.size(); ++i) {
                    const Ref& r = ref[i];
                    if (r.type == type && r.wid == wid && type != KEYFRAME_STABILIZATION && r.t0 <= time &&
                        time <= r.t1 && (found < 0 || r.t0 > ref[static_cast<size_t>(found)].t0)) {
                        found = static_cast<int>(i);
                    }
                }
                if (found >= 0) ref.erase(ref.begin() + found);
            } else if (op == 8) {
                // Finishing must come before the erase: an open key frame of another kind joins
                // the stored ones, while one of this kind is simply forgotten on the next line.
                if (refOpen && open.type != type) finish();
                refOpen = false;
                m.deleteKeyFramesOfType(type);
                ref.erase(
                    std::remove_if(ref.begin(), ref.end(), [&](const Ref& r) { return r.type == type; }),
                    ref.end());
            } else if (step % 50 == 49) {
                m.clear();
                ref.clear();
                refOpen = false;
            }

            // Invariants.
            std::vector<Ref> finished;
            const KeyFrameBase* editing = m.mEditingKeyFrame;
            // Starts below zero are possible, since a range opened at 0 may be dragged back to
            // -1200000, so the running minimum cannot begin at 0.
            int64_t lastT0 = INT64_MIN;
            for (const auto& k : m.mKeyFrames) {
                ASSERT_NE(k.type, KEYFRAME_TRACK_DATA);
                if (&k == editing) {
                    ASSERT_EQ(&k, &m.mKeyFrames.back()) << "the open key frame stands at the end";
                    // The open key frame may be reversed, too short or out of order until it is
                    // finished, so the checks below do not apply to it.
                    continue;
                }
                ASSERT_GE(k.t0, lastT0) << "sorted after every finish";
                lastT0 = k.t0;
                ASSERT_LE(k.t0, k.t1);
                if (k.point) {
                    ASSERT_EQ(k.t1 - k.t0, 1001);
                } else {
                    ASSERT_GE(k.t1 - k.t0, 1000);
                }
                finished.push_back({k.type, k.wid, k.t0, k.t1});
            }
            ASSERT_EQ(editing != nullptr, refOpen);
            // The model stores key frames in the order they were finished and the manager by
            // start, so both sides are sorted before they are compared.
            std::vector<Ref> expected = ref;
            std::sort(finished.begin(), finished.end());
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ(finished, expected) << "run " << run << " step " << step;
        }
    }
}
