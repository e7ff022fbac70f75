/*
 * Takes over the seek bar, keeps the picture clear of it and decides once, in the constructor,
 * whether the rotation notice starts visible. From then on drawSelf polls the first pano view's
 * speed and can only hide the notice; nothing here shows it again.
 */
#include "states/EditorStateVideoView.h"

#include <cmath>

#include "base/DeviceInfo.h"
#include "base/UserEvent.h"
#include "player/PlayerPanel.h"
#include "seekbar/SeekBar.h"
#include "ui/Button.h"
#include "ui/PlayState.h"
#include "views/ExportView.h"
#include "views/PanoView.h"

namespace Editor {

namespace {

// The float machine epsilon; a speed smaller than this in either direction counts as standing
// still.
constexpr float kEpsilon = 1.1920929e-7f;

}  // namespace

float EditorStateVideoView::autoRotateSpeed() {
    // A missing view reads as speed 0, so the notice is treated as if nothing turned.
    if (!gExportView || gExportView->mPanoViews.empty() || !gExportView->mPanoViews.front()) return 0;
    return gExportView->mPanoViews.front()->mAutoRotateSpeed;
}

// The text is a child of mRotateTip, so the tip has to be constructed, and therefore declared,
// before it.
EditorStateVideoView::EditorStateVideoView(UIBase* parent)
    : EditorStateEditBase(parent, KEYFRAME_VIDEO_VIEW, "", EDITOR_MODE_NORMAL),
      mRotateTip(this, UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0, 189 /* "rotate" */, 0),
      mRotateTipText(&mRotateTip, UIRect(0.5f, 0.5f, 0, 0), 0, -54, "rotateTipInfo", onCameraScreenForm() ? 30 : 16,
                     {1, 1, 1, 1}, 10000, 1, 0) {
    // In milliseconds.
    mRotateTip.lifetime = 3000;
    // The picture stays clear of the seek bar, as in the editing states.
    if (adoptSeekBar() && gPlayerPanel)
        gPlayerPanel->setViewInsets((gSeekBar->mRect.y1 - gSeekBar->mRect.y0) / UI_SCALE, 0);
    pushUserEvent(ON_VIEW_CHANGED, 0, nullptr);
    if (mLayout.backButton) {
        if (ImageLabel* image = mLayout.backButton->findChild<ImageLabel>()) {
            const unsigned id = onCameraScreenForm() ? 163 /* "menu_quit_button" */ : 145 /* "menu_back_button" */;
            // The image is swapped only when it differs, but its layout is refreshed either way.
            if (image->textureId != id) image->setTexture(id);
            image->updateLayout();
        }
    }
    mRotateTip.setVisible(false);
    if (gExportView && std::fabs(autoRotateSpeed()) > kEpsilon) mRotateTip.setVisible(true);
    if (gPlayerPanel) gPlayerPanel->updateViews(currentPlayTime.load());
}

EditorStateVideoView::~EditorStateVideoView() = default;

void EditorStateVideoView::drawSelf(UIPrograme& ctx) {
    EditorStateEditBase::drawSelf(ctx);
    if (mRotateTip.isVisibleInTree() && std::fabs(autoRotateSpeed()) < kEpsilon) mRotateTip.setVisible(false);
    // Repeated on each draw while the notice is up, so the button stays hidden even if something
    // else turned it on in between.
    if (mRotateTip.isVisibleInTree() && gPlayerPanel) gPlayerPanel->setPlayStateButtonVisable(false);
}

void EditorStateVideoView::onBackButton(bool) {
    setPlayState(false);
    setVisible(false);
    leavePlayer();
}

}  // namespace Editor
