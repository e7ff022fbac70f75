/*
 * Builds the aspect bar over the shared edit-state controls and ties it to the export view and the
 * key frame manager. The constructor does nearly all the work: it levels the camera for photos,
 * shows the current choice, then installs the handler that carries later choices onward.
 */
#include "states/EditorStateAspect.h"

#include "assets/EmbeddedStateLayouts.h"
#include "base/FrameRequest.h"
#include "base/UserEvent.h"
#include "render/PanoCamera.h"
#include "timeline/KeyFrameManager.h"
#include "ui/ButtonGroup.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"
#include "views/ExportView.h"
#include "views/PanoView.h"

namespace Editor {

EditorStateAspect::AspectBarLayout::AspectBarLayout() {
    bind({{"aspectBG", boundMember(aspectBG)},
          {"coverButtom", boundMember(coverButtom)},
          {"coverTop", boundMember(coverTop)}});
}

EditorStateAspect::EditorStateAspect(UIBase* parent, KeyFrameType mode, EditorMode editorMode)
    : EditorStateEditBase(parent, mode, "aspectOption", editorMode) {
    LayoutManager::createLayout(this, mBar, embeddedLayoutAspectBar());

    // Current and target values are set together and the fling is zeroed, so no earlier motion is
    // left pending. mTargetZoom is copied after applyZoom(), so it matches whatever zoom that call
    // leaves.
    if (mode == KEYFRAME_ASPECT_PHOTO && gExportView) {
        if (PanoView* view = gExportView->currentPanoView()) {
            PanoCamera& c = view->mCamera;
            c.mYaw = c.mTargetYaw = 180;
            c.mPitch = c.mTargetPitch = 0;
            c.mRoll = c.mTargetRoll = 0;
            c.mZoom = 100;
            c.applyZoom();
            c.mTargetZoom = c.mZoom;
            c.mFlingX = c.mFlingY = 0;
        }
    }
    if (mBar.coverButtom) mBar.coverButtom->sendToBack();
    if (mBar.coverTop) mBar.coverTop->sendToBack();

    if (mBar.aspectBG) {
        // Checked before the handler exists: entering writes nothing.
        mBar.aspectBG->setCheckIndex(gExportView ? gExportView->mAspectIndex : 1, true);
        mBar.aspectBG->onItemChecked = [this](const UIBase*, int index) {
            // Without an export view the choice still reaches the key frame and the button text.
            if (gExportView) {
                gExportView->setAspectIndex(index);
                gExportView->updateLayout();
            }
            gKeyFrameManager.setAspectKeyFrame(index);
            updateAspectButtonText();
            requestRedraw();
        };
    }
    pushUserEvent(ON_SCREEN_TIP, 0, nullptr);
}

EditorStateAspect::~EditorStateAspect() = default;

}  // namespace Editor
