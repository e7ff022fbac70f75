#pragma once
// The panel that shows one opened media: it owns the decoder threads' shared state and the pool
// of decoded frame sets, the export view that turns a set into the panorama, and the current
// editor state's layer; its draw is the playback clock, which paces the frames by the frame rate
// and the speed key frames and hands the due set to the export view.
//
// While it lives the panel is the timeline's host (TimelineHost): the seek bar it owns, and the
// key-frame labels in that bar's strip, seek and read the frame rate through it. Until the
// editing states that place the seek bar exist, the panel places the bar itself under any state
// that left it unplaced (the photo view excepted), so that a timeline is there to seek with.
//
// It starts exports and still captures (PlayerPanelExport.cpp) and hosts the exporting panel
// while one runs; the clock feeds that panel every frame.
//
// Its dialogs and toasts belong to the main window: they go through hooks the main window sets
// (setMessageDialog, setToast). Until the editing states exist, the panel shows the play/pause
// image itself after a switch to a mode whose state is not built, as an editing state does when
// it starts. Outside the player mode it owns the AI-tracking client (gDetection).
//
// Threads: the UI thread, with its GL context current, owns and drives the panel. The decoder
// and preview threads of PlayerDecodeState run while the panel lives; they read the requests and
// write the reports of the decode state, and call getFrameStep.
#include <EGL/egl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export/ExportDialogHost.h"
#include "export/ExportingPanel.h"
#include "player/PlayerDecodeState.h"
#include "player/PlayerExportStart.h"
#include "render/UIPrograme.h"
#include "seekbar/SeekBar.h"
#include "seekbar/TimelineHost.h"
#include "stitch/SensorHelperApi.h"
#include "timeline/PlaybackClock.h"
#include "ui/UIBase.h"
#include "views/Detection.h"

class FboBuffer;

namespace Editor {

class AudioUtil;
class ExportView;
class ImageLabelPlayPause;

class PlayerPanel : public UIBase, public TimelineHost, public ExportingPanelHost, public ExportDialogHost {
public:
    // audio: the main window's sound player (not owned; may be null). `now` is the pacing clock in
    // steady nanoseconds (the steady clock when empty).
    PlayerPanel(UIBase* parent, AudioUtil* audio, PlaybackPacer::Clock now = {});
    // Stops and joins the threads before anything they use goes, then the editor state, the
    // export view and the frame sets (the UI context must be current).
    ~PlayerPanel() override;

    // Opens the program's media record (gStitchInfo): 0, or 1 when the media cannot be probed or
    // the decoder threads cannot start; after 1 no thread is left.
    int init();
    // The same over another media record and GL context (tests and harness windows).
    int init(StitchVideo::StitchInfo& media, EGLDisplay display, EGLContext context);

    // Applies a key-frame template text ("|" between lines) to the open media, saves it to the
    // media's key-frame file (the key-frame path rule) and rebuilds the kept ranges; nothing for an
    // empty text.
    void applyTemplate(const std::string& text);
    // The motion log's markers as key frames of type KEYFRAME_SENSOR_EVENT (window -1, a point's
    // width when a marker has no duration). The list is rebuilt only when its last marker is not
    // there yet; true when it was.
    static bool applySensorMarkers(const std::vector<algo::SensorMarker>& markers);
    // The key-frame file of `media`: option "k" when given; none in player and gyro-editing
    // modes; else the per-user file of the media. Empty: nothing is read or saved.
    static std::string keyFramePath(const StitchVideo::StitchInfo& media);

    // Switches the editor state (no change for the current mode).
    void setEditorMode(int mode);
    // Places the view area: `bottom` points kept free below it, `topOffset` added to the form's
    // top edge (points).
    void setViewInsets(float bottom, float topOffset);

    // The playback clock: shows the next due frame set through the export view.
    void drawSelf(UIPrograme& ctx) override;
    bool onKeyDown(SDL_Scancode key) override;
    bool onClick(float clickCount) override;
    bool onHover(float x, float y) override;
    void onSDLMessage(const SDL_Event& e) override;

    // Stores the play state and, when it changed, announces it (ON_PLAY_STATE_CHANGED).
    void setPlayState(bool playing);
    // Stores the play state only: for the program's setPlayState, which announces it itself.
    void storePlaying(bool playing);
    void togglePlay();
    // Moves playback to `timeUs`: the decoder seeks and the next frame is shown although paused.
    void requestSeek(int64_t timeUs) override;
    // What the seek bar reports: a drag starts (play pauses), a drag ends at `timeUs` (seek), the
    // position moved while dragging (the scrub frame).
    void onSeekBar(SEEK_BAR_MESSAGE message, int64_t timeUs);
    // Applies the view key frames at `timeUs` to every pano view.
    void updateViews(int64_t timeUs) override;

