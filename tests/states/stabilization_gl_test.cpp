// The stabilisation state on the desktop form without a player: the clip-wide key frame made on
// the first pick, the axis of each choice, the follow-speed highlight, a snap tolerance of 0,
// the preference the desktop never writes, the refusal while make-point key frames exist, and
// the choice saved by back and shown again on reopening. The state's screen is kept as a
// screenshot and sampled.
#include "states/EditorStateStabilization.h"

#include "tests/states/StateGlFixture.h"
#include "ui/ButtonGroup.h"
#include "ui/ImageLabel.h"

namespace {

using orvex::test::StateGlFixture;

class Stabilization : public StateGlFixture {
protected:
    EditorStateStabilization* open() { return makeState<EditorStateStabilization>(); }
    // Adds up the comparisons, each worth 0 or 1. The tests use it to show that a pick changes the
    // one frame instead of adding another.
    static int stabKeyFrames() {
        int n = 0;
        for (const KeyFrame& k : gKeyFrameManager.mKeyFrames) n += k.type == KEYFRAME_STABILIZATION;
        return n;
    }
};

// Red and blue are compared exactly, while green only has to lie between 0.79 and 0.8. The size is
// tested first, so a widget without a colour counts as not yellow and is not indexed.
bool isYellow(const std::vector<float>& c) {
    return c.size() == 4 && c[0] == 1 && c[1] > 0.79f && c[1] < 0.8f && c[2] == 0;
}

TEST_F(Stabilization, FirstPickMakesTheClipKeyFrameThenAppliesIt) {
    EditorStateStabilization* s = open();
    draw();
    ASSERT_NE(s->mStabLayout.stabBG, nullptr);
    EXPECT_EQ(s->mStabLayout.stabBG->getCheckIndex(), 0) << "three-axis lock without a key frame";
    EXPECT_TRUE(isYellow(s->mStabLayout.followSpeedMediumButton->color));
    EXPECT_EQ(stabKeyFrames(), 0) << "nothing is stored before the user picks";

    struct Case {
        int button;
        float axis;
    };
    // Pairs of button and stored axis, which do not follow the same numbering. Button 0 comes last
    // because it already shows as checked on opening, so the first pick is a real change.
    for (const Case c : {Case{4, 11}, Case{3, 0}, Case{5, 12}, Case{1, 1}, Case{2, 2}, Case{0, 3}}) {
        s->mStabLayout.stabBG->setCheckIndex(c.button, true);
        // Still one after every pick: the first creates the frame, and the later ones only rewrite
        // its axis.
        ASSERT_EQ(stabKeyFrames(), 1) << c.button;
        const KeyFrame& k = gKeyFrameManager.mKeyFrames.back();
        EXPECT_EQ(k.t0, 0);
        EXPECT_EQ(k.t1, 1001);
        EXPECT_EQ(k.params[0], c.axis) << c.button;
        EXPECT_FLOAT_EQ(k.params[1], 0.3f) << "the default follow speed";
    }
    s->chooseSpeed(0.5f);
    draw();
    EXPECT_FLOAT_EQ(findClipStabKeyFrame(-1)->params[1], 0.5f);
    EXPECT_TRUE(isYellow(s->mStabLayout.followSpeedFastButton->color));
    EXPECT_FALSE(isYellow(s->mStabLayout.followSpeedMediumButton->color));
    // The button's picture follows the speed: 252 after the fast one here, 254 after the slow one
    // in the reopening test.
    EXPECT_EQ(s->mStabLayout.followSpeedButton->textureId, 252u);
    EXPECT_TRUE(gMediaPreferences.getString("stab_mode", "").empty()) << "the desktop never writes it";
}

TEST_F(Stabilization, LerpAndAxisMatching) {
    struct Lerp {
        float lerp;
        int speed;
    };
    // A speed is matched with a small tolerance: 0.3005 still counts as 0.3, but 0.302 does not. A
    // value near none of the three gives -1.
    for (const Lerp c : {Lerp{0.1f, 0}, Lerp{0.3f, 1}, Lerp{0.3005f, 1}, Lerp{0.302f, -1}, Lerp{0.5f, 2},
                         Lerp{0.4f, -1}, Lerp{0, -1}})
        EXPECT_EQ(followSpeedOfLerp(c.lerp), c.speed) << c.lerp;
    EXPECT_EQ(stabChoiceOfAxis(11), 4);
    EXPECT_EQ(stabChoiceOfAxis(0), 3);
    EXPECT_EQ(stabChoiceOfAxis(7), -1);
    // An axis between two whole numbers is refused. Cut down to 3 it would wrongly give choice 0.
    EXPECT_EQ(stabChoiceOfAxis(3.5f), -1);
}

TEST_F(Stabilization, UnknownAxisLeavesTheChoiceAndOddLerpHighlightsNothing) {
    // The frame is put into the manager directly, before the state opens, so it can carry values
    // that the buttons never store.
    KeyFrame* k = gKeyFrameManager.startAddKeyFrame(-1, 0, KEYFRAME_STABILIZATION);
    ASSERT_NE(k, nullptr);
    k->t1 = 1001;
    gKeyFrameManager.stopAddKeyFrame();
    // Looked up again once adding has ended, so the values go into the frame the state will find.
    // No frame is added later, so the pointer can still be used below.
    KeyFrame* stored = findClipStabKeyFrame(-1);
    stored->params[0] = 2;
    stored->params[1] = 0.302f;
    EditorStateStabilization* s = open();
    draw();
    EXPECT_EQ(s->mStabLayout.stabBG->getCheckIndex(), 2);
    for (ImageLabel* b : {s->mStabLayout.followSpeedSlowButton, s->mStabLayout.followSpeedMediumButton,
                          s->mStabLayout.followSpeedFastButton})
        EXPECT_FALSE(isYellow(b->color));
    // Changed behind the open state's back: the next draw reads the frame again, finds no button
    // for axis 7 and leaves choice 2 checked.
    stored->params[0] = 7;
    draw();
    EXPECT_EQ(s->mStabLayout.stabBG->getCheckIndex(), 2) << "an unknown axis keeps the buttons";
}

TEST_F(Stabilization, ZeroSnapToleranceStillFindsTheFrameAtZero) {
    gKeyFrameManager.mSnapTolerance = 0;
    EditorStateStabilization* s = open();
    s->mStabLayout.stabBG->setCheckIndex(4, true);  // creates the frame: found although tolerance is 0
    ASSERT_EQ(stabKeyFrames(), 1);
    EXPECT_EQ(gKeyFrameManager.mKeyFrames.back().params[0], 11);
    s->mStabLayout.stabBG->setCheckIndex(3, true);  // the existing frame at 0 is reused, not refused
    ASSERT_EQ(stabKeyFrames(), 1);
    EXPECT_EQ(gKeyFrameManager.mKeyFrames.back().params[0], 0);
    // A negative tolerance must behave like 0. The frame at time 0 is still found and changed,
    // with no second one made.
    gKeyFrameManager.mSnapTolerance = -5;
    s->chooseSpeed(0.1f);
    EXPECT_FLOAT_EQ(gKeyFrameManager.mKeyFrames.back().params[1], 0.1f);
    EXPECT_EQ(stabKeyFrames(), 1);
}

TEST_F(Stabilization, MakePointFramesSendTheUserToMakePoint) {
    KeyFrame* view = gKeyFrameManager.startAddKeyFrame(0, 500'000, KEYFRAME_MAKE_POINT);
    ASSERT_NE(view, nullptr);
    view->t1 = view->t0 + KEYFRAME_POINT_SPAN;
    gKeyFrameManager.stopAddKeyFrame();
    // The result is dropped on purpose: the call takes away earlier switches, so the check below
    // sees only the one made by opening.
    switches();
    open();
    EXPECT_EQ(mToasts, std::vector<std::string>{"GimbalquickTip"});
    EXPECT_EQ(switches(), std::vector<int>{KEYFRAME_MAKE_POINT});
}

TEST_F(Stabilization, ChoiceSavedByBackAndShownOnReopening) {
    EditorStateStabilization* s = open();
    draw();
    const std::vector<uint8_t> before = shot("states_stabilization_entry");
    s->mStabLayout.stabBG->setCheckIndex(4, true);
    s->chooseSpeed(0.1f);
    draw();
    const std::vector<uint8_t> after = shot("states_stabilization_follow_slow");
    // The state's bar is drawn at the bottom: its pixels differ from the empty grey.
    const UIRect r = s->mStabLayout.stabBG->mRect;
    // An empty rectangle would make the loop below compare no pixels, so this failure is told
    // apart from a bar that did not change.
    ASSERT_GT(r.x1 - r.x0, 10);
    // The screenshot's rows run from the top and the widget's y from the bottom, so the row is
    // turned round before indexing.
    auto px = [](const std::vector<uint8_t>& p, int x, int yBottomUp) {
        const size_t i = (size_t(kH - 1 - yBottomUp) * kW + size_t(x)) * 4;
        return std::array<int, 3>{p[i], p[i + 1], p[i + 2]};
    };
    int changed = 0;
    for (int x = int(r.x0); x < int(r.x1); ++x)
        for (int y = int(r.y0); y < int(r.y1); ++y) changed += px(before, x, y) != px(after, x, y);
    EXPECT_GT(changed, 20) << "the checked choice moves from the first to the fifth button";

    s->onBackClicked();
    EXPECT_NE(keyFrameFile().find("type=stab"), std::string::npos) << keyFrameFile();
    leaveState();
    // The key frames are read back from disk, so the reopened state shows what was saved and not
    // what was left in memory. The old pointer must not be used after leaving, so s is set anew.
    saveAndReload();
    s = open();
    draw();
    shot("states_stabilization_reopened");
    EXPECT_EQ(s->mStabLayout.stabBG->getCheckIndex(), 4);
    EXPECT_TRUE(isYellow(s->mStabLayout.followSpeedSlowButton->color));
    EXPECT_EQ(s->mStabLayout.followSpeedButton->textureId, 254u);
}

}  // namespace
