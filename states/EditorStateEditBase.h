#pragma once
// The base of every editor state that edits key frames or shows the editing chrome: the top bar
// built from one embedded layout (back, aspect, favourite, information, open, settings, reset,
// screenshot, done and export, in the desktop, phone and camera-screen variants and their player
// mode ones), the editor menu, the zoom slider and the pop-ups those buttons open. It turns the
// seek bar's start, stop and delete events into key-frame operations of the state's own kind,
// keeps a snapshot of the state's key frames taken on entry so that leaving can ask about unsaved
// edits, and offers the virtual operations below that the concrete states override.
//
// The concrete states live in this folder and are registered with the framework's factory by
// registerEditingStates (EditingStates.h), which the program calls at start.
//
// Threads: UI thread only, with the GL context current (the layouts make textures).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/EditorMode.h"
#include "editor/EditorStateBase.h"
#include "player/PlayerStart.h"
#include "seekbar/TimelineEditing.h"
#include "timeline/KeyFrame.h"
#include "ui/LayoutBase.h"

namespace Editor {

class Button;
class ButtonGroup;
class ColorLabel;
class ExportSettingBase;
class FileInfoPanel;
class HorizontalLayout;
class ImageLabel;
class MenuBase;
class MoreInfoPanel;
class PopMenuBlockEvent;
class SeekScale;
class SettingPanel;
class TextLabel;

// Source classes of the opened media (gStitchInfo unless given); isPanoramicSource and
// isPlainSource of a record are the player's (player/PlayerStart.h).
bool isPanoramicSource();
// A video whose width is twice its height (a stitched panorama file).
bool isStitchedPanoramaVideo(const StitchVideo::StitchInfo& media);
// A photo or video that is not panoramic.
bool isFlatSource(const StitchVideo::StitchInfo& media);
bool isPlainSource();

// The device form tests the states use (gDeviceInfo; the desktop without one).
bool onDesktopForm();
bool onPhoneForm();
bool onCameraScreenForm();

// The aspect names of the aspect indices 0..4 ("9:16", "16:9", "1:1", "4:3", "21:9"); "16:9" for
// any other index.
const char* aspectName(int index);
// The aspect button's text: the name, a blank and the open (U+E002) or closed (U+E001) glyph.
std::string aspectButtonText(int index, bool open);

// The at-time rule over the key-frame list for one kind: a point key frame is taken when it lies
// strictly nearer to `timeUs` than the best so far (starting at the manager's snap tolerance), a
// range when t0 <= timeUs <= t1; the last one taken wins. Window -1 (either side) matches any
// window; the key frame being added is skipped. Null when none.
KeyFrame* keyFrameOfTypeAt(int type, int window, int64_t timeUs);

// The proposed screenshot path of a source: its folder, its stem, "_screenshot_%02d" of `count`
// and ".jpg".
std::string screenshotProposal(const std::string& source, int count);

class EditorStateEditBase : public EditorStateBase, public TimelineEditing {
public:
    // The widgets of the editing layout, bound in this order; an id the form's block lacks stays
    // null.
    struct EditLayout : LayoutBase {
        EditLayout();
        Button* aspectButton = nullptr;
        Button* backButton = nullptr;
        Button* collectButton = nullptr;
        ImageLabel* cutVideoButton = nullptr;
        Button* deleteButton = nullptr;
        Button* editButton = nullptr;
        Button* exportPanoButton = nullptr;
        Button* fileInfoButton = nullptr;
        UIBase* hideWhenPlayUI = nullptr;
        Button* moreInfoButton = nullptr;
        Button* openFileButton = nullptr;
        Button* resetEditButton = nullptr;
        Button* saveEditButton = nullptr;
        Button* saveMakePointButton = nullptr;
        Button* screenShotButton = nullptr;
        Button* settingButton = nullptr;
        ColorLabel* stateBarAndMenu = nullptr;
        UIBase* stateBarBack = nullptr;
        HorizontalLayout* titleButton = nullptr;
        TextLabel* titleButtonText = nullptr;
        ImageLabel* versionUpdateTip = nullptr;
    };

    // The widgets of the aspect pop-up.
    struct AspectLayout : LayoutBase {
        AspectLayout();
        PopMenuBlockEvent* background = nullptr;
        UIBase* aspectPos = nullptr;
        UIBase* aspectBound = nullptr;
        ButtonGroup* aspectBG = nullptr;
    };

    // Builds the chrome under `parent` (the player's editor-state layer), pauses playback and
    // shows the play/pause image; outside player mode also the snapshot of this state's key
    // frames, the "editor_mode" preference and the view aspect.
    EditorStateEditBase(UIBase* parent, KeyFrameType type, const char* titleTag, EditorMode editorMode);
    // Detaches the seek bar (it outlives the state) and deletes everything the state opened.
    ~EditorStateEditBase() override;

