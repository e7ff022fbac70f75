#pragma once
// The mark of one detected or tracked person over a pano view in the AI-tracking mode. While
// paused every detection shows a tappable marker at its centre (a tap makes it the target);
// while tracking only the target is shown, as a frame that is green while the tracker follows
// and red while its steps fail. The pano view hands each box a copy of its detection every frame.
// UI thread only.
#include <optional>

#include "render/Matrix4.h"
#include "tracker/ObjectInfo.h"
#include "ui/UIBase.h"
#include "ui/UIRect.h"

namespace Editor {

class ImageLabel;

// Where a panorama box lies in a view, in fractions of the view from its bottom left, or none
// when it is not to be shown: on the flat 2:1 panorama straight from its u, v; on the sphere
// through `mvp` (projection x view x rotation), hidden when a corner lies behind the camera,
// when the corners come out turned over, or when the centre falls outside the view.
std::optional<UIRect> placeDetectionBox(const gf::Detection::ObjectInfo& box, bool flat, const Matrix4& mvp,
                                        bool mirrored);

class DetectionBox : public UIBase {
public:
    explicit DetectionBox(UIBase* parent);
    ~DetectionBox() override;

    void drawSelf(UIPrograme& ctx) override;

    bool mFlat = false;
    std::optional<gf::Detection::ObjectInfo> mBox;
    bool mIsTarget = false;
    ImageLabel* mFrameLabel = nullptr;
    ImageLabel* mMarkerLabel = nullptr;
    // Set by the pano view each frame: its camera's projection x view x rotation and mirror.
    Matrix4 mMvp;
    bool mMirrored = false;
    bool mPlaying = false;
    // The box as its marker was last clicked: what ON_TRACK_TARGET_SELECTED points at.
    gf::Detection::ObjectInfo mSelectedBox;
};

}  // namespace Editor
