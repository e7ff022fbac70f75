/*
 * Supplies what the edit states share: the button bar, the aspect menu, the actions for leaving,
 * exporting, screenshots and deleting, and the handling of key-frame messages. The constructor
 * builds the widgets and wires the buttons; handlers and SDL messages then call virtual operations
 * such as onConfirm, deleteKeyFrame and resetControls, which a derived state can override. Edits
 * go into the shared gKeyFrameManager, and a copy of this type's key frames taken at construction
 * tells whether leaving needs a question. Leaving is either a posted ON_SWITCH_EDITOR_MODE event
 * or, through leavePlayer, a request to close the player. Dialog answers can arrive after the
 * state has gone, so their callbacks use copies or gEditorState, not this.
 */
#include "states/EditorStateEditBase.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include "assets/EmbeddedStateLayouts.h"
#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "base/FrameRequest.h"
#include "base/HostCode.h"
#include "base/LocalizationTable.h"
#include "base/Log.h"
#include "base/PreferencesUtil.h"
#include "base/RecycleBin.h"
#include "base/UserEvent.h"
#include "camera/Favorites.h"
#include "export/ExportPaths.h"
#include "export/ExportSettingJpgToMp4.h"
#include "export/ExportSettingPanoMp4.h"
#include "media/ExportInfo.h"
#include "media/StitchInfo.h"
#include "panels/FileInfoPanel.h"
#include "panels/MenuPC.h"
#include "panels/MenuPhone.h"
#include "panels/MoreInfoPanel.h"
#include "panels/PanelsHost.h"
#include "panels/SettingPanel.h"
#include "player/PlayerPanel.h"
#include "seekbar/KeyFrameLabelBase.h"
#include "seekbar/SeekBar.h"
#include "states/SeekScale.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ColorLabel.h"
#include "ui/HorizontalLayout.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"
#include "ui/PlayState.h"
#include "ui/PopMenuBlockEvent.h"
#include "ui/TextLabel.h"
#include "views/Detection.h"
#include "views/ExportView.h"
#include "views/PanoView.h"

