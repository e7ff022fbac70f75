/*
 * Shows the current pano view's camera as five draggable values, plus a row for the transition
 * curve of the key frame at the play head. The value rows keep no numbers: a drag or right click
 * writes to the camera, and the panel's drawSelf formats whatever the camera holds. The curve is
 * different: TransitionLabel caches it and reloads it only when another key frame comes under the
 * play head. updateVisibility decides whether the panel shows and ends any drag when it hides.
 */
#include "states/MakePointInfoPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "assets/EmbeddedStateLayouts.h"
#include "base/DeviceInfo.h"
#include "base/FrameRequest.h"
#include "base/PreferencesUtil.h"
#include "player/PlayerPanel.h"
#include "render/PanoCamera.h"
#include "states/EditorStateEditBase.h"
#include "timeline/KeyFrameManager.h"
#include "ui/LayoutManager.h"
#include "views/ExportView.h"
#include "views/PanoView.h"

namespace Editor {

namespace {

const std::vector<float> kWhite = {1, 1, 1, 1};
const std::vector<float> kHover = {1, 0.797f, 0, 1};

// The make-point key frame at the play head for `window` (-1: any), the key frame being added
// skipped.
KeyFrame* makePointAtPlayHead(int window) {
    return keyFrameOfTypeAt(KEYFRAME_MAKE_POINT, window, currentPlayTime.load());
}

bool pointInside(const UIBase& w, float x, float y) {
    return x >= w.mRect.x0 && x <= w.mRect.x1 && y >= w.mRect.y0 && y <= w.mRect.y1;
}

void hoverColour(UIBase& row, TextLabel& text, float x, float y) {
    // A pressed row stays highlighted even when the pointer has left it, as happens during a long
    // drag.
    const bool over = (row.isVisibleInTree() && pointInside(row, x, y)) || row.mPressed;
    text.color = over ? kHover : kWhite;
}

}  // namespace

// ---- the value rows ----

MakePointInfoPanel::MakePointLabel::MakePointLabel(UIBase* parent, const UIRect& relative, const UIRect& absolute,
                                                   int propertyId, const char* helpTip)
    : UIBase(parent),
      mText(this, UIRect(0, 0, 0.5f, 0.5f), 0, 0, nullptr, 12, kWhite, 10000, 1, 0),
      mPropertyId(propertyId) {
    setRectScaled(relative, absolute);
    mHelpTip = helpTip;
}

MakePointInfoPanel::MakePointLabel::~MakePointLabel() {
    // Still set when the row is destroyed in the middle of a press.
    if (mCursor) SDL_FreeCursor(mCursor);
}

bool MakePointInfoPanel::MakePointLabel::onDown(float x, float y) {
    if (!isVisibleInTree() || !pointInside(*this, x, y)) return false;
    // Kept until onUp, so a second press without a release reuses the cursor instead of leaking
    // one.
    if (!mCursor) mCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEWE);
    if (mCursor) SDL_SetCursor(mCursor);
    mPressed = true;
    return false;
}

// Has no hit test, since a drag may end outside the row. It does no harm on a row that is not
// pressed, which updateVisibility relies on.
bool MakePointInfoPanel::MakePointLabel::onUp() {
    if (mCursor) {
        SDL_FreeCursor(mCursor);  // SDL falls back to the default cursor
        mCursor = nullptr;
    }
    mPressed = false;
    return false;
}

// Five units of pointer travel change the value by one: a dx of -10 takes a yaw of 180 to 182. The
// clamp stops the value at the end of its range.
bool MakePointInfoPanel::MakePointLabel::onMove(float dx, float) {
    PanoCamera* camera = activeCamera();
    if (!camera || !mPressed) return false;
    // Dragging right raises the value: dx is the previous x less the current one.
    const float v = clampProperty(mPropertyId, camera->getProperty(mPropertyId) - dx / 5);
    camera->setProperty(mPropertyId, v);
    requestRedraw();
    return false;
}

