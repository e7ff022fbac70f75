/*
 * Fills the panel once from gStitchInfo, the media's preferences and the start-up options, then
 * reacts to clicks. The constructor first settles which rows are visible, then sets their check
 * marks and callbacks. Each image setting follows one path: the button's check state becomes "1"
 * or "0", is stored in gMediaPreferences, goes to the player through panelsHost() and marks the
 * blurred background for refresh. Closing, deleting and showing the file information hide the
 * panel, and the surrounding app hears of it through hostCallback where one is set.
 */
#include "panels/MoreInfoPanel.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "assets/EmbeddedLayouts.h"
#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "base/HostCode.h"
#include "base/Log.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "camera/Favorites.h"
#include "media/StitchInfo.h"
#include "panels/ExplorerTexts.h"
#include "panels/FileInfoPanel.h"
#include "panels/PanelsHost.h"
#include "ui/BlurLabelBlockEvent.h"
#include "ui/Button.h"
#include "ui/ColorLabel.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"
#include "ui/PlayState.h"
#include "ui/TextLabel.h"
#include "ui/VerticalLayout.h"

namespace Editor {

namespace {

void show(UIBase* widget, bool visible) {
    if (widget) widget->setVisible(visible);
}

// The callbacks read the new setting from the button itself, so its check must already have
// changed when they run. A missing button reads as off.
const char* flagText(UIBase* button) {
    return button && button->isCheckedInTree() ? "1" : "0";
}

void refreshBlur(BlurLabelBlockEvent* background) {
    if (background) background->mNeedsRefresh = true;
}

// The value sent with HOST_INFO_PANEL on closing. Interval and burst photos send 1, the
// counterpart of the 0 the constructor sends for them; other media send 0.
float closeValue() {
    return gStitchInfo.isIntervalOrBurstPhoto() ? 1.0f : 0.0f;
}

}  // namespace

std::string moreInfoSummary() {
    const StitchVideo::StitchInfo& media = gStitchInfo;
    std::string line;
    // A photo has neither duration nor frame rate, so its line is just resolution and size. A
    // video of 65 seconds at 29.97 frames starts with "01:05•" and has "30.0fps•" before the size.
    const bool video = !media.isJpg();
    if (video) line += durationText(media.durationUs) + "•";
    line += media.getResolutionText() + "•";
    if (video) {
        char fps[32];
        std::snprintf(fps, sizeof fps, "%.1ffps•", media.fps);
        line += fps;
    }
    line += media.getFileSizeText();
    logInfo("fileInfoString:%s", line.c_str());
    return line;
}

MoreInfoPanel::MoreInfoPanelLayout::MoreInfoPanelLayout() {
    // Ties the names used in the layout to the members, which must happen before createLayout
    // fills them. A member may stay null, which is why each use tests it.
    bind({{"background", boundMember(background)},
          {"closeButton", boundMember(closeButton)},
          {"imageSetting", boundMember(imageSetting)},
          {"lensProtected", boundMember(lensProtected)},
          {"distortionCorrection", boundMember(distortionCorrection)},
          {"mirrorImageButton", boundMember(mirrorImageButton)},
          {"fileType", boundMember(fileType)},
          {"infoButton", boundMember(infoButton)},
          {"takePhotoTime", boundMember(takePhotoTime)},
          {"simpleFileInfo", boundMember(simpleFileInfo)},
          {"deleteButton", boundMember(deleteButton)},
          {"collectButton", boundMember(collectButton)},
          {"bottomSpace", boundMember(bottomSpace)}});
}

Button* MoreInfoPanel::rowButton(UIBase* row) {
    return row ? row->findChild<Button>() : nullptr;
}

MoreInfoPanel::MoreInfoPanel(UIBase* parent) : UIBase(parent) {
    MoreInfoPanelLayout& l = mLayout;
    LayoutManager::createLayout(this, l, embeddedLayoutMoreInfoPanel());
    setPlayState(false);
    const StitchVideo::StitchInfo& media = gStitchInfo;
    if (hostCallback && media.isIntervalOrBurstPhoto()) hostCallback(HOST_INFO_PANEL, 0, "", 0);

    // In player mode the settings block is hidden and none of its buttons gets a callback.
    if (gPlayerMode) {
        show(l.imageSetting, false);
    } else {
        // The row is shown for unstitched media only, but its button is set up in either case.
        show(l.lensProtected, false);
        if (media.isUnstitched()) show(l.lensProtected, true);
        if (Button* b = rowButton(l.lensProtected)) {
            if (media.lensProtected) b->setCheck(true, false);
            b->mOnClick = [this] { onLensGuardClicked(); };
        }
        if (Button* b = l.mirrorImageButton) {
            // The default applies to media without a stored choice: mirroring starts off, while
            // distortion correction below starts on.
            if (gMediaPreferences.getInt("mirrorImage", 0) == 1) b->setCheck(true, false);
            b->mOnClick = [this] { onMirrorClicked(); };
        }
        show(l.distortionCorrection, false);
        const int64_t w = media.width, h = media.height;
        const bool photoOrVideo = media.isJpg() || media.isVideo();
        const bool halfOrTwice = 2 * h == w || h == 2 * w;
        const bool flatTwoToOneVideo = media.isVideo() && 2 * h == w;
        // Media that is neither photo nor video gets the row at any size. A photo needs a side
        // ratio of two, so 5760 x 2880 has it and 4000 x 3000 has not. A video has it only when
        // upright: 2880 x 5760 does, 5760 x 2880 does not.
        if ((!photoOrVideo || halfOrTwice) && !flatTwoToOneVideo) {
            show(l.distortionCorrection, true);
            if (Button* b = rowButton(l.distortionCorrection)) {
                if (gMediaPreferences.getInt("distortionCorrection", 1) == 1) b->setCheck(true, false);
                b->mOnClick = [this] { onDistortionClicked(); };
            }
        }
        if (l.imageSetting) l.imageSetting->updateLayout();
    }

    if (l.fileType) l.fileType->setText(fileKindTag(media).c_str());
    if (l.takePhotoTime) l.takePhotoTime->setLiteralText(media.getDateTimeText().c_str());
    if (l.simpleFileInfo) l.simpleFileInfo->setLiteralText(moreInfoSummary().c_str());
    if (l.infoButton) l.infoButton->mOnClick = [this] { onInfoClicked(); };

    if (gCommandLine.has("hide_delete_button") || gPlayerMode) show(l.deleteButton, false);
    // Visibility is decided before this point, because a hidden button gets no callback. The
    // favourite button below follows the same order.
    if (l.deleteButton && l.deleteButton->isVisibleInTree())
        l.deleteButton->mOnClick = [this] { onDeleteClicked(); };

    show(l.collectButton, false);
    // On these forms, or when no device information exists, the file system and the local
    // favourites decide. Elsewhere the option "is_file_collected" does: its presence shows the
    // button, and the value 1 checks it.
    const bool localForm = !gDeviceInfo || gDeviceInfo->hasForm(FORM_DESKTOP | FORM_HARMONY);
    if (localForm) {
        std::error_code error;
        // With the error code argument a failed lookup does not throw; it counts as a missing file
        // and the button stays hidden.
        if (std::filesystem::exists(media.url, error)) show(l.collectButton, true);
    } else if (gCommandLine.has("is_file_collected")) {
        show(l.collectButton, true);
    }
    if (l.collectButton && l.collectButton->isVisibleInTree()) {
        const bool collected =
            localForm ? isFavorite(media.url) : gCommandLine.getInt("is_file_collected") == 1;
        if (collected) l.collectButton->setCheck(true, false);
        l.collectButton->mOnClick = [this] { onCollectClicked(); };
    }

    if (l.background) l.background->mOnClick = [this] { close(); };
    if (l.closeButton) l.closeButton->mOnClick = [this] { close(); };
    // Runs last, so that the layout takes in the texts and the hidden rows set above.
    updateLayout();
}

MoreInfoPanel::~MoreInfoPanel() {
    mFileInfoPanel.reset();
}

bool MoreInfoPanel::onKeyDown(SDL_Scancode key) {
    return closeInfoPanelOnBack(*this, key);
}

void MoreInfoPanel::onLensGuardClicked() {
    Button* b = rowButton(mLayout.lensProtected);
    const char* flag = flagText(b);
    gMediaPreferences.setString("lensProtected", flag);
    // The open media's record is updated along with the stored preference, so both hold the same
    // value.
    gStitchInfo.lensProtected = flag[0] == '1' ? 1 : 0;
    const PanelsHost& host = panelsHost();
    // The player gets the flag before it is asked to decode again; in the other order the frame on
    // screen could still be made with the old setting.
    if (host.setLensProtected) host.setLensProtected(gStitchInfo.lensProtected);
    if (host.redecodeCurrentFrame) host.redecodeCurrentFrame();
    refreshBlur(mLayout.background);
}

void MoreInfoPanel::onMirrorClicked() {
    const char* flag = flagText(mLayout.mirrorImageButton);
    gMediaPreferences.setString("mirrorImage", flag);
    const PanelsHost& host = panelsHost();
    if (host.setMirrorImage) host.setMirrorImage(flag[0] == '1');
    refreshBlur(mLayout.background);
}

void MoreInfoPanel::onDistortionClicked() {
    const char* flag = flagText(rowButton(mLayout.distortionCorrection));
    gMediaPreferences.setString("distortionCorrection", flag);
    const PanelsHost& host = panelsHost();
    if (host.setDistortionCorrection) host.setDistortionCorrection(flag[0] == '1');
    refreshBlur(mLayout.background);
}

void MoreInfoPanel::onInfoClicked() {
    setVisible(false);
    // The old panel is destroyed before the new one is built, so two never exist together. The new
    // one is a child of this panel's parent, so hiding this panel does not hide it, but it is
    // owned here and goes when this panel does.
    mFileInfoPanel.reset();
    mFileInfoPanel = std::make_unique<FileInfoPanel>(mParent, gStitchInfo);
}

void MoreInfoPanel::onCollectClicked() {
    const bool on = mLayout.collectButton && mLayout.collectButton->isCheckedInTree();
    // The favourite is stored before the event goes out, so a handler that reads the list finds
    // the new state. The event's code is 1 for added and 0 for removed.
    setFavorites(on, {gStitchInfo.url});
    pushUserEvent(ON_LOCAL_FILES_CHANGED, on ? 1 : 0, nullptr);
}

void MoreInfoPanel::onDeleteClicked() {
    const PanelsHost& host = panelsHost();
    if (host.showMessageDialog)
        host.showMessageDialog(
            "deleteOption", "deleteTipInfo", [this](bool confirmed) { onDeleteAnswered(confirmed); },
            "ConfirmOption", "cancelOption");
}

// The confirmed deletion goes through the gallery's list of an app host; the desktop form hides
// this button, and this build has no gallery, so a confirmation only leaves the editor.
void MoreInfoPanel::onDeleteAnswered(bool confirmed) {
    // Both answers hide the panel. A refusal then sends the same report as close().
    setVisible(false);
    if (!confirmed) {
        if (hostCallback) hostCallback(HOST_INFO_PANEL, closeValue(), "", 0);
        return;
    }
    const PanelsHost& host = panelsHost();
    if (host.back) host.back();
    if (hostCallback) hostCallback(HOST_DELETE_CURRENT, 0, "", 0);
}

void MoreInfoPanel::close() {
    if (hostCallback) hostCallback(HOST_INFO_PANEL, closeValue(), "", 0);
    setVisible(false);
}

}  // namespace Editor
