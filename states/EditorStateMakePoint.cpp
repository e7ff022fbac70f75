/*
 * Edits camera views as point key frames on the timeline. The constructor fits buttons, symbols
 * and the info panel to the media kind and device form; drawSelf then shows the save button while
 * paused if viewDiffersFromKeyFrame says so. New points pass through onKeyFrameStart, which fills
 * or drops them, and saveCurrentView rewrites the one at the play head. In a key frame's params,
 * slots 0 to 2 hold yaw, pitch and roll, where -1 means the angle is not held; slot 3 holds the
 * zoom, where -1 means that slots 4 and 5, fov and distance, apply instead.
 */
#include "states/EditorStateMakePoint.h"

#include <cmath>
#include <cstdlib>

#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "base/FrameRequest.h"
#include "base/HostCode.h"
#include "base/Log.h"
#include "base/UserEvent.h"
#include "media/StitchInfo.h"
#include "panels/MenuBase.h"
#include "panels/MenuPhone.h"
#include "panels/PanelsHost.h"
#include "panels/RotationZPanel.h"
#include "player/PlayerPanel.h"
#include "render/PanoCamera.h"
#include "seekbar/SeekBar.h"
#include "states/MakePointInfoPanel.h"
#include "states/SeekScale.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/ImageLabel.h"
#include "ui/HorizontalLayout.h"
#include "ui/LayoutManager.h"
#include "ui/PlayState.h"
#include "views/ExportView.h"
#include "views/PanoView.h"