bool MakePointInfoPanel::MakePointLabel::onHover(float x, float y) {
    hoverColour(*this, mText, x, y);
    return false;
}

bool MakePointInfoPanel::MakePointLabel::onRightClick(float, float) {
    PanoCamera* camera = activeCamera();
    if (!camera) return true;
    camera->setProperty(mPropertyId, resetValue(mPropertyId, *camera));
    requestRedraw();
    return true;
}

// ---- the transition row ----

MakePointInfoPanel::TransitionLabel::TransitionLabel(UIBase* parent, const UIRect& relative, const UIRect& absolute)
    : UIBase(parent), mText(this, UIRect(0, 0, 0.5f, 0.5f), 0, 0, " ", 12, kWhite, 10000, 1, 0) {
    setRectScaled(relative, absolute);
    mHelpTip = "与上一个关键帧的过渡效果\n左键单击调整";
}

MakePointInfoPanel::TransitionLabel::~TransitionLabel() = default;

void MakePointInfoPanel::TransitionLabel::drawSelf(UIPrograme&) {
    KeyFrame* found = makePointAtPlayHead(activeWindow());
    // While the same key frame stays under the play head the cached curve is kept, so a curve
    // picked by clicking is not overwritten on the next draw.
    if (found == mKeyFrame) return;
    mKeyFrame = found;
    // The clamp keeps the value within the four texts; without a key frame the row shows curve 3.
    mCurve = found ? std::clamp(found->trans, 0, 3) : 3;
    updateText();
}

bool MakePointInfoPanel::TransitionLabel::onClick(float) {
    // Steps through 0, 1, 2, 3 and back to 0: after 3 this passes 4, which setCurve wraps.
    setCurve(mCurve + 1);
    return true;
}

bool MakePointInfoPanel::TransitionLabel::onHover(float x, float y) {
    hoverColour(*this, mText, x, y);
    return false;
}

void MakePointInfoPanel::TransitionLabel::setCurve(int curve) {
    // Without a key frame at the play head there is no transition to set, so the call does
    // nothing. Otherwise mCurve and its text change; the key frame's own trans is left as it is
    // here.
    if (!makePointAtPlayHead(activeWindow())) return;
    mCurve = curve > 3 || curve < 0 ? 0 : curve;
    updateText();
    requestRedraw();
}

void MakePointInfoPanel::TransitionLabel::updateText() {
    mText.setLiteralText(curveText(mCurve));
}

// ---- the panel ----

MakePointInfoPanel::PanelLayout::PanelLayout() {
    bind({{"fixedButton", boundMember(fixedButton)},
          {"resetButton", boundMember(resetButton)},
          {"valueRoot", boundMember(valueRoot)}});
}

