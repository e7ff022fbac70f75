#pragma once
// The HUD state (mode 13): chooses the heads-up display drawn over the video, one of four styles
// and any of three elements (trajectory, mileage, speed). The choice lives in one HUD key frame of
// window 0 at the start of the media, which the state rewrites from its controls on every drawn
// frame and which the export view's HUD view reads while drawing; the frame at the start applies
// to the whole clip. Leaving with no element chosen deletes the frame.
//
// Threads: UI thread only.
#include "states/EditorStateEditBase.h"
#include "ui/LayoutBase.h"

namespace Editor {

class Button;
class ButtonGroup;
class SeekBarSimple;

class EditorStateHud : public EditorStateEditBase {
public:
    // The HUD flags word: one bit per element.
    static constexpr int kTrajectory = 0x1;
    static constexpr int kMileage = 0x10;
    static constexpr int kSpeed = 0x100;

    struct HudLayout : LayoutBase {
        HudLayout();
        ButtonGroup* hudBG = nullptr;
        UIBase* hudSelectRoot = nullptr;
        ButtonGroup* hudTypeBG = nullptr;
        Button* playControlButton = nullptr;
        UIBase* playControlRoot = nullptr;
        SeekBarSimple* seekBarSimplePh = nullptr;
        SeekBarSimple* seekBarSimplePx = nullptr;
    };

    explicit EditorStateHud(UIBase* parent);
    // Deletes the HUD frame when no element is chosen; on the desktop also stores the choice.
    ~EditorStateHud() override;

    // Writes the controls into the HUD frame.
    void drawSelf(UIPrograme& ctx) override;
    // Stores "hud_mode" and "Hud_index".
    int onConfirm() override;
    // A HUD frame started through the seek bar belongs to window 0.
    void onKeyFrameStart(KeyFrameBase* keyFrame) override;

    // Checks exactly the elements whose bits are set.
    void applyHudFlags(int flags);
    // The flags of the checked elements.
    int readHudFlags() const;
    // The window-0 HUD frame that applies at the start: among the point frames the nearest to 0
    // within the snap tolerance, a range covering 0 always; the last candidate in list order. The
    // frame being added is skipped. Null when there is none.
    static KeyFrame* findHudKeyFrame();

    HudLayout mHudLayout;
    int mHudFlags = 0;

private:
    void storePreferences();
    bool elementChecked(int item) const;
};

}  // namespace Editor
