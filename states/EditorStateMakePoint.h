#pragma once
// The make-point state (mode 1), the view-angle editor: the user turns and zooms the pano view
// while paused and stores the view as a point key frame (yaw, pitch, roll, zoom or field of view
// and distance) at the current time; playback then eases the view between these key frames. A
// save button rewrites the key frame at the current time with the present view; on the desktop
// the make-point information panel shows and edits the camera; the phone and camera-screen forms
// offer the horizontal-rotation wheel; inside AI-tracking ranges it stores zoom-only key frames.
// For a photo this mode is the photo-to-video editor.
//
// Threads: UI thread only.
#include <memory>

#include "states/EditorStateEditBase.h"

namespace Editor {

class ImageLabel;
class MakePointInfoPanel;
class RotationZPanel;

class EditorStateMakePoint : public EditorStateEditBase {
public:
    explicit EditorStateMakePoint(UIBase* parent);
    ~EditorStateMakePoint() override;

    void drawSelf(UIPrograme& ctx) override;
    // Fills the new key frame from the current view, or drops it (toast "TrackTip") when another
    // key frame of its window lies within three frame durations.
    void onKeyFrameStart(KeyFrameBase* keyFrame) override;
    void deleteKeyFrame() override;
    // Leaves the mode without asking: a photo goes back to the photo viewer, a flat file on the
    // camera screen to the cut mode, anything else leaves the player.
    void onBackButton(bool ask) override;
    // After the make-point key frames were cleared: the AI-tracking ranges go as well.
    void resetControls() override;
    void showKeyFrameLabels(UIBase* labelLayer) override;
    bool hasKeyFrames() override;
    // Always false: leaving this state never asks.
    bool hasUnsavedEdits() override;
    // The make-point key frame of the current window at the time, else an AI-tracking range.
    KeyFrame* findKeyFrameAt(int64_t timeUs) override;

    // Whether the present view differs from the make-point key frame at the play head (or, inside
    // an AI-tracking range, its zoom from the range's view): the save button shows then.
    bool viewDiffersFromKeyFrame();
    // The save button: the present view into the key frame at the play head (a zoom-only one
    // inside an AI-tracking range), then the key-frame file is written.
    void saveCurrentView();
    void toggleRotationPanel();

    // The title tag of a source: "JpgToVideoInfo" for a photo, "exportOption" for a single video
    // not twice as high as wide, else "EditorInfo".
    static const char* titleFor(const StitchVideo::StitchInfo& media);
    // The view comparison of viewDiffersFromKeyFrame for one key frame (rx, ry, rz, scale, fov,
    // distance in params 0..5) and the camera's yaw, pitch, roll, zoom, fov and distance; the
    // transition is compared when `transition` is 0..3.
    static bool viewDiffers(const KeyFrameBase& k, float yaw, float pitch, float roll, float zoom, float fov,
                            float distance, int transition);

    UIBase* mSaveButton = nullptr;  // the desktop's "saveMakePointButton", else mOwnSaveButton
    std::unique_ptr<ImageLabel> mOwnSaveButton;
    std::unique_ptr<ImageLabel> mRotationButton;
    std::unique_ptr<RotationZPanel> mRotationPanel;
    std::unique_ptr<MakePointInfoPanel> mInfoPanel;
    bool mRotationEnabled = false;
};

}  // namespace Editor
