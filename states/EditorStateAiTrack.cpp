/*
 * Lets the user frame a target on the view and has the detection client follow it while the media
 * plays. A double press or double click places the selection box, and moves reshape it through
 * dragTo. onKeyFrameStart then converts it to picture fractions, selects it in the client and
 * starts playback. Play state drives the rest: once playback stops, drawSelf drops the target,
 * closes the track key frame and calls onTrackLost. The client's listener leads to the same
 * onTrackLost, so both ways of ending share one path.
 */
#include "states/EditorStateAiTrack.h"

#include <algorithm>
#include <cmath>

#include "assets/EmbeddedStateLayouts.h"
#include "assets/ResourceRegistry.h"
#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "base/FrameRequest.h"
#include "base/HostCode.h"
#include "base/Log.h"
#include "base/UserEvent.h"
#include "panels/PanelsHost.h"
#include "player/PlayerPanel.h"
#include "render/PanoCamera.h"
#include "seekbar/SeekBar.h"
#include "states/SeekScale.h"
#include "timeline/KeptRanges.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/HorizontalLayout.h"
#include "ui/LayoutManager.h"
#include "ui/PlayState.h"
#include "ui/TextLabel.h"
#include "ui/UIRoot.h"
#include "views/Detection.h"
#include "views/ExportView.h"
#include "views/PanoView.h"

