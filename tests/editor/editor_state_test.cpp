// The editor-state factory (each mode number to its class and mode, and the makers registered from
// above), the state base's fields, and the mode switch: its order, the repeat request, a throwing
// constructor, and the key-frame re-read with and without a key-frame file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/EditorStateFactory.h"
#include "editor/EditorStateNone.h"
#include "editor/EditorStateSwitch.h"
#include "tests/support/TestSupport.h"
#include "tests/timeline/TimelineTestSupport.h"

using namespace Editor;

namespace {

// A row where stateClass and builtClass differ marks a mode whose own class is not built yet. The
// test derives the expected log line from that difference, so a row needs both names even when
// they are equal.
struct FactoryCase {
    unsigned mode;
    const char* stateClass;  // the class that stands for the mode
    const char* builtClass;  // the class this build gives for it
    int builtType;           // and its mType
};

// Every state of the mode table is still to come, so each gives None with mode 0 and names the
// missing class in the log; modes without a state give None silently.
const FactoryCase kFactoryCases[] = {
    {0, "EditorStateNone", "EditorStateNone", 0},
    {1, "EditorStateMakePoint", "EditorStateNone", 0},
    {2, "EditorStateChangeSpeed", "EditorStateNone", 0},
    {3, "EditorStateAiTrack", "EditorStateNone", 0},
    {4, "EditorStateCutVideo", "EditorStateNone", 0},
    {5, "EditorStateStabilization", "EditorStateNone", 0},
    {6, "EditorStateNone", "EditorStateNone", 0},
    {7, "EditorStateNone", "EditorStateNone", 0},
    {8, "EditorStateAspect", "EditorStateNone", 0},
    {9, "EditorStateNone", "EditorStateNone", 0},
    {10, "EditorStateOneCut", "EditorStateNone", 0},
    {11, "EditorStateSplitScreen", "EditorStateNone", 0},
    {12, "EditorStateSmallTemplate", "EditorStateNone", 0},
    {13, "EditorStateHud", "EditorStateNone", 0},
    {14, "EditorStateJpgView", "EditorStateNone", 0},
    {15, "EditorStateCameraControlUVC", "EditorStateNone", 0},
    {16, "EditorStateLayoutEdit", "EditorStateNone", 0},
    {17, "EditorStateVideoView", "EditorStateNone", 0},
    {18, "EditorStateFilter", "EditorStateNone", 0},
    {19, "EditorStateColorCorrection", "EditorStateNone", 0},
    {20, "EditorStateCalibrationStab", "EditorStateNone", 0},
    {21, "EditorStateGyroEditing", "EditorStateNone", 0},
    {22, "EditorStateNone", "EditorStateNone", 0},
    {99, "EditorStateAspect", "EditorStateNone", 0},
    {100, "EditorStateNone", "EditorStateNone", 0},
    {101, "EditorStateNone", "EditorStateNone", 0},
    {1000, "EditorStateNone", "EditorStateNone", 0},
    {0xFFFFFFFFu, "EditorStateNone", "EditorStateNone", 0},
};

// One parent serves all the rows, so each pass must delete its state before the next one starts;
// otherwise the child count of 1 would fail.
TEST(EditorStateFactory, EachModeGivesItsClassAndMode) {
    UIBase parent(nullptr);
    for (const FactoryCase& c : kFactoryCases) {
        SCOPED_TRACE(c.mode);
        EXPECT_STREQ(editorStateClassName(c.mode), c.stateClass);
        // The capture encloses just the factory call, so the log holds nothing but its output and
        // can be compared with the empty string.
        testing::internal::CaptureStdout();
        EditorStateBase* state = createEditorState(&parent, c.mode);
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->className(), c.builtClass);
        EXPECT_EQ(state->mType, c.builtType);
        EXPECT_EQ(state->mTitle, "");
        EXPECT_TRUE(state->mAllowPlayToggle);
        // The parent gains the new state as a child during creation, and deleting the state takes
        // it out again, which the check after the delete confirms.
        ASSERT_EQ(parent.mChildren.size(), 1u);
        EXPECT_EQ(parent.mChildren.back(), state);
        // Building a std::string makes this compare the text; two const char pointers would
        // compare addresses. Mode 8 pairs EditorStateAspect with EditorStateNone, so the log must
        // hold "createEditorState mode[8] EditorStateAspect". Mode 6 pairs EditorStateNone with
        // itself, so the log must stay empty.
        const bool standIn = std::string(c.stateClass) != c.builtClass;
        if (standIn) {
            EXPECT_NE(log.find("createEditorState mode[" + std::to_string(c.mode) + "] " + c.stateClass),
                      std::string::npos)
                << log;
        } else {
            EXPECT_EQ(log, "");
        }
        delete state;
        EXPECT_TRUE(parent.mChildren.empty());
    }
}