MakePointInfoPanel::MakePointInfoPanel(UIBase* parent) : UIBase(parent) {
    LayoutManager::createLayout(this, mLayout, embeddedLayoutMakePointPanel());
    UIBase* root = mLayout.valueRoot ? mLayout.valueRoot : this;
    const float width = root->mRect.x1 - root->mRect.x0;
    // A third of the root's width in unscaled units, because setRectScaled applies the scale
    // again: a root 900 wide at a UI_SCALE of 2 gives 150. A root without width keeps the member's
    // initial value.
    if (width > 0) mColumnWidth = width / UI_SCALE / 3;
    const float w = mColumnWidth;
    struct Row {
        int property;
        UIRect relative, absolute;
        const char* tip;
    };
    // A grid of three columns and two rows: yaw, pitch and roll hang on the edge at relative y 1,
    // field of view and distance on the edge at 0, and the sixth cell is left to the transition
    // row. drawSelf fills mValues by this order, so the two must change together.
    const Row rows[5] = {
        {PANO_CAMERA_YAW, UIRect(0, 0, 1, 1), UIRect(0, w, -25, 0), "左键拖拽调整水平旋转\n单击右键恢复"},
        {PANO_CAMERA_PITCH, UIRect(0.5f, 0.5f, 1, 1), UIRect(-w / 2, w / 2, -25, 0), "左键拖拽调整俯仰旋转\n单击右键恢复"},
        {PANO_CAMERA_ROLL, UIRect(1, 1, 1, 1), UIRect(-w, 0, -25, 0), "左键拖拽调整滚动旋转\n单击右键恢复"},
        {PANO_CAMERA_FOV, UIRect(0, 0, 0, 0), UIRect(0, w, 0, 25), "左键拖拽调整视场角\n单击右键恢复"},
        {PANO_CAMERA_DISTANCE, UIRect(0.5f, 0.5f, 0, 0), UIRect(-w / 2, w / 2, 0, 25), "左键拖拽调整畸变\n单击右键恢复"},
    };
    for (int i = 0; i < 5; ++i)
        mValues[i] = new MakePointLabel(root, rows[i].relative, rows[i].absolute, rows[i].property, rows[i].tip);
    mTransition = new TransitionLabel(root, UIRect(1, 1, 0, 0), UIRect(-w, 0, 0, 25));
    if (mLayout.fixedButton) mLayout.fixedButton->mOnClick = [this] { togglePin(); };
    if (mLayout.resetButton) mLayout.resetButton->mOnClick = [this] { resetView(); };
    // Restores the pin that togglePin stored; it writes "1" or "0" as text, read here as a number.
    if (mLayout.fixedButton && gAppPreferences.getInt("makepoint_panel_fixed", 0) == 1)
        mLayout.fixedButton->setCheck(true, false);
    updateLayout();
}

// The panel made these rows with new and deletes them itself, while the root widget they hang
// under still exists.
MakePointInfoPanel::~MakePointInfoPanel() {
    delete mTransition;
    for (MakePointLabel*& row : mValues) {
        delete row;
        row = nullptr;
    }
}

// Points into the current view, so callers fetch it anew each time instead of keeping it across a
// change of view.
PanoCamera* MakePointInfoPanel::activeCamera() {
    PanoView* view = gExportView ? gExportView->currentPanoView() : nullptr;
    return view ? &view->mCamera : nullptr;
}

int MakePointInfoPanel::activeWindow() {
    PanoView* view = gExportView ? gExportView->currentPanoView() : nullptr;
    return view ? view->mWindow : 0;
}

std::string MakePointInfoPanel::formatAngleText(const char* prefix, long a) {
    const long q = a / 360;
    // The division truncates toward zero and the sign is printed by the format, so both parts are
    // shown without it: -450 gives q -1 and r 90, shown as -90°x1, and 725 gives 5°x2. Exactly 360
    // reads 0°x1.
    const long r = std::labs(a - 360 * q);
    char text[64];
    if (std::labs(a) < 360) {
        std::snprintf(text, sizeof text, a < 0 ? "%s -%ld°" : "%s %ld°", prefix, r);
    } else {
        std::snprintf(text, sizeof text, a < 0 ? "%s -%ld°x%ld" : "%s %ld°x%ld", prefix, r, std::labs(q));
    }
    return text;
}

float MakePointInfoPanel::clampProperty(int id, float v) {
    switch (id) {
        case PANO_CAMERA_YAW:
        case PANO_CAMERA_PITCH:
        case PANO_CAMERA_ROLL:
            // Nine full turns either way.
            return std::clamp(v, -3240.0f, 3240.0f);
        case PANO_CAMERA_FOV:
            return std::clamp(v, 5.0f, 165.0f);
        case PANO_CAMERA_DISTANCE:
            return std::clamp(v, 0.0f, 400.0f);
        default:
            return v;
    }
}