    // TimelineHost (requestSeek above).
    void hideControls(bool hide, bool notifyHost) override;
    void setRangesChanged() override { mDecode.mRangesChanged = true; }
    float frameRate() override;
    int currentWindow() override;
    void showMessageDialog(const char* title, const char* text, std::function<void(bool)> result,
                           const char* confirm, const char* cancel) override;
    // The main window's dialog; without one a dialog request is logged and not answered.
    // optionKey: the dialog offers to stop asking for good under that key (null: it does not).
    using MessageDialog =
        std::function<void(const char* title, const char* text, std::function<void(bool)> result,
                           const char* confirm, const char* cancel, const char* optionKey)>;
    void setMessageDialog(MessageDialog dialog) { mMessageDialog = std::move(dialog); }
    // The main window's toast (a localisation tag, with or without the icon); without one a toast
    // is logged.
    using Toast = std::function<void(const char* textTag, bool showIcon)>;
    void setToast(Toast toast) { mToast = std::move(toast); }

    // The answer of the clear-all question: with `confirmed`, every key frame, the key-frame
    // file and the media's preferences go, and the editor starts over in mode 1 at the start.
    void clearAllEdits(bool confirmed);
    // Shows or hides the play/pause image over the view, creating it on first use (in player mode
    // its click plays and pauses). Showing restarts its hide timer.
    void setPlayStateButtonVisable(bool visible);
    // The opened media is a photo: no seek bar, no play control.
    bool showsPhoto() const;
    ImageLabelPlayPause* playPauseImage() { return mPlayPauseImage; }
    // Deletes the play/pause image (a photo has no play control); a later show makes a new one.
    void removePlayPauseImage();
    // The application went to the background (and playback paused for it) and has not come back
    // to the foreground with the decoder resumed yet.
    bool inBackground() const { return mInBackground; }
    // Media time from the frame at `timeUs` to the next (UI and decoder threads).
    int64_t getFrameStep(int64_t timeUs);
    // The play time after the frame at `timeUs`, over the kept ranges (UI and decoder threads).
    int64_t nextPlayTime(int64_t timeUs);

    bool isPlaying() const { return mDecode.mPlaying.load(); }
    bool loops() const { return mLoop; }
    // The clock's time: of the frame due next while playing.
    int64_t playhead() const { return mPlayhead; }
    // Frame sets shown by the clock so far.
    int64_t shownFrames() const { return mShownFrames; }
    PlayerDecodeState& decodeState() { return mDecode; }
    ExportView* exportView() { return mExportView; }
    SeekBar* seekBar() { return mSeekBar; }
    UIBase* viewArea() { return mViewArea; }
    bool controlsVisible() const { return mControlsVisible; }

    // --- back request (shell) ---
    // Escape and the mouse's back button call it: the owner's way back (on the desktop, to the
    // explorer). Going back deletes this panel, so the owner must run it after the key's dispatch
    // has returned. Unset: Escape is not handled.
    std::function<void()> mBackRequest;
    // --- end back request ---

private:
    // Gives every ready pool set back to the decoder.
    void giveBackReadySets();
    void showSet(StitchVideo::DecodeToStitch& set, UIPrograme& ctx);
    // The newest ready pool set after `set` (time `t`) that is due at the playhead and belongs to
    // a kept range; null when none is.
    // Whether a frame at `t` is one of the edit's frames.
    bool keptFrame(const KeptRangeVector& ranges, int64_t t) const;
    StitchVideo::DecodeToStitch* newestDueSet(const StitchVideo::DecodeToStitch& set, int64_t t,
                                              const KeptRangeVector& ranges);
    // A key-frame range being recorded stops just before the next key frame of its kind.
    void stopRecordedRange();
    // Playing reached the end of the last kept range (`editEnd`) or of the media.
    void onPlaybackEnd(int64_t editEnd);
    // Deletes the HUD key frame at 0 that a media without a "Hud_index" preference opens with.
    void dropHudKeyFrameAtStart();
    // The aspect index the view starts with, from the form, the option "aspect" and the aspect
    // key frame at 0.
    int startAspect() const;
    void createSeekBar();
    // Gives the seek bar a place when the editor state left it without one.
    void placeSeekBar();
    // The last mouse position lies on the shown seek bar.
    bool pointerOverSeekBar() const;
    void showToast(const char* textTag);
    // Asks the main window's dialog; `result` runs only while this panel still lives.
    void askDialog(const char* title, const char* text, const char* confirm, const char* cancel,
                   const char* optionKey, std::function<void(bool)> result);
    // The back request followed by the host's HOST_PLAYER_CLOSED.
    void closePlayer();
    void enterBackground();
    void enterForeground();
    // Desktop full screen on and off, the pointer kept at its place on the screen.
    static void toggleDesktopFullScreen();

    // The playhead while a seek is pending: far before any frame, so the first set after the
    // seek moves the clock to it.
    static constexpr int64_t kSeekPlayhead = -10'001'000;

