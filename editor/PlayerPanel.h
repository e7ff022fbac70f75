#pragma once
// The panel that shows one opened media: it owns the decoder threads' shared state and the pool
// of decoded frame sets, the export view that turns a set into the panorama, and the current
// editor state's layer; its draw is the playback clock, which paces the frames by the frame rate
// and the speed key frames and hands the due set to the export view.
//
// Not here yet: the seek bar, the exporting panel, the AI-tracking client, the templates, the HUD
// clean-up, the view aspect, the program events and the dialogs and toasts (which belong to the
// main window).
//
// Threads: the UI thread, with its GL context current, owns and drives the panel. The decoder
// and preview threads of PlayerDecodeState run while the panel lives; they read the requests and
// write the reports of the decode state, and call getFrameStep.
#include <EGL/egl.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "editor/PlayerDecodeState.h"
#include "timeline/PlaybackClock.h"
#include "ui/UIBase.h"

namespace Editor {

class AudioUtil;
class ExportView;

class PlayerPanel : public UIBase {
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

    // Switches the editor state (no change for the current mode).
    void setEditorMode(int mode);

    // The playback clock: shows the next due frame set through the export view.
    void drawSelf(UIPrograme& ctx) override;
    bool onKeyDown(SDL_Scancode key) override;
    bool onClick(float clickCount) override;

    void setPlayState(bool playing);
    void togglePlay();
    // Moves playback to `timeUs`: the decoder seeks and the next frame is shown although paused.
    void requestSeek(int64_t timeUs);
    // Media time from the frame at `timeUs` to the next (UI and decoder threads).
    int64_t getFrameStep(int64_t timeUs);

    bool isPlaying() const { return mDecode.mPlaying.load(); }
    bool loops() const { return mLoop; }
    // The clock's time: of the frame due next while playing.
    int64_t playhead() const { return mPlayhead; }
    // Frame sets shown by the clock so far.
    int64_t shownFrames() const { return mShownFrames; }
    PlayerDecodeState& decodeState() { return mDecode; }
    ExportView* exportView() { return mExportView; }

private:
    void giveBackStaleSets();
    void showSet(StitchVideo::DecodeToStitch& set, UIPrograme& ctx);
    // A key-frame range being recorded stops just before the next key frame of its kind.
    void stopRecordedRange();
    // Playing reached the end of the last kept range (`editEnd`) or of the media.
    void onPlaybackEnd(int64_t editEnd);

    // The playhead while a seek is pending: far before any frame, so the first set after the
    // seek moves the clock to it.
    static constexpr int64_t kSeekPlayhead = -10'001'000;

    PlayerDecodeState mDecode;
    StitchVideo::StitchInfo* mMedia = nullptr;
    bool mHalfStep = false;
    bool mLoop = false;
    // A seek was asked for and the decoder has not taken it yet.
    bool mSeekPending = false;
    uint32_t mFillingAtSeek = 0;  // pool sets (bit per index) being filled when the seek was asked
    int64_t mPlayhead = 0;
    int64_t mShownFrames = 0;
    int32_t mDrawsWithoutFrame = 0;
    PlaybackPacer mPacer;
    UIBase* mViewArea = nullptr;
    UIBase* mExportViewHost = nullptr;
    UIBase* mEditorLayer = nullptr;
    ExportView* mExportView = nullptr;
    AudioUtil* mAudio = nullptr;
};

}  // namespace Editor

// The one player panel while a media is open, else null.
extern Editor::PlayerPanel* gPlayerPanel;
