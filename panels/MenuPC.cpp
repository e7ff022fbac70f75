/*
 * Fills the desktop editing menu according to the opened media and keeps its checked item in step
 * with the editor state. A chosen item first ends and saves the edit in progress, then requests
 * the new state; the check is then set from the state the host reports, so a refused switch falls
 * back to the item in force. Clear Edits takes a separate path that stops playback and pushes its
 * own event. The wrap width follows the window size.
 */
#include "panels/MenuPC.h"

#include <list>
#include <nlohmann/json.hpp>
#include <string>

#include "base/DeviceInfo.h"
#include "base/UserEvent.h"
#include "panels/PanelsHost.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/LayoutManager.h"
#include "ui/PlayState.h"

namespace Editor {

MenuPC::MenuPC(UIBase* parent) : MenuBase(parent) {
    ButtonGroup* group = mLayout.menuBG;
    if (!group) return;
    group->onItemChecked = [this](const UIBase* item, int) { onItemChosen(const_cast<UIBase*>(item)); };
    // In player mode the item list is not replaced here, but the wrap width below is still set.
    if (!gPlayerMode) {
        using namespace MenuIcon;
        std::list<std::string> items;
        switch (menuSource()) {
            case MenuSource::Video:
                items = {menuItemSnippet(kMakePoint, "PlaybackOption"), menuItemSnippet(kCrop, "trimOption")};
                break;
            case MenuSource::Photo:
                // A photo of any other shape gets no editing items and is left with Clear Edits
                // alone.
                if (isTwoToOne())
                    items = {menuItemSnippet(kMakePoint, "keyframeOption"),
                             menuItemSnippet(kCrop, "trimOption")};
                break;
            case MenuSource::CameraMedia:
                items = {menuItemSnippet(kMakePoint, "keyframeOption"),
                         menuItemSnippet(kCrop, "trimOption"),
                         menuItemSnippet(kHud, "HudOption"),
                         menuItemSnippet(kStabilization, "StabilizationInfo"),
                         menuItemSnippet(kTrack, "AiTrackingOption"),
                         menuItemSnippet(kChangeSpeed, "variableSpeedOption"),
                         menuItemSnippet(kSplitScreen, "SplitOption"),
                         menuItemSnippet(kFilter, "FilterOption"),
                         menuItemSnippet(kColorCorrection, "ColorCorrectionOption"),
                         menuItemSnippet(kOneCut, "OneCutOption")};
                break;
        }
        // Clear Edits shows no checked colour.
        const nlohmann::json clear = {{"ui000", {{"textureId", kResetEdit}, {"checkColor", "white"}}},
                                      {"ui001", {{"text", "ClearEditsOption"}, {"checkColor", "white"}}},
                                      {"checkColor", "none"}};
        items.push_back(clear.dump());
        group->setItems(items);
        // Must follow setItems, because it looks up the buttons by icon in order to disable them.
        updateEditMenuButtons(group);
    }
    updateWrapWidth();
}

MenuPC::~MenuPC() = default;

// Converts the menu's pixel width to layout units and keeps 300 of them free: 1920 pixels at a
// scale of 1.5 are 1280 units, which leaves rows of at most 980. A scale that is not positive
// counts as 1, which avoids dividing by zero.
void MenuPC::updateWrapWidth() {
    ButtonGroup* group = mLayout.menuBG;
    if (!group) return;
    const float scale = UI_SCALE > 0 ? UI_SCALE : 1.0f;
    group->mMaxRowWidth = static_cast<int>((mRect.x1 - mRect.x0) / scale - 300);
    group->updateLayout();
}

void MenuPC::onSDLMessage(const SDL_Event& e) {
    if (e.type == ON_WINDOW_RESIZED) updateWrapWidth();
}

void MenuPC::onItemChosen(UIBase* item) {
    const int icon = menuItemIcon(item);
    if (icon == menuIconId(MenuIcon::kResetEdit)) {
        setPlayState(false);
        pushUserEvent(ON_CLEAR_ALL_EDITS, 0, nullptr);
    } else {
        if (KeyFrameBase* editing = gKeyFrameManager.mEditingKeyFrame) {
            // Type and start are copied before stopAddKeyFrame, so the deletion below does not
            // rely on the key frame still being the one under edit.
            const int type = editing->type;
            const int64_t start = editing->t0;
            gKeyFrameManager.stopAddKeyFrame();
            // A cut range still being recorded is dropped, not kept.
            if (type == KEYFRAME_CUT_VIDEO) gKeyFrameManager.deleteKeyFrameAt(-1, start, KEYFRAME_CUT_VIDEO);
        }
        // Saved after a dropped cut range has been deleted, so that range is not stored, and
        // before the switch is requested.
        gKeyFrameManager.save();
        menuButtonToEditorState(icon);
    }
    // After the switch (or a refusal) the item of the state in force is the checked one.
    postTask([this] { checkItemOfState(currentEditorStateType()); });
}

// The state is the player's current one, whose mode the host answers; the menus stay free of
// the states' classes, which create them.
void MenuPC::onEditorStateChanged(EditorStateBase*) {
    checkItemOfState(currentEditorStateType());
}

void MenuPC::checkItemOfState(int mode) {
    ButtonGroup* group = mLayout.menuBG;
    if (!group) return;
    using namespace MenuIcon;
    // A state can be listed with more than one icon: make-point has one for key frames and one for
    // turning a photo into a video. The search goes on to the next pair when the menu lacks the
    // first icon.
    static const std::pair<int, const char*> pairs[] = {
        {KEYFRAME_JPG_VIEW, kJpgView},
        {KEYFRAME_MAKE_POINT, kMakePoint},
        {KEYFRAME_MAKE_POINT, kJpgToVideo},
        {KEYFRAME_CUT_VIDEO, kCrop},
        {KEYFRAME_HUD, kHud},
        {KEYFRAME_AI_TRACK, kTrack},
        {KEYFRAME_CHANGE_SPEED, kChangeSpeed},
        {KEYFRAME_STABILIZATION, kStabilization},
        {KEYFRAME_SMALL_TEMPLATE, kSmallTemplate},
        {KEYFRAME_SPLIT_SCREEN, kSplitScreen},
        {KEYFRAME_FILTER, kFilter},
        {KEYFRAME_COLOR_CORRECTION, kColorCorrection},
        {KEYFRAME_ONE_CUT, kOneCut},
        {KEYFRAME_CALIBRATION_STAB, kCalibrationStab},
    };
    // The first pair whose icon is present in the menu wins. A mode without such an item leaves
    // the current check untouched.
    for (const auto& [state, icon] : pairs) {
        if (state != mode) continue;
        const int id = menuIconId(icon);
        for (size_t i = 0; i < group->mItems.size(); ++i) {
            if (menuItemIcon(group->mItems[i]) == id) {
                group->setCheckIndex(static_cast<int>(i), false);
                return;
            }
        }
    }
}

bool MenuPC::onKeyDown(SDL_Scancode key) {
    ButtonGroup* group = mLayout.menuBG;
    // SDL numbers the digit keys 1 to 9 and then 0 in sequence, so key 3 gives index 2 and key 0
    // gives index 9. Keys before 1 come out negative and are declined, as are indexes past the
    // last item.
    const int index = static_cast<int>(key) - SDL_SCANCODE_1;
    if (!group || index < 0 || index >= static_cast<int>(group->mItems.size())) return false;
    group->setCheckIndex(index, true);
    return true;
}

}  // namespace Editor
