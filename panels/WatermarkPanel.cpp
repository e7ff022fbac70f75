/*
 * Runs two screens that choose a watermark place, both built around one WatermarkPreview. A place
 * button leads to onPositionChosen, which updates the marker files and then reloads the logo; the
 * kind switch swaps the visible buttons and reloads the logo for that kind. Each constructor
 * installs its callables, pre-checks the stored places silently and then checks kind 0 with
 * notification, which produces the first preview. The screens number the kinds in opposite order,
 * so their onKindChosen methods can't be exchanged.
 */
#include "panels/WatermarkPanel.h"

#include "assets/EmbeddedPanelLayouts.h"
#include "export/WatermarkLogo.h"
#include "panels/DialogClosing.h"
#include "panels/WatermarkChoice.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"
#include "ui/ScrollBar.h"

namespace Editor {

namespace {

// A missing widget counts as hidden, which the callers then take as the photo kind.
bool visibleInTree(const UIBase* widget) {
    return widget && widget->isVisibleInTree();
}

}  // namespace

WatermarkPreview::WatermarkPreview(ImageLabel* previewLabel) : mPreviewLabel(previewLabel) {
    // Without a preview picture there is no logo, and reload then does nothing.
    if (mPreviewLabel) mLogo = std::make_unique<WatermarkLogo>(mPreviewLabel);
}

WatermarkPreview::~WatermarkPreview() = default;

void WatermarkPreview::reload(bool isVideo) {
    if (!mLogo) return;
    // The label is laid out first because its width and height are passed to the loader below;
    // otherwise they could be out of date. The label can't be null here, since the logo exists
    // only with it.
    mPreviewLabel->updateLayout();
    loadWatermarkTexture(*mLogo, isVideo, mPreviewLabel->getWidth(), mPreviewLabel->getHeight(),
                         std::string());
    mLogo->setVisible(true);
    // Lays out the logo once more after its texture has been loaded and it has been made visible.
    mLogo->updateLayout();
}

void WatermarkPreview::checkChosenButtons(ButtonGroup* pictureGroup, ButtonGroup* videoGroup) {
    const std::string folder = watermarkChoiceFolder();
    if (folder.empty()) return;
    const int picture = watermarkCheckedIndex(folder, false);
    const int video = watermarkCheckedIndex(folder, true);
    // A negative index means no marker was found, and the group's check is then left alone.
    // Notifying here would run onPositionChosen and rewrite the very markers just read.
    if (pictureGroup && picture >= 0) pictureGroup->setCheckIndex(picture, false);
    if (videoGroup && video >= 0) videoGroup->setCheckIndex(video, false);
}

// Runs while the page is still being constructed: its UIBase part is ready, but mPreview, declared
// after mLayout, is not. Nothing called from here may use the preview.
WatermarkPanel::WatermarkPanelLayout::WatermarkPanelLayout(WatermarkPanel* page) {
    bind({{"pictureBG", boundMember(pictureBG)},
          {"previewLabel", boundMember(previewLabel)},
          {"tempTypeBG", boundMember(tempTypeBG)},
          {"videoBG", boundMember(videoBG)}});
    LayoutManager::createLayout(page, *this, orvexLayoutWatermarkPanel);
}

WatermarkPanel::WatermarkPanel(UIBase* parent) : UIBase(parent), mLayout(this) {
    WatermarkPanelLayout& l = mLayout;
    // Must exist before the notified check at the end of this constructor, because onKindChosen
    // uses it without a null test.
    mPreview = std::make_unique<WatermarkPreview>(l.previewLabel);
    if (l.tempTypeBG) l.tempTypeBG->onItemChecked = [this](const UIBase*, int index) { onKindChosen(index); };
    if (l.pictureBG)
        l.pictureBG->onItemChecked = [this](const UIBase*, int index) { onPositionChosen(false, index); };
    if (l.videoBG)
        l.videoBG->onItemChecked = [this](const UIBase*, int index) { onPositionChosen(true, index); };
    WatermarkPreview::checkChosenButtons(l.pictureBG, l.videoBG);
    if (l.tempTypeBG) l.tempTypeBG->setCheckIndex(0, true);
}

WatermarkPanel::~WatermarkPanel() {
    // The logo was built on the preview label, so it is released before the layout and the base
    // class are torn down.
    mPreview.reset();
}

void WatermarkPanel::onKindChosen(int index) {
    if (mLayout.pictureBG) mLayout.pictureBG->setVisible(index == 0);
    if (mLayout.videoBG) mLayout.videoBG->setVisible(index == 1);
    // Applies the changed visibility before the preview is measured and reloaded.
    updateLayout();
    // The kind is taken from what is now visible, not from the index, so a layout without the
    // video group previews the photo logo.
    mPreview->reload(visibleInTree(mLayout.videoBG));
}

void WatermarkPanel::onPositionChosen(bool isVideo, int index) {
    // The marker has to be written first, since the reload that follows shows the logo from the
    // markers.
    onSelectWatermark(isVideo, index);
    mPreview->reload(isVideo);
}

MePanelWatermarkDialog::MePanelWatermarkDialogLayout::MePanelWatermarkDialogLayout(
    MePanelWatermarkDialog* dialog) {
    bind({{"backButton", boundMember(backButton)},
          {"pictureBG", boundMember(pictureBG)},
          {"pictureScrollBar", boundMember(pictureScrollBar)},
          {"previewLabel", boundMember(previewLabel)},
          {"typeBG", boundMember(typeBG)},
          {"videoBG", boundMember(videoBG)},
          {"videoScrollBar", boundMember(videoScrollBar)}});
    LayoutManager::createLayout(dialog, *this, orvexLayoutMePanelWatermarkDialog);
}

MePanelWatermarkDialog::MePanelWatermarkDialog(UIBase* parent) : UIBase(parent), mLayout(this) {
    MePanelWatermarkDialogLayout& l = mLayout;
    mPreview = std::make_unique<WatermarkPreview>(l.previewLabel);
    // Going back only hides the dialog; the object and its preview stay for whoever owns it.
    if (l.backButton) l.backButton->mOnClick = [this] { setVisible(false); };
    if (l.typeBG) l.typeBG->onItemChecked = [this](const UIBase*, int index) { onKindChosen(index); };
    if (l.pictureBG)
        l.pictureBG->onItemChecked = [this](const UIBase*, int index) {
            // The strip is scrolled as part of the same callable that stores the choice. The
            // silent pre-check in the constructor doesn't come through here, so it leaves the
            // strip's position alone.
            centreChosen(mLayout.pictureScrollBar, mLayout.pictureBG, index);
            onPositionChosen(false, index);
        };
    if (l.videoBG)
        l.videoBG->onItemChecked = [this](const UIBase*, int index) {
            centreChosen(mLayout.videoScrollBar, mLayout.videoBG, index);
            onPositionChosen(true, index);
        };
    WatermarkPreview::checkChosenButtons(l.pictureBG, l.videoBG);
    // Index 0 is videos in this dialog, so it opens on the video places.
    if (l.typeBG) l.typeBG->setCheckIndex(0, true);
}

MePanelWatermarkDialog::~MePanelWatermarkDialog() {
    mPreview.reset();
}

void MePanelWatermarkDialog::centreChosen(ScrollBar* scroller, ButtonGroup* group, int index) {
    // The index must name an existing item, as it is used to index mItems directly below.
    if (!scroller || !group || index < 0 || index >= int(group->mItems.size())) return;
    const UIRect& button = group->mItems[size_t(index)]->mRect;
    const float centre = (button.x0 + button.x1) / 2 - scroller->mRect.x0;
    // The distance is relative to the present position and cut to whole units. With a button from
    // 300 to 360 and a strip from 20 to 320, the centre lies at 310 within the strip, half the
    // strip is 150, and it scrolls by 160.
    scroller->scrollBy(float(int(centre - (scroller->mRect.x1 - scroller->mRect.x0) / 2)));
}

void MePanelWatermarkDialog::onKindChosen(int index) {
    // Whole scroll strips are switched here, not the groups inside them, so the kind is read from
    // the video strip's visibility below.
    if (mLayout.videoScrollBar) mLayout.videoScrollBar->setVisible(index == 0);
    if (mLayout.pictureScrollBar) mLayout.pictureScrollBar->setVisible(index == 1);
    updateLayout();
    mPreview->reload(visibleInTree(mLayout.videoScrollBar));
}

void MePanelWatermarkDialog::onPositionChosen(bool isVideo, int index) {
    onSelectWatermark(isVideo, index);
    mPreview->reload(isVideo);
}

bool MePanelWatermarkDialog::onKeyDown(SDL_Scancode key) {
    if (!isBackKey(key)) return false;
    setVisible(false);
    return true;
}

void MePanelWatermarkDialog::onSDLMessage(const SDL_Event& e) {
    if (isMouseBack(e) && isVisibleInTree()) setVisible(false);
}

}  // namespace Editor
