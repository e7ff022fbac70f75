#pragma once
// The AI-tracking state (mode 3): the user picks a person in the paused panorama, by tapping one
// of the detection markers the tracking library found or by drawing a selection rectangle and
// pressing the start button; playback then runs while the tracking client follows the person and
// the key-frame manager records an AI-tracking range with one view sample per displayed frame.
// Pausing, the stop button, a cut or losing the person ends the range. Inside a recorded range
// the zoom of the present view can be stored as a zoom-only make-point key frame.
//
// Without a usable tracking client (the player mode, or no tracking library) choosing a target
// does nothing: no markers appear and the start button starts no tracking.
//
// Threads: UI thread only.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <optional>

#include "states/EditorStateEditBase.h"
#include "tracker/ObjectInfo.h"
#include "ui/ImageLabel.h"
#include "ui/UIRect.h"

namespace Editor {

class HorizontalLayout;
class PanoView;

class EditorStateAiTrack : public EditorStateEditBase {
public:
    struct TrackLayout : LayoutBase {
        TrackLayout();
        Button* canNotTrackTipBack = nullptr;
        ImageLabel* saveMakePointImageButton = nullptr;
        TextLabel* selectTargetTipLabel = nullptr;
        Button* startTrackButton = nullptr;
        HorizontalLayout* stopTrackButton = nullptr;
    };

    // The resizable selection rectangle; screen rectangles in pixels with y up (y1 the top).
    class SelectBox : public ImageLabel {
    public:
        explicit SelectBox(UIBase* parent);
        ~SelectBox() override;
        bool onHover(float x, float y) override;
        void setVisible(bool visible) override;
        // No size of its own: the rectangle set is the box, whatever the image's size.
        int getWidth() override { return 0; }
        int getHeight() override { return 0; }

        // Places the box at a screen rectangle.
        void setScreenRect(const UIRect& rect);
        // Picks the drag mode at a pointer position (0 none); sets the mode's cursor.
        bool hitTest(float x, float y);
        // One drag step toward the pointer inside `bounds`; nothing in mode 0.
        bool dragTo(float px, float py, const UIRect& bounds);
        void setCursor(int id);

        float mHandleTolerance = 10;
        SDL_Cursor* mCursor = nullptr;
        int mCursorId = 0;
        int mDragMode = 0;
        std::optional<std::array<float, 4>> mDragStart;
        float mBoxHalfSize = 32;
        int mLastClickX = -1;
        int mLastClickY = -1;
        PanoView* mView = nullptr;
        int64_t mLastClickTime = 0;  // steady clock, nanoseconds
        int mPlayRangeIndex = -1;
    };

    explicit EditorStateAiTrack(UIBase* parent);
    ~EditorStateAiTrack() override;

    void drawSelf(UIPrograme& ctx) override;
    bool onDown(float x, float y) override;
    bool onUp() override;
    bool onMove(float dx, float dy) override;
    bool onFling(float vx, float vy) override;
    bool onClick(float clickCount) override;
    bool onCancel() override;
    void onSDLMessage(const SDL_Event& e) override;
    void onKeyFrameStart(KeyFrameBase* keyFrame) override;
    void deleteKeyFrame() override;
    void onBackButton(bool ask) override;
    void resetControls() override;
    void showKeyFrameLabels(UIBase* labelLayer) override;
    bool hasKeyFrames() override;
    KeyFrame* findKeyFrameAt(int64_t timeUs) override;

    // Pause after tracking ended: the views go back to their key frames, and the player steps on
    // by one microsecond so the paused frame is detected afresh.
    void onTrackLost();
    // The present zoom as a zoom-only make-point key frame inside the AI-tracking range here.
    void saveTrackZoom();
    // A screen point on mView's sphere as panorama (u, v), v from the top; (0, 0) when the ray
    // misses the sphere.
    std::pair<float, float> processDetectorCoord(float x, float y) const;

    // The selection rectangle (screen pixels, relative to a flat view's own rectangle of size
    // width x height) as a panorama box.
    static gf::Detection::ObjectInfo flatSelection(const UIRect& rect, float width, float height);
    // The box of four corner (u, v) pairs on the sphere, exchanged across the seam when they
    // span more than half the panorama.
    static gf::Detection::ObjectInfo sphereSelection(const std::array<std::pair<float, float>, 4>& corners);

    TrackLayout mTrackLayout;
    float mBottomLimit = 0;
    SelectBox* mSelectBox = nullptr;
    bool mWasPlaying = false;
    // The last pointer position (onMove hands deltas only).
    float mPointerX = 0, mPointerY = 0;
};

}  // namespace Editor
