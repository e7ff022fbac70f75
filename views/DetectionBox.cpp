/*
 * Places the mark of a person over a view and picks how it looks. placeDetectionBox turns a
 * panorama box into a view rectangle, by projecting its corners from a sphere unless the view is
 * flat. On each draw DetectionBox asks it for the rectangle, then shows the marker when paused or
 * the frame when playing. A click on the marker sends the box on as a user event.
 */
#include "views/DetectionBox.h"

#include <algorithm>
#include <cmath>

#include "assets/ResourceRegistry.h"
#include "base/UserEvent.h"
#include "editor/EditorStateBase.h"
#include "timeline/KeyFrameType.h"
#include "ui/ImageLabel.h"
#include "views/Detection.h"

namespace Editor {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;

struct Projected {
    float x, y, w;
};

// Maps u, v to a sphere of radius 400 and on to view fractions. v = 0 is the bottom pole and v = 1
// the top; u = 0 looks along -z and u = 0.25 along +x. Callers must check w first: x and y mean
// nothing unless it is positive.
Projected project(const Matrix4& mvp, float u, float v) {
    const float phi = v * kPi - kHalfPi;
    const float theta = u * kTwoPi;
    const float p[4] = {std::sin(theta) * std::cos(phi) * 400.0f, std::sin(phi) * 400.0f,
                        -std::cos(theta) * std::cos(phi) * 400.0f, 1.0f};
    float clip[4];
    for (int r = 0; r < 4; ++r) clip[r] = mvp.at(r, 0) * p[0] + mvp.at(r, 1) * p[1] + mvp.at(r, 2) * p[2] + mvp.at(r, 3) * p[3];
    return {(clip[0] / clip[3] + 1.0f) / 2.0f, (clip[1] / clip[3] + 1.0f) / 2.0f, clip[3]};
}

unsigned imageId(const char* name) {
    const auto it = gTextureNames.find(name);
    return it == gTextureNames.end() ? 0u : unsigned(it->second);
}

}  // namespace

std::optional<UIRect> placeDetectionBox(const gf::Detection::ObjectInfo& box, bool flat, const Matrix4& mvp,
                                        bool mirrored) {
    // Brings a negative x, as tracked boxes across the seam have, back into range: -0.09 becomes
    // 0.91. The right edge may then pass 1, which the sphere's sines and cosines take in their
    // stride.
    const float b = std::fmod(box.x + 1.0f, 1.0f);
    // Box y grows downward, view y upward: y = 0.2 and h = 0.3 give top 0.8 and bottom 0.5.
    const float top = 1.0f - box.y, bottom = 1.0f - (box.y + box.h);
    if (flat) return UIRect(b, b + box.w, bottom, top);
    const Projected topLeft = project(mvp, b, top);
    const Projected bottomRight = project(mvp, b + box.w, bottom);
    const Projected bottomLeft = project(mvp, b, bottom);
    const Projected topRight = project(mvp, b + box.w, top);
    if (topLeft.w <= 0 || bottomRight.w <= 0 || bottomLeft.w <= 0 || topRight.w <= 0) return std::nullopt;
    // Written as a negated comparison so that a NaN is rejected too.
    if (!(topRight.x > topLeft.x)) return std::nullopt;
    float x0 = std::min({topLeft.x, bottomRight.x, bottomLeft.x, topRight.x});
    float x1 = std::max({topLeft.x, bottomRight.x, bottomLeft.x, topRight.x});
    const float y0 = std::min(topLeft.y, bottomRight.y), y1 = std::max(topLeft.y, bottomRight.y);
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    if (cx < 0 || cx > 1 || cy < 0 || cy > 1) return std::nullopt;
    if (mirrored) {
        // Held in a local because x1 is overwritten before x0 is set. The span 0.2 to 0.3 becomes
        // 0.7 to 0.8.
        const float left = 1 - x1;
        x1 = 1 - x0;
        x0 = left;
    }
    return UIRect(x0, x1, y0, y1);
}

DetectionBox::DetectionBox(UIBase* parent) : UIBase(parent) {
    mFrameLabel = new ImageLabel(this, UIRect(0, 1, 0, 1), 0, 0, imageId("aitrack_tracking_9"), 0);
    mMarkerLabel = new ImageLabel(this, UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0, imageId("makepoint_detection_button"), 0);
    mMarkerLabel->setClickCallback([this](UIBase*) {
        if (!mBox) return;
        // The event points at the box as it was clicked, which the pano view's next hand-over
        // does not touch; the receiver copies it.
        mSelectedBox = *mBox;
        pushUserEvent(ON_TRACK_TARGET_SELECTED, gEditorState ? int(gEditorState->mType) : 0, &mSelectedBox);
    });
}

DetectionBox::~DetectionBox() {
    delete mMarkerLabel;
    delete mFrameLabel;
}

// Clears mVisible and sets it again only if the box was placed. After a hidden frame it returns
// early until mVisible is set from elsewhere.
void DetectionBox::drawSelf(UIPrograme&) {
    if (!mBox || !mVisible || (mParent && !mParent->mVisible)) return;
    mVisible = false;
    const bool playing = mPlaying;
    bool placed = false;
    if (mIsTarget || !playing) {
        if (const std::optional<UIRect> rect = placeDetectionBox(*mBox, mFlat, mMvp, mMirrored)) {
            setRectScaled(*rect, UIRect(0, 0, 0, 0));
            mVisible = placed = true;
        }
    }
    mMarkerLabel->mVisible = placed && !playing;
    mFrameLabel->mVisible = placed && playing;
    // One failed step is enough for red, and the next good one brings green back.
    const bool following = gDetection && gDetection->mLostCount == 0;
    mFrameLabel->color = following ? std::vector<float>{0, 0.703f, 0, 1} : std::vector<float>{1, 0, 0, 1};
}

}  // namespace Editor