namespace Editor {

namespace {

// A single video twice as wide as high (a stitched panorama file).
bool wideVideo(const StitchVideo::StitchInfo& m) {
    return isStitchedPanoramaVideo(m);
}

// Camera media, or a panoramic file other than a stitched panorama video.
bool editsLensView(const StitchVideo::StitchInfo& m) {
    // Whatever is neither a photo nor a video file counts as camera media.
    const bool cameraMedia = !m.isJpg() && !m.isVideo();
    return cameraMedia || (isPanoramicSource(m) && !wideVideo(m));
}

// Null while there is no export view or no current pano view, so callers test the result before
// reading the camera.
PanoCamera* viewCamera() {
    PanoView* view = gExportView ? gExportView->currentPanoView() : nullptr;
    return view ? &view->mCamera : nullptr;
}

void updatePhoneMenu(MenuBase* menu) {
    if (menu && onPhoneForm()) updateEditMenuButtons(menu->mLayout.menuBG);
}

}  // namespace

const char* EditorStateMakePoint::titleFor(const StitchVideo::StitchInfo& m) {
    // Photos are sorted out first, whatever their proportions; a 1440 by 2880 video then fails the
    // next test (2880 == 1440 * 2) and gets the last title.
    if (m.isJpg()) return "JpgToVideoInfo";
    if (m.isVideo() && m.height != m.width * 2) return "exportOption";
    return "EditorInfo";
}

EditorStateMakePoint::EditorStateMakePoint(UIBase* parent)
    : EditorStateEditBase(parent, KEYFRAME_MAKE_POINT, titleFor(gStitchInfo), EDITOR_MODE_NORMAL) {
    const StitchVideo::StitchInfo& media = gStitchInfo;
    const bool desktop = onDesktopForm(), phone = onPhoneForm(), camera = onCameraScreenForm();
    const int seekbarPos = gCommandLine.getInt("seekbar_pos");

    // Without that group in the layout the rotation button hangs on this state itself, so it has a
    // parent either way.
    UIBase* chrome = mLayout.hideWhenPlayUI ? mLayout.hideWhenPlayUI : this;
    // On the phone both buttons follow the seek bar: a seekbar_pos of 40 puts this one at 185 and
    // the save button below at 182.
    const int rotationY = camera ? 184 : phone ? seekbarPos + 145 : 100;
    mRotationButton = std::make_unique<ImageLabel>(chrome, UIRect(1, 1, 0, 0), desktop ? -18 : -15, rotationY,
                                                   190 /* "rotationz_open_button" */, 0);
    mRotationButton->setVisible(false);
    adoptSeekBar();
    pushUserEvent(ON_VIEW_CHANGED, 0, nullptr);
    if (mLayout.moreInfoButton) mLayout.moreInfoButton->setVisible(true);

    if (desktop) {
        // mSaveButton does not own its target: here it points into the chrome's layout, in the
        // other branch at mOwnSaveButton.
        mSaveButton = mLayout.saveMakePointButton;
    } else {
        const int y = camera ? 184 : phone ? seekbarPos + 142 : 0;
        mOwnSaveButton = std::make_unique<ImageLabel>(this, UIRect(0.5f, 0.5f, 0, 0), 0, y,
                                                      136 /* "makepoint_save_button" */, 0);
        mSaveButton = mOwnSaveButton.get();
    }
    if (mSaveButton) {
        // Starts hidden; drawSelf decides from then on, frame by frame, whether there is something
        // to save.
        mSaveButton->setVisible(false);
        mSaveButton->mOnClick = [this] { saveCurrentView(); };
    }

    // On the other forms, in player mode and for other sources the button stays hidden and gets no
    // click handler.
    if (!desktop && !gPlayerMode && editsLensView(media)) {
        mRotationEnabled = true;
        mRotationButton->setVisible(true);
        mRotationButton->checkColor = {1, 0.797f, 0, 1};
        mRotationButton->mOnClick = [this] { toggleRotationPanel(); };
    }
    if (mLayout.exportPanoButton) mLayout.exportPanoButton->setVisible(true);
    // Stays null on the other forms and for other sources, which is why the uses of mInfoPanel
    // test it first.
    if (desktop && editsLensView(media)) mInfoPanel = std::make_unique<MakePointInfoPanel>(this);

    if (mLayout.backButton) {
        if (ImageLabel* image = mLayout.backButton->findChild<ImageLabel>()) {
            // Zero means the symbol is left alone, as on the desktop. On the camera screen flat
            // and wide sources get the back symbol, in step with onBackButton, which sends them
            // (photos aside) to the cut mode.
            unsigned id = 0;
            if (camera) id = isFlatSource(media) || wideVideo(media) ? 145 /* "menu_back_button" */ : 163;
            if (phone) id = media.isJpg() ? 163 /* "menu_quit_button" */ : 145;
            if (id != 0 && image->textureId != id) {
                image->setTexture(id);
                image->updateLayout();
            }
        }
    }
    if (phone && mLayout.titleButton) mLayout.titleButton->setVisible(false);
    if (mLayout.saveEditButton) mLayout.saveEditButton->setVisible(false);
    if (isFlatSource(media) || wideVideo(media)) mEditStartImage = 0;
    // Only a seek bar that belongs to this state takes room from the views. Its height is turned
    // back into unscaled units: 160 pixels at a scale of 2 give an inset of 80.
    if (desktop && gSeekBar && gSeekBar->mParent == this && gPlayerPanel) {
        gPlayerPanel->setViewInsets((gSeekBar->mRect.y1 - gSeekBar->mRect.y0) / UI_SCALE, 0);
    }
    mResetTipTag = media.isJpg() ? "clearClipAllKeyframeInfo" : "clearClipPonitKeyframeInfo";
    if (gPlayerPanel) gPlayerPanel->updateViews(currentPlayTime.load());
    if (!isFlatSource(media) && hostCallback) hostCallback(HOST_ENTER_EDIT, 1.0f, "", 0);
}

EditorStateMakePoint::~EditorStateMakePoint() {
    mInfoPanel.reset();
    mRotationPanel.reset();
    mRotationButton.reset();
    mOwnSaveButton.reset();
    // The desktop's save button belongs to the chrome's layout: it goes with the base.
    if (mSaveButton) mSaveButton->mOnClick = nullptr;
}

void EditorStateMakePoint::drawSelf(UIPrograme& ctx) {
    EditorStateEditBase::drawSelf(ctx);
    const bool playing = gPlayerPanel && gPlayerPanel->isPlaying();
    // The comparison is skipped during playback, when the camera moves away from the stored points
    // by itself.
    if (mSaveButton) mSaveButton->setVisible(!playing && viewDiffersFromKeyFrame());
    if (playing && mRotationPanel) {
        mRotationPanel.reset();
        // The button has to be unchecked with the panel gone: toggleRotationPanel derives the next
        // state from it, and a stale check would make the next click close instead of open.
        if (mRotationButton) mRotationButton->setCheck(false, false);
    }
    if (mSeekScale) mSeekScale->setVisible(!playing && !mRotationPanel);
    if (mInfoPanel) mInfoPanel->updateVisibility();
}

void EditorStateMakePoint::onKeyFrameStart(KeyFrameBase* k) {
    if (k) {
        k->wid = static_cast<int16_t>(currentWindowId());
        // An unknown frame rate counts as 30, which also avoids a division by zero; d is then
        // 33333 us and the distance tested below 99999 us.
        const double fps = gStitchInfo.fps > 0 ? gStitchInfo.fps : 30.0;
        const int64_t d = std::lround(1000000.0 / fps);
        for (const KeyFrame& other : gKeyFrameManager.mKeyFrames) {
            // The new key frame may already be in the list, so it is skipped by address; other
            // types and other windows do not get in its way.
            if (&other == k || other.type != k->type || other.wid != k->wid) continue;
            // Strictly less: a point exactly three frame durations away is accepted.
            if (std::llabs(k->t0 - other.t0) < 3 * d) {
                // A point that does not lengthen is dropped when it is finished.
                gKeyFrameManager.stopAddKeyFrame();
                const PanelsHost& host = panelsHost();
                if (host.showToast) host.showToast("TrackTip");
                return;
            }
        }
        // Set only once the distance test has passed; with this length the key frame is kept when
        // stopAddKeyFrame finishes it.
        k->t1 = k->t0 + KEYFRAME_POINT_SPAN;
        if (PanoCamera* camera = viewCamera()) {
            k->params[0] = camera->mYaw;
            k->params[1] = camera->mPitch;
            k->params[2] = camera->mRoll;
            k->params[3] = camera->mZoom;
            if (camera->mZoom == -1) {
                k->params[4] = camera->mFov;
                k->params[5] = camera->mDistance;
            }
        }
    }
    // Reached for a null key frame too, so an open add is closed in either case.
    gKeyFrameManager.stopAddKeyFrame();
    pushUserEvent(ON_VIEW_CHANGED, 0, nullptr);
    updatePhoneMenu(mMenu.get());
}

void EditorStateMakePoint::deleteKeyFrame() {
    deleteViewKeyFrame();
    updatePhoneMenu(mMenu.get());
}

void EditorStateMakePoint::onBackButton(bool) {
    auto leave = [this] {
        setVisible(false);
        leavePlayer();
    };
    // Tested before the media kind, so with this switch even a photo leaves the player instead of
    // going back to the photo viewer.
    if (gCommandLine.has("jpgtovideo_mode")) {
        leave();
        return;
    }
    setPlayState(false);
    const StitchVideo::StitchInfo& media = gStitchInfo;
    // Photos are handled before the flat-source test, so they reach the viewer whatever
    // isFlatSource says of them.
    if (media.isJpg()) {
        pushUserEvent(ON_SWITCH_EDITOR_MODE, KEYFRAME_JPG_VIEW, nullptr);
    } else if (onCameraScreenForm() && (isFlatSource(media) || wideVideo(media))) {
        pushUserEvent(ON_SWITCH_EDITOR_MODE, KEYFRAME_CUT_VIDEO, nullptr);
    } else {
        leave();
    }
}

void EditorStateMakePoint::resetControls() {
    gKeyFrameManager.deleteKeyFramesOfType(KEYFRAME_AI_TRACK);
    // Written at once, so the removal lasts without a further save; the views are then brought up
    // to date for the current time.
    gKeyFrameManager.save();
    if (gPlayerPanel) gPlayerPanel->updateViews(currentPlayTime.load());
    pushUserEvent(ON_VIEW_CHANGED, 0, nullptr);
}

void EditorStateMakePoint::showKeyFrameLabels(UIBase* labelLayer) {
    for (KeyFrameType type : {KEYFRAME_SENSOR_EVENT, KEYFRAME_AI_TRACK, KEYFRAME_CHANGE_SPEED, KEYFRAME_SMALL_TEMPLATE,
                              KEYFRAME_SPLIT_SCREEN, KEYFRAME_MAKE_POINT})
        showKeyFrameRanges(type, labelLayer);
}

bool EditorStateMakePoint::hasKeyFrames() {
    return gKeyFrameManager.hasKeyFrame(-1, KEYFRAME_MAKE_POINT) || gKeyFrameManager.hasKeyFrame(-1, KEYFRAME_AI_TRACK);
}

bool EditorStateMakePoint::hasUnsavedEdits() {
    return false;
}

KeyFrame* EditorStateMakePoint::findKeyFrameAt(int64_t timeUs) {
    const int w = currentWindowId();
    // The point wins over the range: one stored inside a tracking range could not be picked
    // otherwise.
    if (KeyFrame* k = keyFrameOfTypeAt(KEYFRAME_MAKE_POINT, w, timeUs)) return k;
    return keyFrameOfTypeAt(KEYFRAME_AI_TRACK, w, timeUs);
}

bool EditorStateMakePoint::viewDiffers(const KeyFrameBase& k, float yaw, float pitch, float roll, float zoom,
                                       float fov, float distance, int transition) {
    if (k.params[0] != -1) {
        // Yaw wraps round: 359.8 against 0.2 gives d = 359.6, and fmod(360.1, 360) = 0.1 counts as
        // equal, while 350 against 10 gives 340.5 and differs.
        const float d = std::fabs(yaw - k.params[0]);
        // A difference just under a whole turn counts as none.
        if (d >= 1 && std::fmod(d + 0.5f, 360.0f) >= 1) return true;
    }
    if (k.params[1] != -1 && std::fabs(pitch - k.params[1]) > 1) return true;
    if (k.params[2] != -1 && std::fabs(roll - k.params[2]) > 1) return true;
    // The live camera's zoom picks the branch. A key frame stored with -1 against a live zoom of
    // 50 gives 51 and so differs, without a look at fov or distance.
    if (zoom != -1) {
        if (std::fabs(zoom - k.params[3]) > 1) return true;
    } else if (std::fabs(fov - k.params[4]) > 0.9f || std::fabs(distance - k.params[5]) > 0.9f) {
        return true;
    }
    // Values outside 0 to 3, such as the -1 passed when there is no info panel, leave the
    // transition out of the comparison.
    return transition >= 0 && transition <= 3 && transition != k.trans;
}

bool EditorStateMakePoint::viewDiffersFromKeyFrame() {
    PanoCamera* camera = viewCamera();
    if (!camera) return false;
    const int w = currentWindowId();
    const int64_t t = currentPlayTime.load();
    const KeyFrame* k = keyFrameOfTypeAt(KEYFRAME_MAKE_POINT, w, t);
    // The point counts only within a millisecond of the play head; further off, a changed view is
    // no edit of it.
    if (k && std::llabs(k->t0 - t) < 1000) {
        const int transition = mInfoPanel && mInfoPanel->mTransition ? mInfoPanel->mTransition->mCurve : -1;
        if (viewDiffers(*k, camera->mYaw, camera->mPitch, camera->mRoll, camera->mZoom, camera->mFov,
                        camera->mDistance, transition))
            return true;
    }
    // Also reached when a point lies here but matches. Tracking steers the angles, so only the
    // zoom is compared, with a wider tolerance of 3, against the view worked out for this time.
    if (keyFrameOfTypeAt(KEYFRAME_AI_TRACK, w, t)) {
        const KeyFrameBase* view = gKeyFrameManager.getViewAt(w, t, camera);
        return view && std::fabs(camera->mZoom - view->params[3]) > 3;
    }
    return false;
}

// Three cases: a point holding angles is rewritten in full; inside a tracking range a zoom-only
// point is reused or added; anything else is just logged. The file is written and the view event
// sent in each case.
void EditorStateMakePoint::saveCurrentView() {
    const int w = currentWindowId();
    const int64_t t = currentPlayTime.load();
    PanoCamera* camera = viewCamera();
    // Slots 4 and 5 are written only for a zoom of -1, the one case in which viewDiffers reads
    // them.
    auto storeZoom = [camera](KeyFrameBase& k) {
        if (!camera) return;
        k.params[3] = camera->mZoom;
        if (camera->mZoom == -1) {
            k.params[4] = camera->mFov;
            k.params[5] = camera->mDistance;
        }
    };
    if (gKeyFrameManager.mKeyFrames.empty()) {
        logError("hasn't select a keyframe");
    } else {
        KeyFrame* k = keyFrameOfTypeAt(KEYFRAME_MAKE_POINT, w, t);
        KeyFrame* range = keyFrameOfTypeAt(KEYFRAME_AI_TRACK, w, t);
        if (k && k->params[0] != -1) {
            if (camera) {
                k->params[0] = camera->mYaw;
                k->params[1] = camera->mPitch;
                k->params[2] = camera->mRoll;
            }
            storeZoom(*k);
            if (mInfoPanel && mInfoPanel->mTransition) k->trans = mInfoPanel->mTransition->mCurve;
            // The edits were made in place in mKeyFrames; readers of the snapshot see them only
            // once a new one is published.
            gKeyFrameManager.publishSnapshot();
        } else if (!range) {
            logError("hasn't select a keyframe");
        } else {
            // Non-null here means a zoom-only point, which is updated in place instead of adding a
            // second one beside it.
            KeyFrameBase* target = k;
            if (!target) target = gKeyFrameManager.startAddKeyFrame(w, t, KEYFRAME_MAKE_POINT);
            if (target) {
                target->t1 = target->t0 + KEYFRAME_POINT_SPAN;
                // Marks the angles as not held, so viewDiffers passes over them and a later save
                // takes this zoom-only path again.
                target->params[0] = target->params[1] = target->params[2] = -1;
                storeZoom(*target);
            }
            // Reusing an existing point opens no add, so there may be nothing to finish here.
            if (gKeyFrameManager.mEditingKeyFrame) gKeyFrameManager.stopAddKeyFrame();
            gKeyFrameManager.publishSnapshot();
        }
    }
    if (mSaveButton) mSaveButton->setVisible(false);
    gKeyFrameManager.save();
    pushUserEvent(ON_VIEW_CHANGED, 0, nullptr);
    requestRedraw();
}

void EditorStateMakePoint::toggleRotationPanel() {
    if (!mRotationButton) return;
    const bool checked = !mRotationButton->isCheckedInTree();
    mRotationButton->setCheck(checked, false);
    // The panel is built anew on each toggle, and the old one is destroyed before its successor is
    // constructed.
    mRotationPanel.reset();
    mRotationPanel = std::make_unique<RotationZPanel>(this);
    mRotationPanel->mCloseCallback = [this] {
        // Hidden, not reset: the callback belongs to the panel, and destroying the panel here
        // would destroy the function while it runs.
        if (mRotationPanel) mRotationPanel->setVisible(false);
        if (mRotationButton) mRotationButton->setCheck(false, false);
    };
    mRotationPanel->setVisible(checked);
}

}  // namespace Editor