// A state registered from above the framework, as the editing states are.
EditorStateBase* makeHudState(UIBase* parent) {
    // The type and the title both differ from what the None state carries (0 and an empty title),
    // so a test can tell from either one that this maker ran. The caller owns the result.
    return new EditorStateBase(parent, KEYFRAME_HUD, "hud");
}

// The registration belongs to no object of this test and outlives its parent widget. The last part
// therefore takes the maker back, or later tests in the same process would get the hud state for
// this mode.
TEST(EditorStateFactory, ARegisteredMakerBuildsItsModeUntilTakenBack) {
    UIBase parent(nullptr);
    // Each call replaces the log with its own output, so a check never sees text from an earlier
    // build. The caller deletes the returned state.
    auto build = [&](unsigned mode, std::string& log) {
        testing::internal::CaptureStdout();
        EditorStateBase* state = createEditorState(&parent, mode);
        log = testing::internal::GetCapturedStdout();
        return state;
    };
    std::string log;
    ASSERT_TRUE(registerEditorState(KEYFRAME_HUD, makeHudState));
    EditorStateBase* hud = build(KEYFRAME_HUD, log);
    EXPECT_EQ(hud->mType, KEYFRAME_HUD);
    EXPECT_EQ(hud->mTitle, "hud");
    EXPECT_EQ(log, "");
    delete hud;
    // Only that mode: the aspect state is still missing.
    EditorStateBase* aspect = build(KEYFRAME_ASPECT, log);
    EXPECT_EQ(aspect->className(), "EditorStateNone");
    EXPECT_NE(log.find("EditorStateAspect"), std::string::npos) << log;
    delete aspect;
    // A mode without a state of its own takes no maker.
    testing::internal::CaptureStdout();
    // The refusal is reported by the return value. Whatever it prints is captured and dropped, so
    // that text is not part of the check.
    EXPECT_FALSE(registerEditorState(6, makeHudState));
    testing::internal::GetCapturedStdout();
    EditorStateBase* six = build(6, log);
    // makeHudState would have given KEYFRAME_HUD here, so this type shows that the refused maker
    // was not kept.
    EXPECT_EQ(six->mType, KEYFRAME_NONE);
    delete six;

    // A null maker removes the registration and still counts as success. Mode 13 then falls back
    // to None and the log names the missing class again, as before the first registration.
    ASSERT_TRUE(registerEditorState(KEYFRAME_HUD, nullptr));
    EditorStateBase* none = build(KEYFRAME_HUD, log);
    EXPECT_EQ(none->className(), "EditorStateNone");
    EXPECT_NE(log.find("createEditorState mode[13] EditorStateHud"), std::string::npos) << log;
    delete none;
}

// Each newline turns into one blank, the trailing one included, so the ten characters of the title
// stay ten. A null title is accepted and becomes empty. Both states are declared after the parent,
// so they are destroyed while it still exists.
TEST(EditorStateBase, TitleNewlinesBecomeBlanksAndSlotsDefault) {
    UIBase parent(nullptr);
    EditorStateBase state(&parent, KEYFRAME_HUD, "two\nlines\n");
    EXPECT_EQ(state.mTitle, "two lines ");
    EXPECT_EQ(state.mType, KEYFRAME_HUD);
    EXPECT_FALSE(state.isTrackingActive());
    // Nothing is checked after this call: the base version just has to be callable on a state that
    // does not override it.
    state.onPlaybackEnd();
    EditorStateBase nullTitle(&parent, KEYFRAME_NONE, nullptr);
    EXPECT_EQ(nullTitle.mTitle, "");
}

// A widget that records the states announced to it.
class Listener : public UIBase {
public:
    using UIBase::UIBase;
    // The pointers are kept for comparing only. The listener does not own the states, and an entry
    // may outlive the state it points to.
    void onEditorStateChanged(EditorStateBase* state) override { seen.push_back(state); }
    std::vector<EditorStateBase*> seen;
};