    // Every frame: the chrome's visibility (hidden while playing on the non-desktop forms) and
    // the reset button. Subclasses call it from their own drawSelf.
    void drawSelf(UIPrograme& ctx) override;
    // The back key leaves (asking about unsaved edits); Ctrl+O opens the open dialog (O alone is
    // consumed and does nothing).
    bool onKeyDown(SDL_Scancode key) override;
    // The seek bar's start, stop and delete events, the reset request, the menu's visibility, the
    // clear-all answer, the update tip and the host's export request. Subclasses call it first.
    void onSDLMessage(const SDL_Event& e) override;
    // True while the AI-tracking client has a selected target.
    bool isTrackingActive() override;

    // --- the operations the concrete states override ---
    // A negative result stops the done button from saving and leaving.
    virtual int onConfirm();
    // Right after a key frame of the state's kind was started (null when the start was refused).
    virtual void onKeyFrameStart(KeyFrameBase* keyFrame);
    // Right after the key frame being added was finished.
    virtual void onKeyFrameStop();
    // Deletes the state's key frame at the current time.
    virtual void deleteKeyFrame();
    // Leaves the state, asking first (when `ask`) while there are unsaved edits.
    virtual void onBackButton(bool ask);
    // Opens the export that fits the source.
    virtual void onExport();
    // Saves a still of the view beside the source.
    virtual void takeScreenshot();
    // Puts the state's own controls back after its key frames were cleared.
    virtual void resetControls();
    // Creates and shows the timeline labels of the key frames the state shows (the thumbnail bar
    // calls it every frame with its label layer).
    virtual void showKeyFrameLabels(UIBase* labelLayer);
    // Whether the state has key frames of its own (the menus and the reset button ask).
    virtual bool hasKeyFrames();
    // Whether the state's key frames differ from the snapshot taken on entry.
    virtual bool hasUnsavedEdits();
    // The state's key frame at a time (the seek bar asks), or null.
    KeyFrame* findKeyFrameAt(int64_t timeUs) override;

    // --- shared helpers ---
    // Pushes the switch that leaves an editing state (mode 1; on the camera screen by the media's
    // "editor_mode").
    static void leaveEditState();
    // The mode leaveEditState pushes for a form and a stored "editor_mode".
    static int leaveEditStateMode(bool cameraScreen, int storedEditorMode);
    // Saves a still at a proposed path through the save dialog (a camera card's folder replaced
    // by the Desktop). True only when the file was written; a failed write shows an error toast.
    static bool saveScreenshot(const std::string& proposedPath);
    // Creates the labels of one kind's key frames in the label layer where missing and shows
    // those of the current window (or of every window for the window-wide kinds).
    static void showKeyFrameRanges(KeyFrameType type, UIBase* labelLayer);
    // The delete of the make-point and AI-tracking states: the make-point key frame at the play
    // head, else the AI-tracking range there with the zoom-only key frames inside it.
    void deleteViewKeyFrame();
    // The delete handler of the player-mode bar: asks, then leaves the player and moves the
    // source to the trash (refused for a camera card).
    void deleteFile();
    // The reset question; on confirmation the current state's key frames go and resetControls.
    void resetMakePointState();
    // The aspect button's text from the export view's aspect index and the pop-up's state.
    void updateAspectButtonText();
    // The window a key frame of `type` is started with: window 0 for the kinds that always live
    // in window 0 (cut, speed, split screen, HUD), else the current pano view's window.
    static int startWindowFor(int type);
    // The current pano view's window id; 0 without an export view.
    static int currentWindowId();
    // Leaves the player (the main window's back request, then HOST_PLAYER_CLOSED), after the
    // current event has been dispatched.
    static void leavePlayer();
    // Moves the player's seek bar under this state (the states that show the timeline call it in
    // their constructors; the base's destructor detaches it again). False without a seek bar.
    bool adoptSeekBar();

    // --- handlers of the chrome, public for the states that reuse them ---
    void onBackClicked();
    void onExportClicked();
    void onAspectClicked();
    void onFavoriteClicked();

    int mEditorMode = EDITOR_MODE_NORMAL;
    std::unique_ptr<MoreInfoPanel> mMoreInfoPanel;
    std::unique_ptr<FileInfoPanel> mFileInfoPanel;
    std::string mResetTipTag = "clearClipToDefaultInfo";
    EditLayout mLayout;
    std::unique_ptr<SeekScale> mSeekScale;  // null for plain sources and in player mode
    std::vector<KeyFrameBase> mKeyFrameSnapshot;
    std::unique_ptr<MenuBase> mMenu;
    std::unique_ptr<AspectLayout> mAspectMenu;
    std::unique_ptr<SettingPanel> mSettingPanel;
    std::unique_ptr<UIBase> mExportDialog;

private:
    void installHandlers();
    void buildAspectMenu();
};

}  // namespace Editor
