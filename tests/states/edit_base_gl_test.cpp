// The editing base under a root widget in the surfaceless GL context with the embedded font,
// without a player: the unsaved-edits test against the entry snapshot, the seek bar's start and
// stop events, the desktop back with a cut being recorded, the back key's question and the
// open-file shortcut. Dialogs and the open dialog go through the panels' host, which the test
// fills with recorders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "states/EditorStateSmallTemplate.h"
#include "tests/states/StateGlFixture.h"
#include "timeline/KeyFrameManager.h"

using namespace Editor;

namespace {

class EditBase : public orvex::test::StateGlFixture {
protected:
    void makeState() { mSmall = StateGlFixture::makeState<EditorStateSmallTemplate>(); }

    EditorStateSmallTemplate* mSmall = nullptr;
};

TEST_F(EditBase, StartStopAndUnsavedEditsAgainstTheEntrySnapshot) {
    makeState();
    EXPECT_FALSE(mSmall->hasUnsavedEdits());
    // The seek bar's start and stop buttons: a range from 1 s to 2 s of the state's kind.
    currentPlayTime = 1'000'000;
    send(ON_START_KEY_FRAME);
    ASSERT_NE(gKeyFrameManager.mEditingKeyFrame, nullptr);
    EXPECT_EQ(gKeyFrameManager.mEditingKeyFrame->type, KEYFRAME_SMALL_TEMPLATE);
    gKeyFrameManager.mEditingKeyFrame->t1 = 2'000'000;  // the seek bar stretches it while playing
    send(ON_STOP_KEY_FRAME);
    EXPECT_EQ(gKeyFrameManager.mEditingKeyFrame, nullptr);
    ASSERT_TRUE(gKeyFrameManager.hasKeyFrame(-1, KEYFRAME_SMALL_TEMPLATE));
    EXPECT_TRUE(mSmall->hasKeyFrames());
    EXPECT_TRUE(mSmall->hasUnsavedEdits());
    EXPECT_NE(mSmall->findKeyFrameAt(1'500'000), nullptr);
    // Deleted again before leaving: no edit.
    currentPlayTime = 1'500'000;
    send(ON_DELETE_KEY_FRAME);
    EXPECT_FALSE(gKeyFrameManager.hasKeyFrame(-1, KEYFRAME_SMALL_TEMPLATE));
    EXPECT_FALSE(mSmall->hasUnsavedEdits());
    // A key frame of another kind is no edit of this state.
    gKeyFrameManager.startAddKeyFrame(0, 3'000'000, KEYFRAME_MAKE_POINT);
    gKeyFrameManager.stopAddKeyFrame();
    EXPECT_FALSE(mSmall->hasUnsavedEdits());
}

TEST_F(EditBase, SnapshotTakenOnEntryCountsChangedFields) {
    KeyFrame* k = gKeyFrameManager.startAddKeyFrame(0, 1'000'000, KEYFRAME_SMALL_TEMPLATE);
    ASSERT_NE(k, nullptr);
    k->t1 = 3'000'000;
    gKeyFrameManager.stopAddKeyFrame();
    makeState();
    EXPECT_FALSE(mSmall->hasUnsavedEdits());
    KeyFrame* range = mSmall->findKeyFrameAt(2'000'000);
    ASSERT_NE(range, nullptr);
    range->params[1] = 30;  // "rotate_speed"
    EXPECT_TRUE(mSmall->hasUnsavedEdits());
    range->params[1] = 0;
    range->t1 = 2'500'000;
    EXPECT_TRUE(mSmall->hasUnsavedEdits());
    range->t1 = 3'000'000;
    // Saving does not refresh the snapshot.
    gKeyFrameManager.save();
    EXPECT_FALSE(mSmall->hasUnsavedEdits());
}

TEST_F(EditBase, DesktopBackDropsTheCutBeingRecordedAndSavesTheRest) {
    makeState();
    KeyFrame* view = gKeyFrameManager.startAddKeyFrame(0, 500'000, KEYFRAME_MAKE_POINT);
    ASSERT_NE(view, nullptr);
    view->t1 = view->t0 + KEYFRAME_POINT_SPAN;
    gKeyFrameManager.stopAddKeyFrame();
    KeyFrame* kept = gKeyFrameManager.startAddKeyFrame(0, 4'000'000, KEYFRAME_CUT_VIDEO);
    ASSERT_NE(kept, nullptr);
    kept->t1 = 6'000'000;
    gKeyFrameManager.stopAddKeyFrame();
    KeyFrame* recording = gKeyFrameManager.startAddKeyFrame(0, 1'000'000, KEYFRAME_CUT_VIDEO);
    ASSERT_NE(recording, nullptr);
    recording->t1 = 2'500'000;
    mSmall->onBackClicked();
    const std::string file = keyFrameFile();
    EXPECT_NE(file.find("type=mkpt;wid=0;t0=500000;"), std::string::npos) << file;
    EXPECT_NE(file.find("type=ctvd;wid=0;t0=4000000;t1=6000000"), std::string::npos) << file;
    EXPECT_EQ(file.find("t0=1000000"), std::string::npos) << file;
    EXPECT_EQ(gKeyFrameManager.mEditingKeyFrame, nullptr);
    EXPECT_TRUE(mAsked.empty()) << "the desktop leaves without asking";
}

TEST_F(EditBase, DesktopBackFinishesARangeOfAnotherKindBeingRecorded) {
    makeState();
    KeyFrame* recording = gKeyFrameManager.startAddKeyFrame(0, 1'000'000, KEYFRAME_SMALL_TEMPLATE);
    ASSERT_NE(recording, nullptr);
    recording->t1 = 2'000'000;
    mSmall->onBackClicked();
    EXPECT_NE(keyFrameFile().find("t0=1000000;t1=2000000"), std::string::npos) << keyFrameFile();
}

TEST_F(EditBase, BackKeyAsksOnlyWithUnsavedEdits) {
    makeState();
    switches();
    EXPECT_TRUE(mSmall->onKeyDown(SDL_SCANCODE_AC_BACK));
    EXPECT_TRUE(mAsked.empty());
    EXPECT_EQ(switches(), std::vector<int>{KEYFRAME_MAKE_POINT});

    currentPlayTime = 1'000'000;
    send(ON_START_KEY_FRAME);
    gKeyFrameManager.mEditingKeyFrame->t1 = 2'000'000;
    send(ON_STOP_KEY_FRAME);
    EXPECT_TRUE(mSmall->onKeyDown(SDL_SCANCODE_AC_BACK));
    ASSERT_EQ(mAsked, std::vector<std::string>{"cancelEditPromptInfo"});
    EXPECT_TRUE(switches().empty());
    // Cancelled: the state and its edit stay.
    mAnswer(false);
    EXPECT_TRUE(switches().empty());
    EXPECT_TRUE(gKeyFrameManager.hasKeyFrame(-1, KEYFRAME_SMALL_TEMPLATE));
    EXPECT_TRUE(mSmall->onKeyDown(SDL_SCANCODE_AC_BACK));
    mAnswer(true);
    EXPECT_EQ(switches(), std::vector<int>{KEYFRAME_MAKE_POINT});
}

TEST_F(EditBase, OpenShortcutNeedsCtrl) {
    makeState();
    SDL_SetModState(KMOD_NONE);
    EXPECT_TRUE(mSmall->onKeyDown(SDL_SCANCODE_O));
    EXPECT_EQ(mOpenDialogs, 0);
    SDL_SetModState(KMOD_LCTRL);
    EXPECT_TRUE(mSmall->onKeyDown(SDL_SCANCODE_O));
    EXPECT_EQ(mOpenDialogs, 1);
    SDL_SetModState(KMOD_NONE);
    EXPECT_FALSE(mSmall->onKeyDown(SDL_SCANCODE_P));
}

}  // namespace
