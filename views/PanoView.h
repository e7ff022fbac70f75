#pragma once
// One split-screen window of the export view: a widget with its own camera that shows the
// stitched equirectangular frame from inside the panorama sphere or flat, with the stabilisation
// rotations, the colour correction and filter table of the key frames and the make-point
// trajectory line. It turns pointer input into camera moves and follows the view key frames
// while the playback time moves. `renderFrame` also serves the timeline's thumbnails and the
// calibration mode, which pass their own camera and source.
//
// UI thread only. The key-frame list and `currentPlayTime` are read without locks.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gl/FboBuffer.h"
#include "render/PanoCamera.h"
#include "timeline/KeyFrame.h"
#include "timeline/KeyFrameManager.h"
#include "ui/UIBase.h"
#include "views/PanoViewHost.h"

namespace Editor {

class ColorLabel;
class DetectionBox;
class ImageLabel;
class TextLabel;

class PanoView : public UIBase {
public:
    // window: 0 to 3, the `wid` of the key frames this view follows. host may be null.
    PanoView(UIBase* parent, int window, PanoViewHost* host = nullptr);
    ~PanoView() override;

    void drawSelf(UIPrograme& ctx) override;
    bool onDown(float x, float y) override;
    bool onUp() override;
    bool onMove(float dx, float dy) override;
    bool onFling(float vx, float vy) override;
    bool onClick(float clickCount) override;
    bool onScale(float scale, float rotation) override;
    bool onCancel() override;
    bool onWheel(float delta) override;
    bool onRightClick(float x, float y) override;

    // Follows the view key frames when followTargets, updates the camera and draws the sphere or
    // flat pass into the bound target, through the colour pass when a filter or colour key frame
    // applies. source null: the export view's stitched frame.
    void renderFrame(bool followTargets, int64_t timeUs, PanoCamera* camera, const FboBuffer* source,
                     UIPrograme& ctx);
    void drawSphere(int window, bool flat, int64_t timeUs, PanoCamera* camera, const FboBuffer* source,
                    UIPrograme& ctx);
    // Jumps the camera to the view key frames at a time; without view key frames of this window
    // the camera is reset to its initial view.
    void applyViewKeyFrames(int64_t timeUs);
    // The AI-track or stabilised view at a time, or null when none steers the view.
    KeyFrameBase* findViewKeyFrame(int64_t timeUs);
    void setSelected(bool selected);

    // "auto_rotate" as the option gives it: the text with ".0" appended, read as a float. A text
    // that does not begin with a number reads 0 and is logged.
    static float parseAutoRotate(const std::string& text);

    int mWindow = 0;
    int64_t mLastDrawnTime = -1;
    bool mSelected = false;
    KeyFrameBase mDefaultView;
    bool mInAiTrackRange = false;
    UIBase* mOverlay = nullptr;  // owned with its children: the window badge and frame
    ImageLabel* mBadge = nullptr;
    TextLabel* mNumber = nullptr;
    UIBase* mFrame = nullptr;
    ColorLabel* mFrameLines[4] = {nullptr, nullptr, nullptr, nullptr};  // left, right, top, bottom
    PanoCamera mCamera{0.25f};
    bool mFlat = false;
    float mAutoRotateSpeed = 0;
    int64_t mLastInteraction = 0;  // steady clock, nanoseconds
    std::unique_ptr<FboBuffer> mColorFbo;
    PanoViewHost* mHost = nullptr;
    // The AI-tracking mode's marks, reused in order; owned here (children are not deleted).
    std::vector<std::unique_ptr<DetectionBox>> mDetectionBoxes;

protected:
    // The keyboard state the wheel's key rules read; SDL's own by default.
    virtual const Uint8* keyboardState();

private:
    bool makePointCovers(int64_t timeUs) const;
    // Hands the tracking client's detections, or its target, to the marks for this frame.
    void feedDetectionBoxes(int mode, int64_t timeUs);
};

// The camera's target (rx, ry, rz in params 0..2) from a view record; a NaN in rx, ry, rz or
// scale is refused with a red log line. immediate: the camera jumps there too.
void applyTargetKeyFrame(const KeyFrameBase* view, bool immediate, PanoCamera* camera);
// The camera's zoom from a `getViewAt` result (scale, fov, distance in params 3..5): scale -1
// sets fov and distance; a scale of 0 or more is a zoom, eased unless immediate; others nothing.
void applyZoomKeyFrame(const KeyFrameBase* zoom, bool immediate, PanoCamera* camera);

}  // namespace Editor