float MakePointInfoPanel::resetValue(int id, const PanoCamera& camera) {
    switch (id) {
        case PANO_CAMERA_YAW:
            return 180;
        case PANO_CAMERA_FOV:
            // Field of view and distance both come from zoom 100, the zoom that resetView sets, so
            // resetting the two rows one by one leads to the same pair.
            return camera.zoomToFovDistance(100).first;
        case PANO_CAMERA_DISTANCE:
            return camera.zoomToFovDistance(100).second;
        default:
            return 0;
    }
}

const char* MakePointInfoPanel::curveText(int curve) {
    static const char* const texts[] = {"线性", "渐入", "渐出", "渐入渐出"};
    return texts[std::clamp(curve, 0, 3)];
}

void MakePointInfoPanel::drawSelf(UIPrograme&) {
    PanoCamera* camera = activeCamera();
    // Without a view the rows keep their last text.
    if (!camera) return;
    // Rounded for display only; the camera keeps its fraction, so 179.6 reads 180.
    const long yaw = std::lround(camera->mYaw), pitch = std::lround(camera->mPitch),
               roll = std::lround(camera->mRoll), fov = std::lround(camera->mFov),
               distance = std::lround(camera->mDistance);
    // The private-use glyphs U+E007 .. U+E00B mark the five values.
    if (mValues[0]) mValues[0]->mText.setLiteralText(formatAngleText("\xEE\x80\x87", yaw).c_str());
    if (mValues[1]) mValues[1]->mText.setLiteralText(formatAngleText("\xEE\x80\x88", pitch).c_str());
    if (mValues[2]) mValues[2]->mText.setLiteralText(formatAngleText("\xEE\x80\x89", roll).c_str());
    char text[48];
    std::snprintf(text, sizeof text, "\xEE\x80\x8A %ld°", fov);
    if (mValues[3]) mValues[3]->mText.setLiteralText(text);
    std::snprintf(text, sizeof text, "\xEE\x80\x8B %ld", distance);
    if (mValues[4]) mValues[4]->mText.setLiteralText(text);
}

void MakePointInfoPanel::updateVisibility() {
    bool visible = false;
    // Playback hides the panel even when it is pinned. Otherwise the pin or a make-point key frame
    // of window 0 at the play head shows it.
    if (!(gPlayerPanel && gPlayerPanel->isPlaying())) {
        visible = (mLayout.fixedButton && mLayout.fixedButton->isCheckedInTree()) || makePointAtPlayHead(0) != nullptr;
    }
    // Releases the rows just before hiding. A row left pressed would go on changing the camera on
    // each move and keep the resize cursor.
    if (!visible && isVisibleInTree()) {
        for (MakePointLabel* row : mValues) {
            if (row) row->onUp();
        }
    }
    setVisible(visible);
}

void MakePointInfoPanel::togglePin() {
    ImageLabel* pin = mLayout.fixedButton;
    if (!pin) return;
    const bool checked = !pin->isCheckedInTree();
    pin->setCheck(checked, false);
    gAppPreferences.setString("makepoint_panel_fixed", checked ? "1" : "0");
    requestRedraw();
}

void MakePointInfoPanel::resetView() {
    PanoCamera* camera = activeCamera();
    if (camera) {
        // Each value is set together with its target so that the two agree after the reset, and
        // the fling is cleared so that no leftover motion turns the view away again.
        camera->mYaw = camera->mTargetYaw = 180;
        camera->mPitch = camera->mTargetPitch = 0;
        camera->mRoll = camera->mTargetRoll = 0;
        camera->mFlingX = camera->mFlingY = 0;
        camera->mZoom = 100;
        // Needs the new mZoom in place. The target is copied afterwards, so it takes whatever
        // value mZoom holds by then.
        camera->applyZoom();
        camera->mTargetZoom = camera->mZoom;
    }
    // Has an effect only with a key frame at the play head; the camera is reset either way.
    if (mTransition) mTransition->setCurve(3);
    requestRedraw();
}

}  // namespace Editor