namespace Editor {

using gf::Detection::ObjectInfo;

namespace {

constexpr float kPi = 3.1415927f;
// The view parameters of make-point key frames.
constexpr int PARAM_RX = 0, PARAM_RY = 1, PARAM_RZ = 2, PARAM_SCALE = 3, PARAM_FOV = 4, PARAM_DISTANCE = 5;

// An unregistered name gives texture id 0 rather than an error.
unsigned imageId(const char* name) {
    const auto it = gTextureNames.find(name);
    return it == gTextureNames.end() ? 0u : unsigned(it->second);
}

bool playing() {
    return gPlayerPanel && gPlayerPanel->isPlaying();
}

// The client, when tracking can run at all.
gf::Detection::Detection* usableClient() {
    return gDetection && gDetection->available() ? gDetection : nullptr;
}

void toast(const char* text) {
    const PanelsHost& host = panelsHost();
    if (host.showToast) host.showToast(text);
}

bool inside(const UIRect& r, float x, float y) {
    return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
}

int viewWindow(const PanoView* view) {
    return view ? view->mWindow : EditorStateEditBase::currentWindowId();
}

}  // namespace

// The rest of the state tests each of these members for null before use, so a layout may lack some
// of them.
EditorStateAiTrack::TrackLayout::TrackLayout() {
    bind({{"canNotTrackTipBack", boundMember(canNotTrackTipBack)},
          {"saveMakePointImageButton", boundMember(saveMakePointImageButton)},
          {"selectTargetTipLabel", boundMember(selectTargetTipLabel)},
          {"startTrackButton", boundMember(startTrackButton)},
          {"stopTrackButton", boundMember(stopTrackButton)}});
}

// ---- the selection rectangle ----

EditorStateAiTrack::SelectBox::SelectBox(UIBase* parent)
    : ImageLabel(parent, UIRect(0, 0, 0, 0), 0, 0, imageId("aitrack_select_9"), 0) {
    mHandleTolerance = (onCameraScreenForm() ? 20.0f : 10.0f) * UI_SCALE;
    // Half the side of a box placed by a double click; twice this is also the least side that
    // dragging an edge or corner leaves.
    mBoxHalfSize = 32.0f * UI_SCALE;
    setRect(UIRect(0, 0, 0, 0), UIRect(0, 0, 0, 0));
    mVisible = false;
}

EditorStateAiTrack::SelectBox::~SelectBox() {
    if (mCursor) SDL_FreeCursor(mCursor);
}

void EditorStateAiTrack::SelectBox::setCursor(int id) {
    if (!onDesktopForm() || id == mCursorId || !SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_Cursor* cursor = SDL_CreateSystemCursor(SDL_SystemCursor(id));
    if (!cursor) return;
    // The new cursor is made active before the old one is freed, so the cursor in use is not the
    // one released. If creation fails, the old cursor and its id both stay.
    SDL_SetCursor(cursor);
    if (mCursor) SDL_FreeCursor(mCursor);
    mCursor = cursor;
    mCursorId = id;
}

void EditorStateAiTrack::SelectBox::setVisible(bool visible) {
    ImageLabel::setVisible(visible);
    setCursor(visible ? 9 : 0);
}

bool EditorStateAiTrack::SelectBox::onHover(float x, float y) {
    const bool held = SDL_WasInit(SDL_INIT_VIDEO) && (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
    // hitTest clears the drag mode and start, so calling it while the left button is held would
    // break off a running drag.
    if (!held && !hitTest(x, y)) setCursor(0);
    return false;
}

// Widget offsets count from the parent's corner, so the screen position is made relative first.
// UIRect takes both x values before both y values.
void EditorStateAiTrack::SelectBox::setScreenRect(const UIRect& r) {
    const UIRect origin = mParent ? mParent->mRect : UIRect();
    setRect(UIRect(0, 0, 0, 0), UIRect(r.x0 - origin.x0, r.x1 - origin.x0, r.y0 - origin.y0, r.y1 - origin.y0));
}

// Besides answering, this starts a drag: it stores what was grabbed and forgets the previous
// drag's start. Modes 1 to 4 are corners, 5 to 8 edges and 9 the inside.
bool EditorStateAiTrack::SelectBox::hitTest(float x, float y) {
    mDragMode = 0;
    mDragStart.reset();
    setCursor(0);
    if (!isVisibleInTree()) return false;
    const float t = mHandleTolerance;
    const UIRect& r = mRect;
    auto near = [t](float a, float b) { return std::fabs(a - b) < t; };
    int mode = 0;
    // Corners go before edges because a point near a corner can match both. With tolerance 10 and
    // a box from 100 to 200 on both axes, (104, 195) gives corner 1, (104, 150) edge 5 and (150,
    // 150) the inside.
    if (near(x, r.x0) && near(y, r.y1)) mode = 1;
    else if (near(x, r.x1) && near(y, r.y0)) mode = 2;
    else if (near(x, r.x0) && near(y, r.y0)) mode = 3;
    else if (near(x, r.x1) && near(y, r.y1)) mode = 4;
    else if (near(x, r.x0) && r.y0 < y && y < r.y1) mode = 5;
    else if (near(x, r.x1) && r.y0 < y && y < r.y1) mode = 6;
    else if (near(y, r.y0) && r.x0 < x && x < r.x1) mode = 7;
    else if (near(y, r.y1) && r.x0 < x && x < r.x1) mode = 8;
    else if (r.x0 <= x && x <= r.x1 && r.y0 <= y && y <= r.y1) mode = 9;
    // Indexed by mode with SDL's system cursors: arrow, the two diagonals, horizontal, vertical
    // and move. Mode 10 is set elsewhere and has no entry.
    static constexpr int kCursors[10] = {0, 5, 5, 6, 6, 7, 7, 8, 8, 9};
    mDragMode = mode;
    setCursor(kCursors[mode]);
    return mode != 0;
}

bool EditorStateAiTrack::SelectBox::dragTo(float pointerX, float pointerY, const UIRect& bounds) {
    if (mDragMode == 0) return false;
    float px = std::clamp(pointerX, bounds.x0, bounds.x1);
    float py = std::clamp(pointerY, bounds.y0, bounds.y1);
    UIRect r = mRect;
    const float m = 2 * mBoxHalfSize;
    const int mode = mDragMode;
    // The dragged edge stops at the least side from the opposite edge. With x1 = 300 and a least
    // side of 64, a pointer at 280 leaves x0 at 236.
    if (mode == 1 || mode == 3 || mode == 5) r.x0 = std::min(r.x1 - m, px);
    if (mode == 1 || mode == 4 || mode == 8) r.y1 = std::max(r.y0 + m, py);
    if (mode == 2 || mode == 4 || mode == 6) r.x1 = std::max(r.x0 + m, px);
    if (mode == 2 || mode == 3 || mode == 7) r.y0 = std::min(r.y1 - m, py);
    if (mode == 9) {
        // The first move stores the edges' distances from the pointer, so the box keeps its size
        // and does not jump. A box from 100 to 200 grabbed at 130 stores -30 and 70; with the left
        // bound at 0, a pointer at 20 is moved to 30 and the box becomes 0 to 100.
        if (!mDragStart) mDragStart = std::array<float, 4>{r.x0 - px, r.x1 - px, r.y0 - py, r.y1 - py};
        const std::array<float, 4>& o = *mDragStart;
        if (px + o[0] < bounds.x0) px = bounds.x0 - o[0];
        if (px + o[1] > bounds.x1) px = bounds.x1 - o[1];
        if (py + o[2] < bounds.y0) py = bounds.y0 - o[2];
        if (py + o[3] > bounds.y1) py = bounds.y1 - o[3];
        r = UIRect(px + o[0], px + o[1], py + o[2], py + o[3]);
    }
    if (mode == 10) {
        // Here the starting edges are kept, and the box spans them and the pointer. From 90 to
        // 110, a pointer at 200 gives 90 to 200 and one at 50 gives 50 to 110, so it can shrink
        // back but not below its starting size.
        if (!mDragStart) mDragStart = std::array<float, 4>{r.x0, r.x1, r.y0, r.y1};
        const std::array<float, 4>& s = *mDragStart;
        r = UIRect(std::clamp(std::min(s[0], px), bounds.x0, bounds.x1), std::clamp(std::max(s[1], px), bounds.x0, bounds.x1),
                   std::clamp(std::min(s[2], py), bounds.y0, bounds.y1), std::clamp(std::max(s[3], py), bounds.y0, bounds.y1));
    }
    setScreenRect(r);
    return true;
}

// ---- the state ----

EditorStateAiTrack::EditorStateAiTrack(UIBase* parent)
    : EditorStateEditBase(parent, KEYFRAME_AI_TRACK, "", EDITOR_MODE_NORMAL) {
    LayoutManager::createLayout(this, mTrackLayout, embeddedLayoutAiTrack());
    mSelectBox = new SelectBox(this);
    mAllowPlayToggle = false;
    // The library is bound on entering the mode, not on the first stitched frame: a paused
    // player stitches none until something moves, and a missing library is said at once.
    usableClient();
    if (gDetection) {
        // The listener captures this state, so the destructor has to clear it before the state
        // goes.
        gDetection->mListener = [this](gf::Detection::Message message, int32_t) {
            if (message == gf::Detection::TRACK_LOST) onTrackLost();
        };
    }
    if (mLayout.titleButton) mLayout.titleButton->setVisible(false);
    if (gPlayerPanel) gPlayerPanel->removePlayPauseImage();
    mSelectBox->mView = gExportView ? gExportView->currentPanoView() : nullptr;
    mSelectBox->setVisible(false);
    // The top of the seek bar becomes the lower limit for the selection box, which onMove and
    // onClick apply.
    if (adoptSeekBar()) mBottomLimit = gSeekBar->mRect.y1;
    if (onCameraScreenForm()) mEditStopImage = 138;  // "makepoint_track_stop"
    TrackLayout& l = mTrackLayout;
    if (l.startTrackButton) {
        l.startTrackButton->setVisible(false);
        l.startTrackButton->mOnClick = [] { pushUserEvent(ON_START_KEY_FRAME, 0, nullptr); };
    }
    if (l.stopTrackButton) {
        l.stopTrackButton->setVisible(false);
        // Pausing is all the button does; the next drawSelf sees playback stopped, then releases
        // the target and closes the key frame.
        l.stopTrackButton->mOnClick = [] { setPlayState(false); };
    }
    mResetTipTag = "clearClipTrackKeyframeInfo";
    if (l.saveMakePointImageButton) {
        l.saveMakePointImageButton->setVisible(false);
        l.saveMakePointImageButton->mOnClick = [this] { saveTrackZoom(); };
    }
    // The rectangle is in scaled pixels while the inset is given in unscaled units, hence the
    // division.
    if (onDesktopForm() && !gPlayerMode && gSeekBar && gSeekBar->mParent == this && gPlayerPanel)
        gPlayerPanel->setViewInsets(gSeekBar->mRect.y1 / UI_SCALE, 0);
    if (gCommandLine.has("track_mode")) {
        if (mLayout.backButton) {
            if (ImageLabel* image = mLayout.backButton->findChild<ImageLabel>()) {
                image->setTexture(163);  // "menu_quit_button"
                image->updateLayout();
            }
        }
        if (mLayout.exportPanoButton) mLayout.exportPanoButton->setVisible(true);
        if (mLayout.saveEditButton) mLayout.saveEditButton->setVisible(false);
        if (mSeekScale) mSeekScale->setVisible(true);
    }
    if (gPlayerPanel) gPlayerPanel->requestSeek(currentPlayTime.load());
}

EditorStateAiTrack::~EditorStateAiTrack() {
    if (gDetection) gDetection->mListener = nullptr;
    delete mSelectBox;
}

// Runs at each draw and derives the widgets from the current play state, target and key frames.
// Labels are first set to a default and then overridden, so the order of the blocks decides which
// one wins.
void EditorStateAiTrack::drawSelf(UIPrograme& ctx) {
    EditorStateEditBase::drawSelf(ctx);
    const bool isPlaying = playing();
    if (mLayout.hideWhenPlayUI) mLayout.hideWhenPlayUI->setVisible(!isPlaying);
    gf::Detection::Detection* client = gDetection;
    TrackLayout& l = mTrackLayout;
    const int64_t now = currentPlayTime.load();

    if (isPlaying) {
        const std::shared_ptr<const KeptRangeVector> ranges = keptRanges.load();
        // Index 0 also stands for a time outside all the ranges.
        int index = 0;
        for (size_t i = 0; i < ranges->size(); ++i) {
            if ((*ranges)[i].first <= now && now <= (*ranges)[i].second) {
                index = int(i);
                break;
            }
        }
        // -1 means this playback has no range yet. With ranges 0 to 5000 and 8000 to 9000, playing
        // from 1000 remembers index 0; reaching 8000 gives index 1, which stops playback and shows
        // the toast.
        if (mSelectBox->mPlayRangeIndex == -1) {
            mSelectBox->mPlayRangeIndex = index;
        } else if (mSelectBox->mPlayRangeIndex != index) {
            setPlayState(false);
            toast("AiTrackingStopTip");
        }
    } else {
        mSelectBox->mPlayRangeIndex = -1;
    }
    // Asked afresh instead of using isPlaying, because the range check above may just have stopped
    // playback.
    if (!playing()) {
        if (client && client->hasTarget()) {
            // The target is dropped before the shared ending runs, so later paused draws do not
            // find it and repeat the ending.
            client->setSelected(nullptr);
            onTrackLost();
        }
        const KeyFrameBase* editing = gKeyFrameManager.mEditingKeyFrame;
        // Only a track key frame is closed here; one of another type that is being edited stays
        // open.
        if (editing && editing->type == KEYFRAME_AI_TRACK) {
            gKeyFrameManager.stopAddKeyFrame();
            pushUserEvent(ON_VIEW_CHANGED, 0, nullptr);
        }
    }
    if (l.selectTargetTipLabel) l.selectTargetTipLabel->setVisible(true);
    if (l.canNotTrackTipBack) l.canNotTrackTipBack->setVisible(false);
    mEditStartImage = 0;

    PanoView* view = gExportView ? gExportView->currentPanoView() : nullptr;
    if (view) {
        const KeyFrame* point = keyFrameOfTypeAt(KEYFRAME_MAKE_POINT, view->mWindow, now);
        // A make-point whose first rotation value is -1 holds just a zoom, as saveTrackZoom writes
        // it, and does not stand in the way. One with a real rotation fixes the view, so the box
        // is hidden and the warning shown.
        if (point && point->params[PARAM_RX] != -1) {
            if (l.canNotTrackTipBack) l.canNotTrackTipBack->setVisible(true);
            if (l.selectTargetTipLabel) l.selectTargetTipLabel->setVisible(false);
            mSelectBox->setVisible(false);
        }
    }
    if (client && client->hasTarget()) {
        if (l.selectTargetTipLabel) l.selectTargetTipLabel->setVisible(false);
        if (mSelectBox->mVisible) mSelectBox->setVisible(false);
    }
    // Read after the blocks above have had their chance to hide the box, so the start button
    // appears only for a box that is still shown.
    const bool boxShown = mSelectBox->isVisibleInTree();
    if (boxShown) {
        if (l.selectTargetTipLabel) l.selectTargetTipLabel->setVisible(false);
        if (onCameraScreenForm()) mEditStartImage = 193;  // "seekbar_aitargetselect_start"
    }
    if (onPhoneForm() || onDesktopForm()) {
        if (l.stopTrackButton) l.stopTrackButton->setVisible(client && client->hasTarget());
        if (l.startTrackButton) l.startTrackButton->setVisible(boxShown);
    }
    if (l.saveMakePointImageButton) {
        l.saveMakePointImageButton->setVisible(false);
        // The previous draw must have been paused too, so the button stays away in the first draw
        // after playback stops.
        if (!playing() && !mWasPlaying && view) {
            const int w = view->mWindow;
            if (keyFrameOfTypeAt(KEYFRAME_AI_TRACK, w, now)) {
                const KeyFrameBase* zoom = gKeyFrameManager.getViewAt(w, now, &view->mCamera);
                // The zoom has to differ by more than 3 from the one the key frames give: against
                // 50, a camera at 54 shows the button and one at 53 does not.
                if (zoom && std::fabs(view->mCamera.mZoom - zoom->params[PARAM_SCALE]) > 3)
                    l.saveMakePointImageButton->setVisible(true);
            }
        }
    }
    mWasPlaying = playing();
}

// A press within half a second and 30 scaled units of the last click starts a new box that the
// same drag stretches. Any other press tries to grab the box already there.
bool EditorStateAiTrack::onDown(float x, float y) {
    mPointerX = x;
    mPointerY = y;
    SelectBox& box = *mSelectBox;
    const int64_t since = steadyNowNs() - box.mLastClickTime;
    const float dx = x - float(box.mLastClickX), dy = y - float(box.mLastClickY);
    const float reach = 30 * UI_SCALE;
    const PanoView* view = box.mView;
    if (since < 500000000LL && int(dx * dx + dy * dy) < reach * reach && view && inside(view->mRect, x, y)) {
        // The box starts at half the usual size, because mode 10 does not let it become smaller
        // than its start.
        const float h = box.mBoxHalfSize / 2;
        box.setScreenRect(UIRect(x - h, x + h, y - h, y + h));
        box.mDragMode = 10;
        box.mDragStart.reset();
        box.setVisible(true);
        return true;
    }
    return box.hitTest(x, y);
}

bool EditorStateAiTrack::onUp() {
    mSelectBox->mDragMode = 0;
    mSelectBox->mDragStart.reset();
    return false;
}

bool EditorStateAiTrack::onCancel() {
    return onUp();
}

bool EditorStateAiTrack::onMove(float dx, float dy) {
    // The deltas run against the pointer's travel, so they are subtracted: dx = -5 moves the
    // stored position 5 to the right.
    mPointerX -= dx;
    mPointerY -= dy;
    const PanoView* view = mSelectBox->mView;
    if (!view) return false;
    UIRect bounds = view->mRect;
    // The top bar and the seek bar cover parts of the view, so the box is kept between them.
    if ((onPhoneForm() || onDesktopForm()) && mLayout.stateBarBack)
        bounds.y1 = std::min(bounds.y1, mLayout.stateBarBack->mRect.y0);
    bounds.y0 = std::max(bounds.y0, mBottomLimit);
    return mSelectBox->dragTo(mPointerX, mPointerY, bounds);
}

bool EditorStateAiTrack::onFling(float, float) {
    return true;
}

bool EditorStateAiTrack::onClick(float clickCount) {
    SelectBox& box = *mSelectBox;
    box.mLastClickTime = steadyNowNs();
    box.mLastClickX = int(mPointerX);
    box.mLastClickY = int(mPointerY);
    if (clickCount != 2) return false;
    // Moved back by one second, the click is too old for onDown's half-second window, so a third
    // quick press does not begin another box.
    box.mLastClickTime -= 1000000000LL;
    const PanoView* view = box.mView;
    if (view && inside(view->mRect, mPointerX, mPointerY)) {
        const float h = box.mBoxHalfSize;
        box.setScreenRect(UIRect(mPointerX - h, mPointerX + h, mPointerY - h, mPointerY + h));
        // Borrows the move mode to push the whole box inside the bounds. With a half size of 32
        // and a click 10 from the left bound, the box from -22 to 42 becomes 0 to 64. The mode is
        // cleared afterwards so that no drag stays active.
        box.mDragMode = 9;
        box.mDragStart.reset();
        UIRect bounds = view->mRect;
        bounds.y0 = std::max(bounds.y0, mBottomLimit);
        box.dragTo(mPointerX, mPointerY, bounds);
        box.mDragMode = 0;
        box.mDragStart.reset();
        box.setVisible(true);
    }
    return false;
}

void EditorStateAiTrack::onSDLMessage(const SDL_Event& e) {
    EditorStateEditBase::onSDLMessage(e);
    switch (e.type) {
        case ON_TRACK_TARGET_SELECTED: {
            gf::Detection::Detection* client = usableClient();
            if (!client) break;
            // The sender's box may change on its next frame: copy it now.
            const auto* chosen = static_cast<const ObjectInfo*>(e.user.data1);
            if (chosen) {
                const ObjectInfo box = *chosen;
                client->setSelected(&box);
            } else {
                client->setSelected(nullptr);
            }
            setPlayState(true);
            gKeyFrameManager.startAddKeyFrame(viewWindow(mSelectBox->mView), currentPlayTime.load(),
                                              KEYFRAME_AI_TRACK);
            requestRedraw();
            break;
        }
        case ON_VIEW_ROTATED:
        case ON_VIEW_ZOOMED:
        case ON_SEEK:
            // Once the view or the time changes, the box no longer frames what the user chose, so
            // it has to be placed again.
            if (mSelectBox->mVisible) mSelectBox->setVisible(false);
            break;
        default:
            break;
    }
}

// The picture has a 2:1 shape centred in the area, and edges beyond it are clamped. In 1000 by 400
// it is 800 wide with a margin of 100, so x from 300 to 500 becomes 0.25 to 0.5. Screen y grows
// upwards and picture y downwards: y from 100 to 200 gives y = 0.5 and h = 0.25.
ObjectInfo EditorStateAiTrack::flatSelection(const UIRect& rect, float width, float height) {
    float mx = 0, my = 0, pw = width, ph = height;
    if (width > 2 * height) {
        pw = 2 * height;
        mx = (width - pw) / 2;
    } else {
        ph = width / 2;
        my = (height - ph) / 2;
    }
    auto edge = [](float value, float origin, float size) { return std::clamp((value - origin) / size, 0.0f, 1.0f); };
    const float x0 = edge(rect.x0, mx, pw), x1 = edge(rect.x1, mx, pw);
    const float y0 = edge(rect.y0, my, ph), y1 = edge(rect.y1, my, ph);
    ObjectInfo box;
    box.x = x0;
    box.y = 1 - y1;
    box.w = x1 - x0;
    box.h = y1 - y0;
    box.label = 0;
    return box;
}

ObjectInfo EditorStateAiTrack::sphereSelection(const std::array<std::pair<float, float>, 4>& corners) {
    float u0 = corners[0].first, u1 = u0, v0 = corners[0].second, v1 = v0;
    for (const auto& [u, v] : corners) {
        u0 = std::min(u0, u);
        u1 = std::max(u1, u);
        v0 = std::min(v0, v);
        v1 = std::max(v1, v);
    }
    // A span over half the turn is taken as a box across the picture's seam. Corners at 0.95 and
    // 0.05 become 0.95 to 1.05, giving x = 0.95 and w = 0.1; x + w may therefore exceed 1.
    if (u1 - u0 > 0.5f) {
        const float left = u1;
        u1 = u0 + 1;
        u0 = left;
    }
    ObjectInfo box;
    box.x = u0;
    box.y = v0;
    box.w = u1 - u0;
    box.h = v1 - v0;
    box.label = 0;
    return box;
}

// Casts a ray from the near to the far plane through the screen point and takes the first hit on
// the sphere as picture fractions. Without a view or a hit the answer is (0, 0), which cannot be
// told from a real corner of the picture.
std::pair<float, float> EditorStateAiTrack::processDetectorCoord(float x, float y) const {
    const PanoView* view = mSelectBox->mView;
    if (!view) return {0, 0};
    const PanoCamera& camera = view->mCamera;
    const Float3 s{(x - view->mRect.x0) / camera.mViewportWidth, (y - view->mRect.y0) / camera.mViewportHeight, 0};
    const Float3 nearPoint = camera.unproject(s);
    const Float3 farPoint = camera.unproject(Float3{s.x, s.y, 1});
    Float3 direction{farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    direction.normalize();
    const float ray[6] = {nearPoint.x, nearPoint.y, nearPoint.z, direction.x, direction.y, direction.z};
    const std::vector<Float3> hits = raySphereIntersections(ray);
    if (hits.empty()) {
        logError("processDetectorCoord raySphereIntersection return 0 points");
        return {0, 0};
    }
    Float3 p = hits.front();
    p.normalize();
    // The angle gives -0.5 to 0.5; adding 1.25 keeps it positive for fmod and sets the picture's
    // zero. Direction +x gives 0.25 and +z gives 0.5.
    const float u = std::fmod(std::atan2(p.z, p.x) / kPi * 0.5f + 1.25f, 1.0f);
    // Rounding can push y slightly past 1, where acos gives NaN, hence the clamp. Straight up is 0
    // and the horizon 0.5.
    const float v = std::acos(std::clamp(p.y, -1.0f, 1.0f)) / kPi;
    return {u, v};
}

void EditorStateAiTrack::onKeyFrameStart(KeyFrameBase*) {
    gf::Detection::Detection* client = usableClient();
    if (!client) return;
    const UIRect r = mSelectBox->mRect;
    const PanoView* view = mSelectBox->mView;
    ObjectInfo box;
    // A flat view needs only a linear mapping over this state's own area. Otherwise each of the
    // four corners is projected on its own, as a screen rectangle does not stay one on the sphere.
    if (view && view->mFlat) {
        box = flatSelection(UIRect(r.x0 - mRect.x0, r.x1 - mRect.x0, r.y0 - mRect.y0, r.y1 - mRect.y0),
                            mRect.x1 - mRect.x0, mRect.y1 - mRect.y0);
    } else {
        box = sphereSelection({processDetectorCoord(r.x0, r.y0), processDetectorCoord(r.x0, r.y1),
                               processDetectorCoord(r.x1, r.y0), processDetectorCoord(r.x1, r.y1)});
    }
    // The box is handed over as the sole detection before it is selected, and playback follows so
    // that new frames arrive to track it in.
    client->setDetections({box});
    client->setSelected(&box);
    setPlayState(true);
}

void EditorStateAiTrack::onTrackLost() {
    setPlayState(false);
    const int64_t now = currentPlayTime.load();
    PanoView* view = mSelectBox->mView;
    // Sets the camera from the key frames at this time, so the paused view matches the recorded
    // track.
    if (view && keyFrameOfTypeAt(KEYFRAME_AI_TRACK, view->mWindow, now)) view->applyViewKeyFrames(now);
    pushUserEvent(ON_VIEW_CHANGED, 0, nullptr);
    const std::shared_ptr<const KeptRangeVector> ranges = keptRanges.load();
    // Steps one microsecond on if the last kept range still reaches there: with its end at 5000, a
    // loss at 4999 seeks to 5000 and one at 5000 stays put.
    if (!ranges->empty() && ranges->back().second >= now + 1 && gPlayerPanel) gPlayerPanel->requestSeek(now + 1);
    if (gCommandLine.has("track_mode")) gKeyFrameManager.save();
}

// Stores the current zoom as a make-point on top of a track key frame, reusing a make-point
// already at this time. Without a track key frame there, nothing is added.
void EditorStateAiTrack::saveTrackZoom() {
    const int w = currentWindowId();
    const int64_t t = currentPlayTime.load();
    if (gKeyFrameManager.mKeyFrames.empty()) {
        logError("hasn't select a keyframe");
    } else if (!keyFrameOfTypeAt(KEYFRAME_AI_TRACK, w, t)) {
        logError("hasn't select a keyframe");
    } else {
        KeyFrameBase* k = keyFrameOfTypeAt(KEYFRAME_MAKE_POINT, w, t);
        if (!k) k = gKeyFrameManager.startAddKeyFrame(w, t, KEYFRAME_MAKE_POINT);
        PanoView* view = gExportView ? gExportView->currentPanoView() : nullptr;
        if (k && view) {
            k->t1 = k->t0 + KEYFRAME_POINT_SPAN;
            // -1 marks the rotation as not given, which is how drawSelf and resetControls
            // recognise a zoom-only point.
            k->params[PARAM_RX] = k->params[PARAM_RY] = k->params[PARAM_RZ] = -1;
            k->params[PARAM_SCALE] = view->mCamera.mZoom;
            // A zoom of -1 carries no value of its own, so the field of view and distance are
            // stored to describe the view.
            if (view->mCamera.mZoom == -1) {
                k->params[PARAM_FOV] = view->mCamera.mFov;
                k->params[PARAM_DISTANCE] = view->mCamera.mDistance;
            }
        }
        if (gKeyFrameManager.mEditingKeyFrame) gKeyFrameManager.stopAddKeyFrame();
    }
    if (mTrackLayout.saveMakePointImageButton) mTrackLayout.saveMakePointImageButton->setVisible(false);
    gKeyFrameManager.save();
    pushUserEvent(ON_VIEW_CHANGED, 0, nullptr);
}

void EditorStateAiTrack::deleteKeyFrame() {
    deleteViewKeyFrame();
}

void EditorStateAiTrack::onBackButton(bool ask) {
    // In track mode there is no editor to return to from here: the key frames are saved without
    // asking and the player is left.
    if (!gCommandLine.has("track_mode")) {
        EditorStateEditBase::onBackButton(ask);
        return;
    }
    gKeyFrameManager.save();
    setVisible(false);
    leavePlayer();
}

void EditorStateAiTrack::resetControls() {
    auto& list = gKeyFrameManager.mKeyFrames;
    for (auto it = list.begin(); it != list.end();) {
        // Only the zoom-only points go; make-points with a rotation and the track key frames stay.
        // The one being edited is spared because the manager still points to it.
        if (it->type == KEYFRAME_MAKE_POINT && it->params[PARAM_RX] == -1 && &*it != gKeyFrameManager.mEditingKeyFrame)
            it = list.erase(it);
        else
            ++it;
    }
    pushUserEvent(ON_VIEW_CHANGED, 0, nullptr);
}

void EditorStateAiTrack::showKeyFrameLabels(UIBase* labelLayer) {
    for (KeyFrameType type : {KEYFRAME_SENSOR_EVENT, KEYFRAME_SPLIT_SCREEN, KEYFRAME_CHANGE_SPEED, KEYFRAME_AI_TRACK,
                              KEYFRAME_MAKE_POINT, KEYFRAME_SMALL_TEMPLATE})
        showKeyFrameRanges(type, labelLayer);
}

bool EditorStateAiTrack::hasKeyFrames() {
    return gKeyFrameManager.hasKeyFrame(-1, KEYFRAME_AI_TRACK);
}

KeyFrame* EditorStateAiTrack::findKeyFrameAt(int64_t timeUs) {
    // While the box is shown a new target is being chosen, so no existing key frame is offered.
    // Otherwise a make-point wins over the track key frame it lies on.
    if (mSelectBox && mSelectBox->mVisible) return nullptr;
    const int w = currentWindowId();
    if (KeyFrame* point = keyFrameOfTypeAt(KEYFRAME_MAKE_POINT, w, timeUs)) return point;
    return keyFrameOfTypeAt(KEYFRAME_AI_TRACK, w, timeUs);
}

}  // namespace Editor