// A state whose destructor and constructor leave a trace in one shared journal.
std::vector<std::string>* gJournal = nullptr;

// The destructor notes whether gEditorState was still set at that moment, which shows if the
// switch cleared the global before deleting the old state. It writes through gJournal, so that
// pointer must be valid whenever such a state is deleted.
class JournalState : public EditorStateBase {
public:
    explicit JournalState(UIBase* parent, KeyFrameType type) : EditorStateBase(parent, type, "") {}
    ~JournalState() override {
        gJournal->push_back(std::string("delete old, gEditorState ") + (gEditorState ? "set" : "null"));
    }
};

// The tests share the program-wide gEditorState, which this fixture owns between switches.
// Clearing it after each test lets the next one start without a state.
class EditorStateSwitchTest : public testing::Test {
protected:
    void SetUp() override { gJournal = &journal; }
    void TearDown() override {
        // The state goes first: a JournalState writes to the journal while it is destroyed, and it
        // must leave stateParent while that widget still lives. Deleting null is harmless when a
        // test left no state.
        delete gEditorState;
        gEditorState = nullptr;
        gJournal = nullptr;
    }
    // createState stays unset here, so the switch builds the state its default way; a test that
    // needs another builder sets it on the returned copy. The lambdas hold this fixture, so the
    // steps must not outlive it.
    EditorStateSwitchSteps journalSteps() {
        EditorStateSwitchSteps steps;
        steps.reloadKeyFrames = [this] { journal.push_back("reload"); };
        steps.seekToFirstKeptRange = [this] { journal.push_back("seek"); };
        steps.setViewInsets = [this](float bottom, float top) {
            // The cast to int keeps the entry short, as "0" and not "0.000000". The suffix tells
            // whether a state existed when the insets were set.
            journal.push_back("insets " + std::to_string(int(bottom)) + " " + std::to_string(int(top)) +
                              (gEditorState ? " state" : " no state"));
        };
        return steps;
    }
    std::vector<std::string> journal;
    // The panel is the root, with stateParent and sibling below it. Members are destroyed in
    // reverse order, so both children go before their parent.
    Listener panel{nullptr};
    Listener stateParent{&panel};
    Listener sibling{&panel};
};

// Going from one-cut to make-point is the pair that also seeks, so this single switch passes
// through each of the journalled steps.
TEST_F(EditorStateSwitchTest, StepsRunInOrderAndTheTreeHearsTheNewState) {
    gEditorState = new JournalState(&stateParent, KEYFRAME_ONE_CUT);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(switchEditorState(&panel, &stateParent, KEYFRAME_MAKE_POINT, journalSteps()));
    testing::internal::GetCapturedStdout();
    // The reload and the seek run while the old state still exists. The global is then cleared,
    // the old state deleted, and the insets reset before the new state is in place, hence "no
    // state" at the end.
    const std::vector<std::string> expected = {"reload", "seek", "delete old, gEditorState null",
                                               "insets 0 0 no state"};
    EXPECT_EQ(journal, expected);
    ASSERT_NE(gEditorState, nullptr);
    ASSERT_EQ(stateParent.mChildren.size(), 1u);
    EXPECT_EQ(stateParent.mChildren.front(), gEditorState);
    // Comparing whole lists also catches a second announcement or one carrying the old state. The
    // sibling is included because the news goes through the panel's tree, not just to the new
    // state's parent.
    const std::vector<EditorStateBase*> announced = {gEditorState};
    EXPECT_EQ(panel.seen, announced);
    EXPECT_EQ(stateParent.seen, announced);
    EXPECT_EQ(sibling.seen, announced);
}

TEST_F(EditorStateSwitchTest, SeekOnlyWhenLeavingOneCutForMakePoint) {
    struct Case {
        KeyFrameType from;
        unsigned to;
        bool seeks;
    };
    const Case cases[] = {
        {KEYFRAME_ONE_CUT, 1, true}, {KEYFRAME_ONE_CUT, 2, false}, {KEYFRAME_HUD, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        // From the second pass on this is the state the previous switch created; it would leak if
        // the pointer were simply overwritten. On the first pass it is null.
        delete gEditorState;
        gEditorState = new EditorStateBase(&stateParent, c.from, "");
        // Without this, the "seek" from the first case would still be counted in the second, where
        // 0 is expected.
        journal.clear();
        testing::internal::CaptureStdout();
        switchEditorState(&panel, &stateParent, c.to, journalSteps());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "seek"), c.seeks ? 1 : 0);
    }
}

