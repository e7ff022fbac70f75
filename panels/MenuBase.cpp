/*
 * Supplies the editing menus with item icons, item snippets, source detection and the switch from
 * an icon to an editor state. Items carry no state of their own: an icon name is turned into a
 * registry id, and that id is compared with the id of the item's image. A switch is only requested
 * here, as a pushed event, after the guards for GPS data and stabilisation have agreed. The same
 * guards disable items in advance, so both places must keep using the same tests.
 */
#include "panels/MenuBase.h"

#include <nlohmann/json.hpp>

#include "assets/EmbeddedLayouts.h"
#include "assets/ResourceRegistry.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "media/StitchInfo.h"
#include "panels/PanelsHost.h"
#include "timeline/KeyFrameManager.h"
#include "ui/BlurLabelBlockEvent.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"
#include "ui/ScrollBar.h"
#include "ui/VerticalLayout.h"

namespace Editor {

// A null name is looked up as an empty one. Because 0 stands for "not found", callers have to
// treat it as no icon and not as an id to match.
int menuIconId(const char* name) {
    auto it = gTextureNames.find(name ? name : "");
    return it == gTextureNames.end() ? 0 : it->second;
}

int menuItemIcon(UIBase* item) {
    ImageLabel* icon = item ? item->findChild<ImageLabel>() : nullptr;
    return icon ? static_cast<int>(icon->textureId) : 0;
}

// The nested braces become JSON objects because every inner pair starts with a string key. Using
// dump instead of joining text also escapes quotes in the icon or caption.
std::string menuItemSnippet(const char* icon, const char* caption) {
    const nlohmann::json snippet = {{"ui000", {{"textureId", icon}}}, {"ui001", {{"text", caption}}}};
    return snippet.dump();
}

MenuSource menuSource() {
    if (gStitchInfo.isJpg()) return MenuSource::Photo;
    if (gStitchInfo.isVideo()) return MenuSource::Video;
    return MenuSource::CameraMedia;
}

// 5760 x 2880 and 2880 x 5760 both pass, 1920 x 1080 does not. The test for positive sizes is
// needed because 0 x 0 would otherwise satisfy the equation.
bool isTwoToOne() {
    const int64_t w = gStitchInfo.width, h = gStitchInfo.height;
    return w > 0 && h > 0 && (w == 2 * h || h == 2 * w);
}

bool canEnterStabilization() {
    // The default depends on the media, but only a value of 1 matters here: it skips the key-frame
    // search. With 0 or 3, one make-point key frame of the current window is enough to refuse.
    const int editorMode = gMediaPreferences.getInt("editor_mode", gStitchInfo.isJpg() ? 3 : 0);
    if (editorMode == 1) return true;
    const PanelsHost& host = panelsHost();
    const int window = host.currentWindowId ? host.currentWindowId() : -1;
    for (const KeyFrame& k : gKeyFrameManager.mKeyFrames) {
        if (k.type == KEYFRAME_MAKE_POINT && (window == -1 || k.wid == window)) return false;
    }
    return true;
}

namespace {

bool hasGps() {
    const PanelsHost& host = panelsHost();
    return host.hasGps && host.hasGps();
}

void toast(const char* tag) {
    const PanelsHost& host = panelsHost();
    if (host.showToast) host.showToast(tag);
}

}  // namespace

int currentEditorStateType() {
    const PanelsHost& host = panelsHost();
    return host.editorStateType ? host.editorStateType() : -1;
}

int menuButtonToEditorState(int iconId) {
    struct Route {
        const char* icon;
        KeyFrameType state;
    };
    static const Route routes[] = {
        {MenuIcon::kJpgToVideo, KEYFRAME_MAKE_POINT},
        {MenuIcon::kMakePoint, KEYFRAME_MAKE_POINT},
        {MenuIcon::kCalibrationStab, KEYFRAME_CALIBRATION_STAB},
        {MenuIcon::kChangeSpeed, KEYFRAME_CHANGE_SPEED},
        {MenuIcon::kColorCorrection, KEYFRAME_COLOR_CORRECTION},
        {MenuIcon::kCrop, KEYFRAME_CUT_VIDEO},
        {MenuIcon::kFilter, KEYFRAME_FILTER},
        {MenuIcon::kHud, KEYFRAME_HUD},
        {MenuIcon::kJpgView, KEYFRAME_JPG_VIEW},
        {MenuIcon::kOneCut, KEYFRAME_ONE_CUT},
        {MenuIcon::kSmallTemplate, KEYFRAME_SMALL_TEMPLATE},
        {MenuIcon::kSplitScreen, KEYFRAME_SPLIT_SCREEN},
        {MenuIcon::kStabilization, KEYFRAME_STABILIZATION},
        {MenuIcon::kTrack, KEYFRAME_AI_TRACK},
    };
    // An icon name missing from the registry also has id 0, so without this exit an item lacking
    // an icon would match the first such route.
    if (iconId == 0) return 0;
    for (const Route& r : routes) {
        if (menuIconId(r.icon) != iconId) continue;
        if (r.state == KEYFRAME_HUD && !hasGps()) {
            toast("HudTip");
            return -1;
        }
        if (r.state == KEYFRAME_STABILIZATION && !canEnterStabilization()) {
            toast("GimbalquickTip");
            return -1;
        }
        // The event is only queued, so a return of 0 does not mean that the state has changed yet.
        UIBase::pushUserEvent(ON_SWITCH_EDITOR_MODE, r.state, nullptr);
        return 0;
    }
    return 0;
}

void updateEditMenuButtons(ButtonGroup* menu) {
    if (!menu) return;
    // Assigned in both directions, so a later call enables the item again once the blocking key
    // frame is gone.
    if (Button* stab = menu->findItemByTexture(menuIconId(MenuIcon::kStabilization)))
        stab->mDisable = !canEnterStabilization();
    if (!hasGps()) {
        if (Button* hud = menu->findItemByTexture(menuIconId(MenuIcon::kHud))) hud->mDisable = true;
    }
}

MenuBase::MenuBaseLayout::MenuBaseLayout(UIBase* menu) {
    bind({{"background", boundMember(background)},
          {"editorMode", boundMember(editorMode)},
          {"menuBG", boundMember(menuBG)},
          {"moreButtonTib", boundMember(moreButtonTib)},
          {"phoneBackground", boundMember(phoneBackground)},
          {"scrollBar", boundMember(scrollBar)},
          {"settingBG", boundMember(settingBG)}});
    LayoutManager::createLayout(menu, *this, embeddedLayoutEditorMenu());
}

MenuBase::MenuBase(UIBase* parent) : UIBase(parent), mLayout(this) {}

MenuBase::~MenuBase() = default;

}  // namespace Editor
