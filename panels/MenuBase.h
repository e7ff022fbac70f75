#pragma once
// What the editing menus share: their layout record over the menus' built-in layout (one section
// per device form), the icons that identify menu items, the item snippets, the icon-to-state
// switch and the guards that disable items. The switch is a program event: ON_SWITCH_EDITOR_MODE
// with the new state's KeyFrameType, which the player performs when it handles it.
//
// Threads: UI thread only.
#include <list>
#include <string>

#include "timeline/KeyFrameType.h"
#include "ui/LayoutBase.h"
#include "ui/UIBase.h"

namespace Editor {

class BlurLabelBlockEvent;
class ButtonGroup;
class ImageLabel;
class ScrollBar;
class VerticalLayout;

// The image names of the menu icons; an item is known by the registry id of its icon.
namespace MenuIcon {
inline constexpr const char* kJpgToVideo = "jpg_tovideo_button";
inline constexpr const char* kAspect = "setting_aspect_button";
inline constexpr const char* kCalibrationStab = "setting_calibration_stab_button";
inline constexpr const char* kChangeSpeed = "setting_changespeed_button";
inline constexpr const char* kColorCorrection = "setting_color_correction_button";
inline constexpr const char* kCrop = "setting_crop_button";
inline constexpr const char* kDownload = "setting_download_button";
inline constexpr const char* kFilter = "setting_filter_button";
inline constexpr const char* kHasDownload = "setting_has_download_button";
inline constexpr const char* kHud = "setting_hud_button";
inline constexpr const char* kJpgView = "setting_jpgview_button";
inline constexpr const char* kMakePoint = "setting_makepoint_button";
inline constexpr const char* kMoreTip = "setting_more_button_tip";
inline constexpr const char* kOneCut = "setting_onecut_onecutvideo_button";
inline constexpr const char* kResetEdit = "setting_resetEdit_button";
inline constexpr const char* kReset = "setting_reset_button";
inline constexpr const char* kSmallTemplate = "setting_small_template_button";
inline constexpr const char* kSplitScreen = "setting_split_screen_button";
inline constexpr const char* kStabilization = "setting_stabilization_button";
inline constexpr const char* kTrack = "setting_track_button";
inline constexpr const char* kUserTip = "setting_user_tip";
}  // namespace MenuIcon

// The registry id of an icon name; 0 for a name the registry lacks.
int menuIconId(const char* name);
// The icon id of a menu item: the resource id of its first direct ImageLabel child; 0 without.
int menuItemIcon(UIBase* item);

// The snippet of a menu item with the icon and the caption tag, made with the JSON library:
// {"ui000":{"textureId":icon},"ui001":{"text":caption}}.
std::string menuItemSnippet(const char* icon, const char* caption);

// The source kinds the menus choose their items by, from the opened media (gStitchInfo).
enum class MenuSource { Photo, Video, CameraMedia };
MenuSource menuSource();
// Width twice the height or height twice the width.
bool isTwoToOne();

// False when the media preference "editor_mode" (3 for photos, else 0, by default) is not 1 and
// the key frames hold a make-point key frame of the current window (of any window when the
// current window's id is -1).
bool canEnterStabilization();

// The current editor state's mode (PanelsHost::editorStateType); -1 without a player.
int currentEditorStateType();

// Pushes the editor-state switch of an item's icon. -1 when a guard refused it (its toast shown);
// else 0 (switch pushed, or an icon without a state: nothing happens).
int menuButtonToEditorState(int iconId);

// Disables the stabilisation item when it cannot be entered and the HUD item unless the export
// view has GPS data (with GPS the HUD item is left as it is). Missing items are skipped.
void updateEditMenuButtons(ButtonGroup* menu);

class MenuBase : public UIBase {
public:
    // The record binds the seven ids of the menus' layout and builds it under the menu; an id the
    // device form's section lacks stays null.
    struct MenuBaseLayout : LayoutBase {
        explicit MenuBaseLayout(UIBase* menu);
        VerticalLayout* background = nullptr;
        ButtonGroup* editorMode = nullptr;
        ButtonGroup* menuBG = nullptr;
        ImageLabel* moreButtonTib = nullptr;
        BlurLabelBlockEvent* phoneBackground = nullptr;
        ScrollBar* scrollBar = nullptr;
        ButtonGroup* settingBG = nullptr;
    };

    explicit MenuBase(UIBase* parent);
    ~MenuBase() override;

    MenuBaseLayout mLayout;
};

}  // namespace Editor