// The current state's mType equals the requested mode, so the switch returns false before any
// step: nothing is reloaded, deleted or announced, and the same object stays in place.
TEST_F(EditorStateSwitchTest, RequestingTheCurrentModeDoesNothing) {
    EditorStateBase* current = new EditorStateBase(&stateParent, KEYFRAME_HUD, "");
    gEditorState = current;
    EXPECT_FALSE(switchEditorState(&panel, &stateParent, KEYFRAME_HUD, journalSteps()));
    EXPECT_EQ(gEditorState, current);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(panel.seen.empty());
}

// With no current state there is nothing to compare or delete. Asking for mode 0 must still count
// as a change, although None is also type 0.
TEST_F(EditorStateSwitchTest, FirstSwitchWithoutAStateCreatesOne) {
    EXPECT_TRUE(switchEditorState(&panel, &stateParent, 0, journalSteps()));
    ASSERT_NE(gEditorState, nullptr);
    EXPECT_EQ(gEditorState->className(), "EditorStateNone");
}

TEST_F(EditorStateSwitchTest, AThrowingStateConstructorFallsBackToNone) {
    gEditorState = new EditorStateBase(&stateParent, KEYFRAME_HUD, "");
    EditorStateSwitchSteps steps = journalSteps();
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit the step's signature.
    steps.createState = [](UIBase*, unsigned) -> EditorStateBase* { throw std::runtime_error("no layout"); };
    testing::internal::CaptureStdout();
    EXPECT_TRUE(switchEditorState(&panel, &stateParent, 2, steps));
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_NE(gEditorState, nullptr);
    EXPECT_EQ(gEditorState->className(), "EditorStateNone");
    // The old hud state is gone and the fallback is the sole child, so the failed attempt leaves
    // nothing behind in the tree.
    EXPECT_EQ(stateParent.mChildren.size(), 1u);
    EXPECT_NE(log.find("switchEditorState mode[2] failed: no layout"), std::string::npos) << log;
    // The fallback is announced like any other new state, so the widgets do not go on holding the
    // deleted one.
    const std::vector<EditorStateBase*> announced = {gEditorState};
    EXPECT_EQ(panel.seen, announced);
}

TEST(EditorStateReload, RereadsTheFileAndKeepsATemplateWithoutOne) {
    testing::internal::CaptureStdout();
    const std::filesystem::path file = orvex::test::tempDir() / "clip_key_frames";
    KeyFrameManager manager;
    manager.mDuration = 10'000'000;
    KeptRangeList ranges;
    int changed = 0;

    // A saved cut, then an unsaved edit: the re-read gives back the saved list.
    manager.mFilePath = file.string();
    timeline_test::addKeyFrame(manager, KEYFRAME_CUT_VIDEO, 0, 2'000'000, 3'000'000);
    manager.save();
    timeline_test::addKeyFrame(manager, KEYFRAME_CUT_VIDEO, 0, 5'000'000, 6'000'000);
    // Two cuts are in memory but one is in the file, so the count drops from 2 to 1 and the kept
    // ranges are rebuilt from that cut.
    reloadKeyFramesForSwitch(manager, ranges, [&] { ++changed; });
    EXPECT_EQ(manager.mKeyFrames.size(), 1u);
    EXPECT_EQ(manager.mFilePath, file.string());
    const KeptRangeVector savedCut = {{2'000'000, 3'000'000}};  // a cut key frame is a kept range
    EXPECT_EQ(*ranges.load(), savedCut);
    EXPECT_EQ(changed, 1);

    // No key-frame file: the list in memory (a start-up template) stays.
    manager.mFilePath.clear();
    // Memory now holds the cut read back before and this new one. With an empty path neither is
    // dropped, which gives 2 key frames and 2 kept ranges.
    timeline_test::addKeyFrame(manager, KEYFRAME_CUT_VIDEO, 0, 5'000'000, 6'000'000);
    reloadKeyFramesForSwitch(manager, ranges, [&] { ++changed; });
    EXPECT_EQ(manager.mKeyFrames.size(), 2u);
    EXPECT_EQ(ranges.load()->size(), 2u);
    // The callback ran once per reload, also when no file was read, because the ranges are stored
    // anew in both cases.
    EXPECT_EQ(changed, 2);
    testing::internal::GetCapturedStdout();
}

}  // namespace