    PlayerDecodeState mDecode;
    StitchVideo::StitchInfo* mMedia = nullptr;
    bool mHalfStep = false;
    bool mLoop = false;
    // A seek was asked for and the decoder has not taken it yet.
    bool mSeekPending = false;
    bool mPlayingBeforeDrag = false;
    bool mControlsVisible = true;
    int64_t mControlsHideCountdown = 2'000'000;  // us, player mode's auto-hide
    int64_t mPlayhead = 0;
    int64_t mShownFrames = 0;
    int32_t mDrawsWithoutFrame = 0;
    PlaybackPacer mPacer;
    UIBase* mViewArea = nullptr;
    UIBase* mExportViewHost = nullptr;
    UIBase* mEditorLayer = nullptr;
    ExportView* mExportView = nullptr;
    SeekBar* mSeekBar = nullptr;
    AudioUtil* mAudio = nullptr;
    MessageDialog mMessageDialog;
    Toast mToast;
    ImageLabelPlayPause* mPlayPauseImage = nullptr;
    bool mInBackground = false;
    bool mPlayingBeforeBackground = false;
    uint64_t mDecodedPhotoVersion = 0;  // the decoder's last photo taken into the record
    bool mResumeAsked = false;  // back in the foreground, the decoder's resync not yet taken
    // Where the decoder resyncs to while an export runs: the export's last encoded frame when the
    // application came back to the foreground (decoder thread reads it).
    std::atomic<int64_t> mExportResumeTime{-1};
    // Lives as long as the panel: a dialog answered after the panel went is dropped.
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);

    // ---- Export and still capture (PlayerPanelExport.cpp) ----
public:
    // The save dialog of an export start, set by whoever creates the panel (the main window's
    // zenity/kdialog dialog); empty, it counts as cancelled. Messages go through the main
    // window's message dialog (setMessageDialog).
    ExportSaveDialog mExportSaveDialog;

    // Completes `info` (an export dialog's or an editor state's), settles the output path (with
    // the save dialog on the desktop form), checks the free disk space and creates the exporting
    // panel, which runs the export while the clock feeds it. False, logged, when no export starts.
    // showPanel 0: the panel stays invisible; useGivenSettings false: it encodes nothing.
    bool openExportingDialog(StitchVideo::ExportInfo& info, int showPanel, bool useGivenSettings) override;
    // The window-less export that "export_plane" or "export_pano" ask for at start: 0 when it
    // started or none was asked, 1 when it could not start (logged; the decoder threads are
    // stopped then, as init fails with it).
    int startHeadlessExportIfAsked();
    // Draws the export view at width x height into `fbo` (bound again to what was bound before).
    void renderViewToFbo(int width, int height, FboBuffer& fbo);
    ExportingPanel* exportingPanel() { return mExportingPanel.get(); }

    // ExportDialogHost (getViewAspect, updateViews and openExportingDialog above and below): the
    // open media record (an empty one before init) and the current editor state's mode.
    const StitchVideo::StitchInfo& exportSource() override;
    int editorMode() override;

    // ExportingPanelHost (setPlayState is the player's own; showMessageDialog goes through the
    // main window's message dialog).
    void setFlatView(bool flat) override;
    void updateWatermarkLogo(bool mp4Output, int width, int height) override;
    void setDepthMode(int mode) override;
    void resetStabSmoothing() override;
    float getViewAspect() override;
    int aspectIndex() override;
    float currentFov() override;
    void setHalfStep(bool halfStep) override;
    void seekTo(int64_t timeUs) override;
    bool captureView(cv::Mat& out, int width, int height, int outWidth, int outHeight) override;
    int exportJpg(const StitchVideo::ExportInfo& info) override;
    void closeExportingPanel() override;
    void showMessageDialog(const char* text, const char* confirm, const char* cancel,
                           std::function<void(bool confirmed)> result) override;

private:
    // The clock while an exporting panel exists (false without one: the clock goes on as for
    // playback). The view at the playhead goes to the export and the playhead moves one frame
    // step on, unpaced; a refused frame holds the playhead, to be offered again at the next draw.
    bool advanceExport(UIPrograme& ctx);
    // The end of the kept ranges while an exporting panel exists: playback stops and the end
    // marker finishes the export (false without a panel).
    bool finishExport(int64_t editEnd, UIPrograme& ctx);
    // The clock's step 4 (a running export job keeps playback going) and the sound's export flag;
    // notes the draw's render context for captures.
    void keepExportPlaying(UIPrograme& ctx);
    // The main window's render context as last seen by the draw; before the first draw one of
    // the panel's own, made once.
    UIPrograme& renderContext();
    // Makes the AI-tracking client and publishes it as gDetection.
    void createTrackingClient(const StitchVideo::StitchInfo& media);

    UIPrograme* mDrawContext = nullptr;
    std::unique_ptr<UIPrograme> mCaptureContext;

    // Deleted by the destructor right after the threads stop, while the views it calls exist.
    std::unique_ptr<ExportingPanel> mExportingPanel;
    // ---- end of export and still capture ----

    // The AI-tracking client; null in the player mode. Deleted last, after gDetection is cleared.
    std::unique_ptr<gf::Detection::Detection> mDetection;
};

}  // namespace Editor

// The one player panel while a media is open, else null.
extern Editor::PlayerPanel* gPlayerPanel;
