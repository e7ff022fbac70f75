// The HUD state under a root widget in the surfaceless GL context with the embedded font, without
// a player: the start controls by form and preferences, the HUD key frame it makes at the start,
// rewrites every frame and deletes when no element is on, the edited frame of several, and a
// screenshot of the panel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/PreferencesUtil.h"
#include "states/EditorStateHud.h"
#include "tests/states/StateGlFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/timeline/TimelineTestSupport.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"

using namespace Editor;
namespace fs = std::filesystem;

namespace {

class HudState : public orvex::test::StateGlFixture {
protected:
    HudState() : StateGlFixture("hud_state_clip") {}
    EditorStateHud& makeState() { return *StateGlFixture::makeState<EditorStateHud>(); }
    void leave() { leaveState(); }
    static std::vector<float> hudParams(const KeyFrame& kf) {
        return {kf.params[0], kf.params[1], kf.params[2], kf.params[3]};
    }
    static int hudFrames() {
        int n = 0;
        for (const KeyFrame& kf : gKeyFrameManager.mKeyFrames) n += kf.type == KEYFRAME_HUD;
        return n;
    }
};

TEST_F(HudState, DesktopStartsEmptyAndLeavingWithoutElementsDeletesTheFrame) {
    EditorStateHud& state = makeState();
    ASSERT_NE(state.mHudLayout.hudBG, nullptr);
    ASSERT_EQ(state.mHudLayout.hudBG->mItems.size(), 3u);
    ASSERT_EQ(state.mHudLayout.hudTypeBG->mItems.size(), 4u);
    EXPECT_EQ(state.readHudFlags(), 0);
    EXPECT_EQ(state.mHudLayout.hudTypeBG->getCheckIndex(), 0);
    // The frame made on entry: window 0 at the start, one point long, and no unsaved edit.
    KeyFrame* kf = EditorStateHud::findHudKeyFrame();
    ASSERT_NE(kf, nullptr);
    EXPECT_EQ(kf->wid, 0);
    EXPECT_EQ(kf->t0, 0);
    EXPECT_EQ(kf->t1, 1001);
    EXPECT_FALSE(state.hasUnsavedEdits());
    draw();
    EXPECT_EQ(hudParams(*kf), (std::vector<float>{0, 0, 0, 0}));
    // A stale key-frame file: the save on leaving writes the list, which is empty now.
    std::ofstream(mKeyFrameFile) << "type=head;desc=\n";
    leave();
    EXPECT_EQ(hudFrames(), 0);
    EXPECT_FALSE(fs::exists(mKeyFrameFile));
    // The desktop stores the choice on leaving.
    EXPECT_EQ(gMediaPreferences.getString("hud_mode", ""), "0");
    EXPECT_EQ(gMediaPreferences.getString("Hud_index", ""), "0");
}

TEST_F(HudState, StoredFlagsAndStyleFollowIntoTheFrame) {
    gMediaPreferences.setString("Hud_index", "16");
    gMediaPreferences.setString("hud_mode", "2");
    EditorStateHud& state = makeState();
    EXPECT_EQ(state.readHudFlags(), EditorStateHud::kMileage);
    draw();
    KeyFrame* kf = EditorStateHud::findHudKeyFrame();
    ASSERT_NE(kf, nullptr);
    // hud_type, show_distance, show_speed, show_trajectory.
    EXPECT_EQ(hudParams(*kf), (std::vector<float>{2, 1, 0, 0}));
    // Checking the speed, then another style: the style re-applies the current checks.
    state.mHudLayout.hudBG->mItems[2]->onClick(1);
    draw();
    state.mHudLayout.hudTypeBG->mItems[3]->onClick(1);
    draw();
    EXPECT_EQ(hudParams(*kf), (std::vector<float>{3, 1, 1, 0}));
    EXPECT_EQ(state.onConfirm(), 0);
    EXPECT_EQ(gMediaPreferences.getString("Hud_index", ""), "272");
    EXPECT_EQ(gMediaPreferences.getString("hud_mode", ""), "3");
    leave();
    EXPECT_EQ(hudFrames(), 1);
}

TEST_F(HudState, StyleOutOfRangeChecksNone) {
    gMediaPreferences.setString("hud_mode", "7");
    makeState();
    draw();
    KeyFrame* kf = EditorStateHud::findHudKeyFrame();
    ASSERT_NE(kf, nullptr);
    EXPECT_EQ(kf->params[0], -1);
}

TEST_F(HudState, CameraScreenStartsWithEveryElement) {
    mDevice.form = FORM_CAMERA_SCREEN;
    EditorStateHud& state = makeState();
    EXPECT_EQ(state.readHudFlags(), 0x111);
    // The play-control button switches between the choice panel and the play control.
    ASSERT_NE(state.mHudLayout.playControlButton, nullptr);
    EXPECT_FALSE(state.mHudLayout.playControlRoot->mVisible);
    state.mHudLayout.playControlButton->onClick(1);
    EXPECT_TRUE(state.mHudLayout.playControlRoot->mVisible);
    EXPECT_FALSE(state.mHudLayout.hudSelectRoot->mVisible);
}

TEST_F(HudState, TheLaterOfTwoRangesAtTheStartIsEdited) {
    timeline_test::addKeyFrame(gKeyFrameManager, KEYFRAME_HUD, 0, 0, 6'000'000);
    timeline_test::addKeyFrame(gKeyFrameManager, KEYFRAME_HUD, 0, 0, 4'000'000);
    gMediaPreferences.setString("Hud_index", "1");
    makeState();
    EXPECT_EQ(hudFrames(), 2);
    draw();
    const KeyFrame& first = gKeyFrameManager.mKeyFrames.front();
    const KeyFrame& last = gKeyFrameManager.mKeyFrames.back();
    EXPECT_EQ(last.params[3], 1);
    EXPECT_EQ(first.params[3], 0);
}

TEST_F(HudState, PanelScreenshot) {
    gMediaPreferences.setString("Hud_index", "272");
    EditorStateHud& state = makeState();
    draw();
    draw();
    const std::vector<uint8_t> rgba = orvex::test::readPixels(0, 0, kW, kH);
    const fs::path dir = fs::path(std::getenv("ORVEX_BINARY_DIR")) / "screenshots";
    fs::create_directories(dir);
    orvex::test::writePng(dir / "states_gl_hud.png", kW, kH, orvex::test::flipRows(rgba, kW, kH));
    // Yellow (checked) pixels inside the checked speed button, none inside the unchecked
    // trajectory button.
    auto yellow = [&](const UIBase& w) {
        int n = 0;
        for (int y = int(w.mRect.y0); y < int(w.mRect.y1); ++y)
            for (int x = int(w.mRect.x0); x < int(w.mRect.x1); ++x) {
                const uint8_t* p = &rgba[(size_t(y) * kW + size_t(x)) * 4];
                n += p[0] > 150 && p[1] > 150 && p[2] < 90;
            }
        return n;
    };
    EXPECT_GT(yellow(*state.mHudLayout.hudBG->mItems[2]), 20);
    EXPECT_EQ(yellow(*state.mHudLayout.hudBG->mItems[0]), 0);
    EXPECT_GT(yellow(*state.mHudLayout.hudTypeBG->mItems[0]), 5);
}

}  // namespace