namespace Editor {

namespace {

// Without device information the program counts as a desktop one.
int deviceForm() {
    return gDeviceInfo ? gDeviceInfo->form : FORM_DESKTOP;
}

void toast(const char* text) {
    const PanelsHost& host = panelsHost();
    if (host.showToast) {
        host.showToast(text);
    } else {
        logInfo("toast: %s", text);
    }
}

void askDialog(const char* title, const char* text, std::function<void(bool)> result, const char* confirm,
               const char* cancel) {
    // Without a host dialog the result callback is never called, which amounts to no answer:
    // nothing that needs a confirmation is carried out.
    const PanelsHost& host = panelsHost();
    if (host.showMessageDialog) {
        host.showMessageDialog(title, text, std::move(result), confirm, cancel);
    } else {
        logWarning("message dialog [%s] asked without a main window", text ? text : "");
    }
}

// Values are compared exactly, so the smallest change counts as an edit, while a value changed and
// put back does not. The label is left out because it is only display.
bool sameKeyFrame(const KeyFrameBase& a, const KeyFrameBase& b) {
    if (a.wid != b.wid || a.type != b.type || a.trans != b.trans || a.t0 != b.t0 || a.t1 != b.t1 ||
        a.point != b.point)
        return false;
    for (int i = 0; i < KEYFRAME_PARAM_COUNT; ++i) {
        if (a.params[i] != b.params[i]) return false;
    }
    return true;
}

// A checked flag of the widget or an ancestor.
bool checkedInTree(const UIBase* w) {
    return w && w->isCheckedInTree();
}

}  // namespace

// ---- source and form tests ----

bool isPanoramicSource() {
    return isPanoramicSource(gStitchInfo);
}

bool isStitchedPanoramaVideo(const StitchVideo::StitchInfo& m) {
    // The test for a width above 0 keeps an unknown size of 0 x 0 from passing as 2:1. 3840 x 1920
    // passes, 1920 x 1080 does not.
    return m.isVideo() && m.width > 0 && m.width == m.height * 2;
}

bool isFlatSource(const StitchVideo::StitchInfo& m) {
    // A source that is neither a photo nor a video is not flat either, so this is not simply the
    // opposite of isPanoramicSource.
    return (m.isJpg() || m.isVideo()) && !isPanoramicSource(m);
}

bool isPlainSource() {
    return isPlainSource(gStitchInfo);
}

bool onDesktopForm() {
    // The form is a bit mask. Desktop is tested first, then phone, then camera screen, so at most
    // one of the three tests is true even when several bits are set; callers must also expect that
    // none is.
    return (deviceForm() & FORM_DESKTOP) != 0;
}

bool onPhoneForm() {
    return !onDesktopForm() && (deviceForm() & (FORM_ANDROID | FORM_IOS | FORM_HARMONY)) != 0;
}

bool onCameraScreenForm() {
    return !onDesktopForm() && !onPhoneForm() && (deviceForm() & FORM_CAMERA_SCREEN) != 0;
}

const char* aspectName(int index) {
    static const char* const names[] = {"9:16", "16:9", "1:1", "4:3", "21:9"};
    // An index outside 0 to 4 falls back to 16:9.
    return index >= 0 && index < 5 ? names[index] : names[1];
}

std::string aspectButtonText(int index, bool open) {
    // U+E002 while the pop-up is open, U+E001 while it is closed.
    return std::string(aspectName(index)) + (open ? " \xEE\x80\x82" : " \xEE\x80\x81");
}

KeyFrame* keyFrameOfTypeAt(int type, int window, int64_t timeUs) {
    KeyFrame* found = nullptr;
    // Starting from the tolerance makes the test strict: with a tolerance of 100000, points 60000
    // and 30000 away give the second one, and a point exactly 100000 away is not found.
    int64_t best = gKeyFrameManager.mSnapTolerance;
    for (KeyFrame& k : gKeyFrameManager.mKeyFrames) {
        // The key frame still being recorded is skipped, so callers that want it must look at
        // mEditingKeyFrame themselves.
        if (k.type != type || &k == gKeyFrameManager.mEditingKeyFrame) continue;
        // Window -1 in the call asks for any window, and -1 in a key frame makes it match
        // whichever window is asked for.
        if (window != -1 && k.wid != -1 && k.wid != window) continue;
        if (k.point) {
            const int64_t d = std::llabs(k.t0 - timeUs);
            if (d < best) {
                best = d;
                found = &k;
            }
        } else if (k.t0 <= timeUs && timeUs <= k.t1) {
            // Both ends of a range count as inside. There is no nearest test here: of several
            // matches the last in the list wins, also over a point found earlier.
            found = &k;
        }
    }
    return found;
}

std::string screenshotProposal(const std::string& source, int count) {
    // Paths are UTF-8 bytes on this system: the native form is that text.
    const std::filesystem::path path(source);
    char suffix[32];
    // Source "clips/a.mp4" with count 3 gives "clips/a_screenshot_03.jpg"; counts from 100 on
    // simply use more digits.
    std::snprintf(suffix, sizeof suffix, "_screenshot_%02d", count);
    return (path.parent_path() / (path.stem().string() + suffix + ".jpg")).string();
}

// ---- layouts ----

EditorStateEditBase::EditLayout::EditLayout() {
    // Ties the widget names of the layout to the members. The code below treats these members as
    // possibly null and tests them before use.
    bind({{"aspectButton", boundMember(aspectButton)},
          {"backButton", boundMember(backButton)},
          {"collectButton", boundMember(collectButton)},
          {"cutVideoButton", boundMember(cutVideoButton)},
          {"deleteButton", boundMember(deleteButton)},
          {"editButton", boundMember(editButton)},
          {"exportPanoButton", boundMember(exportPanoButton)},
          {"fileInfoButton", boundMember(fileInfoButton)},
          {"hideWhenPlayUI", boundMember(hideWhenPlayUI)},
          {"moreInfoButton", boundMember(moreInfoButton)},
          {"openFileButton", boundMember(openFileButton)},
          {"resetEditButton", boundMember(resetEditButton)},
          {"saveEditButton", boundMember(saveEditButton)},
          {"saveMakePointButton", boundMember(saveMakePointButton)},
          {"screenShotButton", boundMember(screenShotButton)},
          {"settingButton", boundMember(settingButton)},
          {"stateBarAndMenu", boundMember(stateBarAndMenu)},
          {"stateBarBack", boundMember(stateBarBack)},
          {"titleButton", boundMember(titleButton)},
          {"titleButtonText", boundMember(titleButtonText)},
          {"versionUpdateTip", boundMember(versionUpdateTip)}});
}

EditorStateEditBase::AspectLayout::AspectLayout() {
    bind({{"background", boundMember(background)},
          {"aspectPos", boundMember(aspectPos)},
          {"aspectBound", boundMember(aspectBound)},
          {"aspectBG", boundMember(aspectBG)}});
}

// ---- construction ----

EditorStateEditBase::EditorStateEditBase(UIBase* parent, KeyFrameType type, const char* titleTag,
                                         EditorMode editorMode)
    : EditorStateBase(parent, type, titleTag), mEditorMode(editorMode) {
    // These are defaults: a derived constructor runs after this one and can replace them, as the
    // cut state does.
    mEditStartImage = 192;   // "seekbar_add_button"
    mEditDeleteImage = 199;  // "seekbar_delete_button"
    mEditStopImage = 0;
    // Must come before the first use of mLayout, whose members are null until the layout is
    // created.
    LayoutManager::createLayout(this, mLayout, embeddedLayoutEditorStateEdit());

    setPlayState(false);
    if (gPlayerPanel) gPlayerPanel->setPlayStateButtonVisable(true);

    const bool desktop = onDesktopForm(), phone = onPhoneForm(), camera = onCameraScreenForm();
    // Phones and camera screens get the save button instead, which is made visible further down.
    if (mLayout.exportPanoButton) mLayout.exportPanoButton->setVisible(!camera && !phone);
    // The save-view button has no action of its own: the make-point state shows it and gives it one.
    if (mLayout.saveMakePointButton) mLayout.saveMakePointButton->setVisible(false);
    if (mLayout.backButton) {
        mLayout.backButton->mOnClick = [this] { onBackClicked(); };
        if (camera && gPlayerMode) mLayout.backButton->setVisible(false);
    }

    if (gExportView && !gPlayerMode && !isPlainSource()) {
        mSeekScale = std::make_unique<SeekScale>(this);
        mSeekScale->setVisible(false);
    }

    if (!gCommandLine.has("hide_menu")) {
        // The phone menu is a child of this state, while the desktop menu sits inside the state
        // bar and so needs that widget to exist.
        if (phone) {
            mMenu = std::make_unique<MenuPhone>(this, type);
        } else if (desktop && mLayout.stateBarBack) {
            mMenu = std::make_unique<MenuPC>(mLayout.stateBarBack);
        }
    }

    if (hostCallback) hostCallback(HOST_ENTER_EDIT, 0, "", 0);

    // Called before the return for player mode, so settings, screenshot, file info and the like
    // also work when a clip is only played.
    installHandlers();

    // Player mode ends here: no save, reset, export or aspect handler is set, no mode is stored
    // and no snapshot is taken. On phones the info button is shown again, after installHandlers
    // has hidden it.
    if (gPlayerMode) {
        if (phone) {
            if (mLayout.saveEditButton) mLayout.saveEditButton->setVisible(false);
            if (mLayout.aspectButton) mLayout.aspectButton->setVisible(false);
            if (mLayout.moreInfoButton) mLayout.moreInfoButton->setVisible(true);
        }
        return;
    }

    if (mLayout.saveEditButton) {
        mLayout.saveEditButton->setVisible(camera || phone);
        mLayout.saveEditButton->mOnClick = [this] {
            // A refused confirm stops before the save and keeps the state open. After the save no
            // question is needed, so the back call passes false.
            if (onConfirm() < 0) return;
            gKeyFrameManager.save();
            onBackButton(false);
        };
    }
    if (mLayout.resetEditButton) mLayout.resetEditButton->mOnClick = [this] { resetMakePointState(); };
    if (mLayout.exportPanoButton) mLayout.exportPanoButton->mOnClick = [this] { onExportClicked(); };

    if (mLayout.titleButton) {
        mLayout.titleButton->setVisible(true);
        std::string title = mTitle;
        if (camera && !isPlainSource()) {
            static const char* const modes[] = {"onecut_mode",     "track_mode",     "jpgtovideo_mode",
                                                "cut_video_mode",  "makepoint_mode", "gyro_editing_mode"};
            bool modeGiven = false;
            for (const char* m : modes) modeGiven = modeGiven || gCommandLine.has(m);
            if (!modeGiven) {
                // The camera screen's mode list (MenuOrvex) is not part of this program: the title
                // only carries the glyph that marks it.
                title += "\xEE\x80\x81";
            }
        }
        if (mLayout.titleButtonText) mLayout.titleButtonText->setText(title.c_str());
    }

    if (mLayout.aspectButton) {
        // A flat source has no choice of aspect. Phones offer it just in the make-point and
        // photo-view states, and not for a 2:1 panorama video.
        bool hidden = isFlatSource(gStitchInfo);
        if (phone && ((mType != KEYFRAME_MAKE_POINT && mType != KEYFRAME_JPG_VIEW) ||
                      isStitchedPanoramaVideo(gStitchInfo)))
            hidden = true;
        mLayout.aspectButton->setVisible(!hidden);
        mLayout.aspectButton->mOnClick = [this] { onAspectClicked(); };
    }
    updateAspectButtonText();

    if (mLayout.cutVideoButton) {
        mLayout.cutVideoButton->setVisible(gCommandLine.has("track_mode") || gCommandLine.has("jpgtovideo_mode"));
        mLayout.cutVideoButton->mOnClick = [] { pushUserEvent(ON_SWITCH_EDITOR_MODE, KEYFRAME_CUT_VIDEO, nullptr); };
    }

    // Without a stored value a photo counts as mode 3 and other media as mode 0. The preference is
    // written, and the views refreshed, only when the mode differs.
    const int stored = gMediaPreferences.getInt("editor_mode", gStitchInfo.isJpg() ? 3 : 0);
    if (stored != editorMode) {
        logInfo("editor mode changed to %d lastEditorMode:%d", int(editorMode), stored);
        gMediaPreferences.setString("editor_mode", std::to_string(int(editorMode)));
        if (gPlayerPanel) {
            // The views are refreshed at the first time that plays: 2 s when the kept ranges begin
            // there, and 0 when there are none.
            const auto ranges = keptRanges.load();
            gPlayerPanel->updateViews(!ranges || ranges->empty() ? 0 : ranges->front().first);
        }
    }

    // The photo aspect state edits key frames of type KEYFRAME_ASPECT. hasUnsavedEdits must use
    // the same mapping, or the two lists would not be comparable.
    gKeyFrameManager.getKeyFramesOfType(mType == KEYFRAME_ASPECT_PHOTO ? KEYFRAME_ASPECT : mType,
                                        mKeyFrameSnapshot);

    // Later sources win: the form's default (16:9 on the desktop, 9:16 elsewhere), then the
    // command line, then an aspect key frame at time 0. The leading "0" turns an empty argument
    // into 0 and leaves "2" as 2.
    int aspect = desktop ? 1 : 0;
    if (gCommandLine.has("aspect"))
        aspect = int(std::strtol(("0" + gCommandLine.getString("aspect")).c_str(), nullptr, 10));
    if (const KeyFrame* k = keyFrameOfTypeAt(KEYFRAME_ASPECT, -1, 0)) aspect = int(k->params[0]);
    if (gExportView) {
        gExportView->setAspectIndex(aspect);
        gExportView->updateLayout();
    }
    // Set a second time because the text reads mAspectIndex from the export view, which has just
    // changed.
    updateAspectButtonText();
}

void EditorStateEditBase::installHandlers() {
    EditLayout& l = mLayout;
    if (l.settingButton) {
        l.settingButton->mOnClick = [this] {
            setPlayState(false);
            // The old panel is destroyed before the new one is built. Assigning the new one
            // directly would have both alive for a moment.
            mSettingPanel.reset();
            mSettingPanel = std::make_unique<SettingPanel>(gEditorState ? gEditorState : this);
        };
    }
    if (l.screenShotButton) l.screenShotButton->mOnClick = [this] { takeScreenshot(); };
    if (l.moreInfoButton) {
        l.moreInfoButton->mOnClick = [this] {
            mMoreInfoPanel.reset();
            mMoreInfoPanel = std::make_unique<MoreInfoPanel>(this);
        };
        if (onPhoneForm()) l.moreInfoButton->setVisible(false);
    }
    if (l.fileInfoButton) {
        l.fileInfoButton->mOnClick = [this] {
            mFileInfoPanel.reset();
            mFileInfoPanel = std::make_unique<FileInfoPanel>(this, gStitchInfo);
        };
    }
    if (l.editButton) {
        // Hidden for flat photos only; a flat video keeps the button.
        l.editButton->setVisible(!(gStitchInfo.isJpg() && isFlatSource(gStitchInfo)));
        l.editButton->mOnClick = [] {
            const PanelsHost& host = panelsHost();
            if (host.openForEditing) host.openForEditing(gStitchInfo.url);
        };
    }
    if (l.deleteButton) l.deleteButton->mOnClick = [this] { deleteFile(); };
    if (l.collectButton) {
        // onFavoriteClicked reads the button's check to decide what to store, so the check must
        // start in step with the favourites.
        if (isFavorite(gStitchInfo.url)) l.collectButton->setCheck(true, false);
        l.collectButton->mOnClick = [this] { onFavoriteClicked(); };
    }
    if (l.openFileButton) {
        l.openFileButton->mOnClick = [] {
            setPlayState(false);
            const PanelsHost& host = panelsHost();
            if (host.showOpenFileDialog) host.showOpenFileDialog();
        };
    }
    if (l.versionUpdateTip) {
        const PanelsHost& host = panelsHost();
        l.versionUpdateTip->setVisible(host.offeredBuildNumber && host.offeredBuildNumber() > 1880);
    }
}

EditorStateEditBase::~EditorStateEditBase() {
    // The seek bar is a shared global that outlives the state, so it is detached first and does
    // not keep a parent that is gone.
    if (gSeekBar && gSeekBar->mParent) gSeekBar->setParent(nullptr);
    mExportDialog.reset();
    mSettingPanel.reset();
    mAspectMenu.reset();
    // The desktop menu is a child of mLayout.stateBarBack, so it goes here, while the layout's
    // widgets still exist.
    mMenu.reset();
    mKeyFrameSnapshot.clear();
    mSeekScale.reset();
    // The layout's widgets go with mLayout (a member), after this body.
    mFileInfoPanel.reset();
    mMoreInfoPanel.reset();
}

// ---- per frame and input ----

void EditorStateEditBase::drawSelf(UIPrograme&) {
    // A missing player counts as paused, so the controls stay visible. Setting the visibility
    // while drawing lets it follow playback and the key frames without an event of its own.
    const bool paused = !(gPlayerPanel && gPlayerPanel->isPlaying());
    if (mLayout.hideWhenPlayUI && !onDesktopForm()) mLayout.hideWhenPlayUI->setVisible(paused);
    if (mLayout.resetEditButton) {
        const bool shown = (onDesktopForm() || onCameraScreenForm()) && !gPlayerMode && hasKeyFrames();
        mLayout.resetEditButton->setVisible(shown);
    }
}

bool EditorStateEditBase::onKeyDown(SDL_Scancode key) {
    if (key == SDL_SCANCODE_AC_BACK) {
        onBackButton(true);
        return true;
    }
    // O counts as handled with or without Ctrl, but only Ctrl+O stops playback and opens the
    // dialog.
    if (key == SDL_SCANCODE_O) {
        if ((SDL_GetModState() & KMOD_CTRL) != 0) {
            setPlayState(false);
            const PanelsHost& host = panelsHost();
            if (host.showOpenFileDialog) host.showOpenFileDialog();
        }
        return true;
    }
    return false;
}

void EditorStateEditBase::onSDLMessage(const SDL_Event& e) {
    switch (e.type) {
        case ON_START_KEY_FRAME: {
            KeyFrame* k = gKeyFrameManager.startAddKeyFrame(startWindowFor(mType), currentPlayTime.load(), mType);
            // The result is passed on unchecked, so an override must expect null.
            onKeyFrameStart(k);
            requestRedraw();
            break;
        }
        case ON_STOP_KEY_FRAME:
            // Playback stops before the range is closed. The onKeyFrameStop hook runs after that,
            // when the key frame is no longer being recorded.
            setPlayState(false);
            gKeyFrameManager.stopAddKeyFrame();
            onKeyFrameStop();
            requestRedraw();
            break;
        case ON_DELETE_KEY_FRAME:
            deleteKeyFrame();
            requestRedraw();
            break;
        case ON_RESET_MAKE_POINT:
            resetMakePointState();
            break;
        case ON_SHOW_MENU:
            if (onDesktopForm() && mLayout.stateBarBack) mLayout.stateBarBack->setVisible(e.user.code != 0);
            break;
        case ON_CLEAR_ALL_EDITS:
            // Index 1 is 16:9. The menu is not built before the first click on the aspect button,
            // hence the null tests.
            if (isPanoramicSource() && mAspectMenu && mAspectMenu->aspectBG) mAspectMenu->aspectBG->setCheckIndex(1, true);
            updateAspectButtonText();
            break;
        case ON_UPDATE_CHECKED:
            if (mLayout.versionUpdateTip) mLayout.versionUpdateTip->setVisible(e.user.code == 1);
            break;
        case ON_EXPORT_REQUEST:
            if (e.user.code == 0) onExport();
            break;
        default:
            break;
    }
}

bool EditorStateEditBase::isTrackingActive() {
    return gDetection && gDetection->hasTarget();
}

// ---- the overridable operations ----

int EditorStateEditBase::onConfirm() {
    // 0 lets the save button go on to save and leave; an override returns a negative value to
    // refuse.
    return 0;
}

void EditorStateEditBase::onKeyFrameStart(KeyFrameBase*) {}

void EditorStateEditBase::onKeyFrameStop() {}

void EditorStateEditBase::deleteKeyFrame() {
    // Uses the same window rule as the start of a key frame, so that the delete looks where the
    // recording was put.
    gKeyFrameManager.deleteKeyFrameAt(startWindowFor(mType), currentPlayTime.load(), mType);
}

void EditorStateEditBase::resetControls() {}

void EditorStateEditBase::showKeyFrameLabels(UIBase*) {}

bool EditorStateEditBase::hasKeyFrames() {
    // A state that does not override this never shows the reset button, because drawSelf asks
    // here.
    return false;
}

bool EditorStateEditBase::hasUnsavedEdits() {
    std::vector<KeyFrameBase> now;
    gKeyFrameManager.getKeyFramesOfType(mType == KEYFRAME_ASPECT_PHOTO ? KEYFRAME_ASPECT : mType, now);
    // The lists are compared pair by pair in the order the manager gives them. One key frame moved
    // from 1 s to 2 s is found by its t0, an added or deleted one by the count.
    if (now.size() != mKeyFrameSnapshot.size()) return true;
    for (size_t i = 0; i < now.size(); ++i) {
        if (!sameKeyFrame(now[i], mKeyFrameSnapshot[i])) return true;
    }
    return false;
}

KeyFrame* EditorStateEditBase::findKeyFrameAt(int64_t timeUs) {
    if (mType == KEYFRAME_NONE) return nullptr;
    return keyFrameOfTypeAt(mType, currentWindowId(), timeUs);
}

void EditorStateEditBase::onBackButton(bool ask) {
    setPlayState(false);
    // The question does not block: this call returns at once, and the state is left from the
    // callback if the user agrees. The callback captures nothing, since leaveEditState needs no
    // object.
    if (ask && hasUnsavedEdits()) {
        askDialog(nullptr, "cancelEditPromptInfo",
                  [](bool confirmed) {
                      if (confirmed) leaveEditState();
                  },
                  "ConfirmOption", "cancelOption");
        return;
    }
    leaveEditState();
}

void EditorStateEditBase::onExport() {
    if (!gPlayerPanel) return;
    const StitchVideo::StitchInfo& media = gPlayerPanel->exportSource();
    // A photo is exported as a video made from it, so it gets its own settings dialog.
    if (media.isJpg()) {
        mExportDialog.reset();
        mExportDialog = std::make_unique<ExportSettingJpgToMp4>(this, gPlayerPanel);
        return;
    }
    // Videos of 5760 x 2880 or 1920 x 1080 take this branch. One exactly twice as high as wide,
    // such as 2880 x 5760, goes on to the panorama settings below.
    if (media.isVideo() && media.height != media.width * 2) {
        StitchVideo::ExportInfo info;
        info.isPano = true;
        info.hasAudio = true;
        info.useGpuEncoder = true;
        // Off the desktop, a local clip with neither cuts nor mirroring is treated apart: the
        // camera screen shows a tip and starts no export, while the other forms open the dialog
        // with size, bitrate and codec left at their defaults.
        if (!onDesktopForm() && !media.isRemoteVideo() && !media.isFdVideo() &&
            !gKeyFrameManager.hasKeyFrame(-1, KEYFRAME_CUT_VIDEO) && gMediaPreferences.getInt("mirrorImage", 0) == 0) {
            if (onCameraScreenForm()) {
                toast("PlaneVideoNotCutTip");
            } else {
                gPlayerPanel->openExportingDialog(info, 1, false);
            }
            return;
        }
        // From here the export takes over the size, bitrate and frame rate of the source; a codec
        // named "NONE" becomes h265.
        info.isPano = isStitchedPanoramaVideo(media);
        info.width = media.width;
        info.height = media.height;
        info.bitrate = media.bitrate;
        info.fps = media.isJpg() ? 0 : media.fps;
        info.codec = media.codecName == "NONE" ? "h265" : media.codecName;
        gPlayerPanel->openExportingDialog(info, 1, true);
        return;
    }
    mExportDialog.reset();
    mExportDialog = std::make_unique<ExportSettingPanoMp4>(this, gPlayerPanel, "normal");
}

void EditorStateEditBase::takeScreenshot() {
    const int n = gMediaPreferences.getInt("Screen_count", 0);
    // The counter grows only after a picture was written, so a cancelled number is proposed again:
    // count 4 proposes "_04", and 5 is stored on success.
    if (saveScreenshot(screenshotProposal(gStitchInfo.url, n)))
        gMediaPreferences.setString("Screen_count", std::to_string(n + 1));
}

// ---- shared helpers ----

int EditorStateEditBase::leaveEditStateMode(bool cameraScreen, int stored) {
    // Off the camera screen the stored mode is ignored and the make-point state follows. On it, 1
    // to 3 have states of their own choosing and other values, such as 0, also lead to make-point.
    if (!cameraScreen) return KEYFRAME_MAKE_POINT;
    switch (stored) {
        case 1:
            return KEYFRAME_ONE_CUT;
        case 2:
            return 9;  // no state of its own: the empty state
        case 3:
            return KEYFRAME_JPG_VIEW;
        default:
            return KEYFRAME_MAKE_POINT;
    }
}

void EditorStateEditBase::leaveEditState() {
    const bool camera = onCameraScreenForm();
    const int stored = camera ? gMediaPreferences.getInt("editor_mode", gStitchInfo.isJpg() ? 3 : 0) : 0;
    // The switch is posted as an event rather than done here, so the button handler that led here
    // can finish first.
    pushUserEvent(ON_SWITCH_EDITOR_MODE, leaveEditStateMode(camera, stored), nullptr);
}

bool EditorStateEditBase::saveScreenshot(const std::string& proposedPath) {
    setPlayState(false);
    std::string proposal = proposedPath;
    // A proposal on a camera card is moved to the user's Desktop folder before the dialog opens.
    // Without such a folder the screenshot is given up.
    if (liesUnderDcimFolder(proposal)) {
        proposal = proposalOutsideCameraCard(proposal, userDesktopFolder());
        if (proposal.empty()) {
            logError("saveScreenshot: no Desktop folder for a source on a camera card");
            return false;
        }
    }
    logInfo("srcPath:%s", proposal.c_str());
    if (!gPlayerPanel || !gPlayerPanel->mExportSaveDialog) return false;
    const std::optional<std::string> chosen =
        gPlayerPanel->mExportSaveDialog(getLocalizedText("SaveScreenshotTip"), proposal, "*.jpg");
    // No path means that the user cancelled: false is returned without a message, and the counter
    // stays as it is.
    if (!chosen || chosen->empty()) return false;

    StitchVideo::ExportInfo info;
    info.outputPath = *chosen;
    const float a = gPlayerPanel->getViewAspect();
    // The aspect is a float, so 2:1 is tested with a small tolerance. Such a view is written as a
    // panorama of fixed size.
    if (std::fabs(a - 2) < 0.0001f) {
        info.isPano = true;
        info.width = 4096;
        info.height = 2048;
    } else {
        info.isPano = false;
        // The shorter side is 1440: an aspect of 1.5 gives 2160 x 1440, and 0.5 gives 1440 x 2880.
        // Fractions of a pixel are cut off.
        if (a >= 1) {
            info.width = int(a * 1440);
            info.height = 1440;
        } else {
            info.width = 1440;
            info.height = int(1440 / a);
        }
    }
    info.hasAudio = true;
    // The logo is updated for the picture's size before the picture is written.
    gPlayerPanel->updateWatermarkLogo(false, info.width, info.height);
    const int result = gPlayerPanel->exportJpg(info);
    // 100 and above: the picture is written, only its thumbnail is missing.
    if (result != 0 && result < 100) {
        logError("saveScreenshot: writing %s failed (%d)", chosen->c_str(), result);
        toast((std::string(getLocalizedText("ScreenshotSaveFailTip")) + *chosen).c_str());
        return false;
    }
    toast((std::string(getLocalizedText("ScreenshotSaveTip")) + *chosen).c_str());
    return true;
}

void EditorStateEditBase::showKeyFrameRanges(KeyFrameType type, UIBase* labelLayer) {
    const int window = currentWindowId();
    for (KeyFrame& k : gKeyFrameManager.mKeyFrames) {
        if (k.type != type) continue;
        // Labels are made on first need. With a null layer none are made, and only the visibility
        // of existing ones is updated.
        if (!k.label && labelLayer) {
            k.label = createKeyFrameLabel(labelLayer, &k);
            if (k.label) k.label->updateLayout();
        }
        if (!k.label) continue;
        // Speed, cut and split-screen ranges show in whichever window is current. With window 1
        // current, a tracking range of window 0 is hidden, but a speed range of window 0 stays
        // visible.
        const bool shown = k.wid == window || k.wid == -1 || type == KEYFRAME_CHANGE_SPEED ||
                           type == KEYFRAME_CUT_VIDEO || type == KEYFRAME_SPLIT_SCREEN;
        k.label->setVisible(shown);
    }
}

void EditorStateEditBase::deleteViewKeyFrame() {
    const int w = currentWindowId();
    const int64_t t = currentPlayTime.load();
    // A make-point key frame near the play time goes first and alone. The tracking range around
    // that time is deleted only when there is no such point, so it can take a second call.
    if (keyFrameOfTypeAt(KEYFRAME_MAKE_POINT, w, t)) {
        gKeyFrameManager.deleteKeyFrameAt(w, t, KEYFRAME_MAKE_POINT);
    } else if (KeyFrame* range = keyFrameOfTypeAt(KEYFRAME_AI_TRACK, w, t)) {
        // The times are copied because the loop below erases from the container that range points
        // into.
        const int64_t t0 = range->t0, t1 = range->t1;
        for (auto it = gKeyFrameManager.mKeyFrames.begin(); it != gKeyFrameManager.mKeyFrames.end();) {
            // Points inside the range, ends included, go with it when their params[0] is -1. For a
            // range from 2 s to 6 s, such a point at 3 s is erased, while one at 7 s, or one at 3
            // s with another value, stays.
            const bool zoomOnly = it->type == KEYFRAME_MAKE_POINT && (w == -1 || it->wid == w) && it->t0 >= t0 &&
                                  it->t0 <= t1 && it->params[0] == -1;
            it = zoomOnly ? gKeyFrameManager.mKeyFrames.erase(it) : std::next(it);
        }
        gKeyFrameManager.deleteKeyFrameAt(w, t, KEYFRAME_AI_TRACK);
        // The loop erased points directly from the manager's list, so the changed list is
        // published here by hand.
        gKeyFrameManager.publishSnapshot();
        if (mType == KEYFRAME_MAKE_POINT) gKeyFrameManager.save();
    }
    if (gPlayerPanel) gPlayerPanel->updateViews(t);
    pushUserEvent(ON_VIEW_CHANGED, 0, nullptr);
}

void EditorStateEditBase::deleteFile() {
    const std::string source = gStitchInfo.url;
    // Files on a camera card are not deleted: the user gets a notice with one button and no
    // callback.
    if (liesUnderDcimFolder(source)) {
        askDialog(nullptr, "DeletionTip", nullptr, "getInfo", nullptr);
        return;
    }
    setPlayState(false);
    const std::string name = std::filesystem::path(source).filename().string();
    const std::string text = std::string(getLocalizedText("DeleteInfo")) + name + "?";
    // The answer comes after this state may have gone: it holds only copies, and the trash move
    // runs once the player has closed (leaving deletes the player and this state).
    askDialog(nullptr, text.c_str(),
              [source](bool confirmed) {
                  if (!confirmed) return;
                  const PanelsHost& host = panelsHost();
                  auto finish = [source] {
                      bool moved = false;
                      // A failure by exception is logged and then treated like a refused move, so
                      // the user still sees the failure text.
                      try {
                          moved = moveToRecycleBin({source});
                      } catch (const std::exception& e) {
                          logError("deleteFile %s: %s", source.c_str(), e.what());
                      }
                      const PanelsHost& after = panelsHost();
                      if (!moved) {
                          toast("DeleleFailTip");
                      } else if (after.reloadExplorer) {
                          after.reloadExplorer();
                      }
                  };
                  // With backThen the host gets the move as a follow-up to closing the player;
                  // without it the move runs at once.
                  if (host.backThen) {
                      host.backThen(finish);
                  } else {
                      finish();
                  }
              },
              "ConfirmOption", "cancelOption");
}

void EditorStateEditBase::resetMakePointState() {
    setPlayState(false);
    askDialog("resetOption", mResetTipTag.c_str(),
              [](bool confirmed) {
                  // The state is looked up when the answer comes, so the key frames deleted are
                  // those of the state current at that time, whatever their type.
                  if (!confirmed || !gEditorState) return;
                  logInfo("on mResetEditButton");
                  gKeyFrameManager.deleteKeyFramesOfType(gEditorState->mType);
                  // Runs after the deletion, so the controls are reset with the key frames already
                  // gone. A state not derived from this class has no controls to reset.
                  if (auto* state = dynamic_cast<EditorStateEditBase*>(gEditorState)) state->resetControls();
                  requestRedraw();
              },
              "ConfirmOption", "cancelOption");
}

void EditorStateEditBase::updateAspectButtonText() {
    if (!mLayout.aspectButton) return;
    TextLabel* text = mLayout.aspectButton->findChildTextLabel();
    if (!text) return;
    // Without an export view the button shows 16:9, the same index that buildAspectMenu checks in
    // that case.
    const int index = gExportView ? gExportView->mAspectIndex : 1;
    text->setLiteralText(aspectButtonText(index, checkedInTree(mLayout.aspectButton)).c_str());
}

int EditorStateEditBase::startWindowFor(int type) {
    // These types apply to the whole clip and are kept in window 0. With window 2 current, a cut
    // is started in window 0, but a tracking range in window 2.
    if (type == KEYFRAME_CUT_VIDEO || type == KEYFRAME_CHANGE_SPEED || type == KEYFRAME_SPLIT_SCREEN ||
        type == KEYFRAME_HUD)
        return 0;
    return currentWindowId();
}

int EditorStateEditBase::currentWindowId() {
    PanoView* view = gExportView ? gExportView->currentPanoView() : nullptr;
    return view ? view->mWindow : 0;
}

void EditorStateEditBase::leavePlayer() {
    // Closing the player can delete the calling state, so this uses globals only. Both callbacks
    // are optional, and the host is told after the player was asked to close.
    if (gPlayerPanel && gPlayerPanel->mBackRequest) gPlayerPanel->mBackRequest();
    if (hostCallback) hostCallback(HOST_PLAYER_CLOSED, 0, "", 0);
}

bool EditorStateEditBase::adoptSeekBar() {
    // A photo has no time to seek in.
    if (!gSeekBar || (gPlayerPanel && gPlayerPanel->showsPhoto())) return false;
    // The parent is set first, because the layout that follows depends on it. False tells the
    // caller that no seek bar was taken over.
    gSeekBar->setParent(this);
    gSeekBar->updateLayout();
    gSeekBar->refresh();
    return true;
}

// ---- chrome handlers ----

void EditorStateEditBase::onBackClicked() {
    // Phones and camera screens may ask before leaving. The desktop never asks here: it ends a
    // running recording, saves and closes the player.
    if (!onDesktopForm()) {
        onBackButton(true);
        return;
    }
    if (KeyFrameBase* adding = gKeyFrameManager.mEditingKeyFrame) {
        const int type = adding->type;
        // Type and start are copied before the recording is stopped, because the deletion below
        // needs them and should not rely on the pointer.
        const int64_t t0 = adding->t0;
        gKeyFrameManager.stopAddKeyFrame();
        // An unfinished cut never survives leaving: it is dropped, the rest is kept.
        if (type == KEYFRAME_CUT_VIDEO) gKeyFrameManager.deleteKeyFrameAt(-1, t0, KEYFRAME_CUT_VIDEO);
    }
    setPlayState(false);
    gKeyFrameManager.save();
    leavePlayer();
}

void EditorStateEditBase::onExportClicked() {
    setPlayState(false);
    // Applies the limit of EditorStateCutVideo::keptDurationAccepted to the export button, so the
    // two must stay in step. Two cuts of 400000 microseconds add up to 800000 and are refused;
    // 1000000 passes.
    if (gKeyFrameManager.hasKeyFrame(-1, KEYFRAME_CUT_VIDEO) && !onDesktopForm() &&
        gCommandLine.has("cut_video_mode")) {
        int64_t sum = 0;
        for (const KeyFrame& k : gKeyFrameManager.mKeyFrames) {
            if (k.type != KEYFRAME_CUT_VIDEO) continue;
            sum += k.t1 == k.t0 ? 1 : std::llabs(k.t1 - k.t0);
        }
        if (sum <= 999999) {
            logInfo("unSaveCutVideoDuration:%d < 1s", int(sum == 0 ? 1 : sum));
            askDialog(nullptr, "trimInfo", nullptr, "getInfo", nullptr);
            return;
        }
    }
    onExport();
}

void EditorStateEditBase::onFavoriteClicked() {
    // The button's check decides, not the stored list: checked adds the file to the favourites,
    // unchecked takes it out.
    const bool on = checkedInTree(mLayout.collectButton);
    setFavorites(on, {gStitchInfo.url});
    pushUserEvent(ON_LOCAL_FILES_CHANGED, on ? 1 : 0, nullptr);
}

void EditorStateEditBase::buildAspectMenu() {
    mAspectMenu = std::make_unique<AspectLayout>();
    LayoutManager::createLayout(this, *mAspectMenu, embeddedLayoutAspectMenu());
    AspectLayout& a = *mAspectMenu;
    if (a.aspectPos && mLayout.aspectButton) {
        const UIRect& r = mLayout.aspectButton->mRect;
        // The pop-up is centred on the button and placed from its y0 edge. With this state at 0, 0
        // and a scale of 2, a button from x 300 to 400 with y0 at 200 gives position 175, 90.
        a.aspectPos->mPosX = int(((r.x0 + r.x1) / 2 - mRect.x0) / UI_SCALE);
        a.aspectPos->mPosY = int((r.y0 - mRect.y0) / UI_SCALE) - 10;
        a.aspectPos->updateLayout();
    }
    if (a.background) {
        a.background->mCloseCallback = [this] {
            mAspectMenu->background->setVisible(false);
            // The button's check must be cleared too, because onAspectClicked shows the menu by
            // that check and the button text takes its glyph from it.
            if (mLayout.aspectButton) mLayout.aspectButton->setCheck(false, true);
            updateAspectButtonText();
        };
    }
    if (a.aspectBG) {
        a.aspectBG->onItemChecked = [this](const UIBase*, int index) {
            if (gExportView) {
                gExportView->setAspectIndex(index);
                gExportView->updateLayout();
            }
            // For interval and burst photos on phones the choice changes the view but is neither
            // made a key frame nor saved.
            if (!(gStitchInfo.isIntervalOrBurstPhoto() && onPhoneForm())) {
                gKeyFrameManager.setAspectKeyFrame(index);
                gKeyFrameManager.save();
            }
            // The host is told of the aspect in both cases, saved or not.
            if (hostCallback) hostCallback(HOST_ASPECT, float(index), "", 0);
            updateAspectButtonText();
            requestRedraw();
        };
        a.aspectBG->setCheckIndex(gExportView ? gExportView->mAspectIndex : 1, true);
    }
}

void EditorStateEditBase::onAspectClicked() {
    // The menu is built on the first click and then kept. Its visibility follows the button's
    // check, so a click that clears the check hides it.
    if (!mAspectMenu) buildAspectMenu();
    updateAspectButtonText();
    if (mAspectMenu->background) mAspectMenu->background->setVisible(checkedInTree(mLayout.aspectButton));
}

}  // namespace Editor
