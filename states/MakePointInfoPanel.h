#pragma once
// The small dark panel the make-point state shows on the desktop above the seek bar: the active
// pano view's camera as five values (yaw, pitch, roll, field of view, distance) and the
// transition curve towards the make-point key frame under the play head. A value is dragged
// sideways with the mouse (five pixels a unit, clamped) and reset with a right click; a left
// click cycles the transition; the reset button puts the whole view back to its start and the
// pin keeps the panel open ("makepoint_panel_fixed" in the application preferences). The panel
// edits the camera directly; the make-point state stores the camera and the chosen transition
// into the key frame when the user saves.
//
// Threads: UI thread only.
#include <SDL.h>

#include <string>

#include "timeline/KeyFrame.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutBase.h"
#include "ui/TextLabel.h"
#include "ui/UIBase.h"

struct PanoCamera;

namespace Editor {

class MakePointInfoPanel : public UIBase {
public:
    // One value row: the camera property it shows and edits.
    class MakePointLabel : public UIBase {
    public:
        // relative and absolute (points) inside `parent`; `helpTip` shown on hover.
        MakePointLabel(UIBase* parent, const UIRect& relative, const UIRect& absolute, int propertyId,
                       const char* helpTip);
        ~MakePointLabel() override;
        bool onDown(float x, float y) override;
        bool onUp() override;
        bool onMove(float dx, float dy) override;
        bool onHover(float x, float y) override;
        bool onRightClick(float x, float y) override;

        TextLabel mText;
        int mPropertyId;
        SDL_Cursor* mCursor = nullptr;  // the horizontal-resize cursor while pressed
    };

    // The transition row: follows the make-point key frame at the play head.
    class TransitionLabel : public UIBase {
    public:
        TransitionLabel(UIBase* parent, const UIRect& relative, const UIRect& absolute);
        ~TransitionLabel() override;
        void drawSelf(UIPrograme& ctx) override;
        bool onClick(float clickCount) override;
        bool onHover(float x, float y) override;

        // With a make-point key frame of the active window at the play head: shows `curve` (0
        // above 3). Otherwise nothing changes.
        void setCurve(int curve);
        void updateText();

        TextLabel mText;
        KeyFrameBase* mKeyFrame = nullptr;  // the make-point key frame last found at the play head
        int mCurve = 3;
    };

    struct PanelLayout : LayoutBase {
        PanelLayout();
        ImageLabel* fixedButton = nullptr;
        ImageLabel* resetButton = nullptr;
        UIBase* valueRoot = nullptr;
    };

    explicit MakePointInfoPanel(UIBase* parent);
    ~MakePointInfoPanel() override;

    // The five values of the active camera, every frame.
    void drawSelf(UIPrograme& ctx) override;
    // Hidden while playing; while paused shown when pinned or on a window-0 make-point key frame.
    void updateVisibility();
    // The pin's click and the reset button's click.
    void togglePin();
    void resetView();

    // "<prefix> <r>°" for |a| < 360 (a "-" before r when a < 0), else "<prefix> <r>°x<turns>",
    // r being |a| less its whole turns.
    static std::string formatAngleText(const char* prefix, long a);
    // A dragged value of a property within its limits: yaw, pitch and roll within ±3240, field
    // of view 5 to 165, distance 0 to 400; others as they are.
    static float clampProperty(int propertyId, float value);
    // The value a right click puts a property back to (field of view and distance: those of zoom
    // 100 on `camera`).
    static float resetValue(int propertyId, const PanoCamera& camera);
    // The transition texts of the four curves.
    static const char* curveText(int curve);
    // The active pano view's camera (the export view's current one); null without one.
    static PanoCamera* activeCamera();
    // The window id of the active pano view; 0 without one.
    static int activeWindow();

    PanelLayout mLayout;
    float mColumnWidth = 60;  // points
    MakePointLabel* mValues[5] = {};
    TransitionLabel* mTransition = nullptr;
};

}  // namespace Editor
