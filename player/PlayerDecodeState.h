#pragma once
// The decode side of the player: the shared state that the player panel owns and its two worker
// threads work over — the pool of frame sets, the preview set, the requests through which the UI
// thread steers the threads (seek, step, resync, scrub, kept ranges changed, play state) and
// what the threads report back. The threads themselves are PlayerDecoder ("decorderRun": the
// lens set or a photo) and PreviewDecoder ("decorderPreview", scrub frames of the preview file).
//
// Threads: the UI thread constructs the state, fills the hooks, sizes the pool, starts the
// threads and stops them (the destructor does too) before it deletes anything they use. Every
// request and flag is an atomic written by one side and polled by the other; a worker takes a
// request with an exchange against its "none" value, so that one stored meanwhile is not lost.
// A frame set passes between the threads through its `pts` (DecodeToStitch). `mJpgPath` and the
// photo's size in the media record are guarded by `mJpgMutex`. The hooks are set before start
// and called on the worker threads.
#include <EGL/egl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "timeline/Published.h"
#include "media/DecodeToStitch.h"
#include "media/StitchInfo.h"

namespace StitchVideo {
struct AudioPacket;
}

namespace Editor {

class PlayerDecodeState {
public:
    PlayerDecodeState();
    // Stops and joins the threads; the frame sets then go with their textures (the UI context, or
    // another of its share group, must be current).
    ~PlayerDecodeState();
    PlayerDecodeState(const PlayerDecodeState&) = delete;
    PlayerDecodeState& operator=(const PlayerDecodeState&) = delete;

    // Makes the pool `count` sets long: appends free sets, or drops sets from the back with their
    // textures. UI thread, before start.
    void resizePool(size_t count);
    // Starts "decorderRun" and, with `withPreview`, the preview thread, both sharing the UI
    // thread's context, and yields until both have reported. True when both made their contexts;
    // false (logged) when a thread could not be created or could not make its context, and
    // then no thread is left running. UI thread.
    bool start(EGLDisplay display, EGLContext uiContext, bool withPreview);
    // Clears mRunning and joins the threads that run. UI thread; safe to call twice.
    void stop();

    // The set to fill next, or null (decoder thread): a set left at -2 by the previous turn;
    // else the free set with the smallest sequence — but in a pool of more than one set, never
    // the last free one, which stays for the renderer.
    StitchVideo::DecodeToStitch* takeFreeSet();
    // Hands a new photo to the photo loop (any thread): reads its size into the media record and
    // stores the path.
    void setJpgFile(const std::string& path);

    // The frame step after `time`: the hook's, else one nominal frame of `fps` (30 frames a
    // second for a media whose probe gave no rate).
    int64_t frameStep(int64_t time, float fps);

    // Run and start-up.
    std::atomic<bool> mRunning{true};
    std::atomic<bool> mDecoderReady{false};
    std::atomic<bool> mPreviewReady{true};
    // Set before the matching ready flag when the thread could not make its context.
    std::atomic<bool> mDecoderFailed{false};
    std::atomic<bool> mPreviewFailed{false};
    // Requests (UI -> workers; -1 = none).
    std::atomic<int64_t> mScrubTime{-1};
    std::atomic<int64_t> mSeekTarget{-1};
    std::atomic<bool> mStepRequest{false};
    std::atomic<bool> mResyncRequest{false};
    std::atomic<bool> mResyncPlayState{false};
    std::atomic<bool> mPlaying{false};
    std::atomic<bool> mRangesChanged{false};
    // An exporting panel exists: the preview thread pauses, a resync takes the export's time.
    std::atomic<bool> mExporting{false};
    // Reports (workers -> UI).
    std::atomic<bool> mDecodeEnded{false};
    std::atomic<bool> mFirstFrameDecoded{false};
    std::atomic<int64_t> mLensPosition{-1};  // lens 0's newest decoded frame, media time
    std::atomic<int32_t> mDecoderWaits{0};   // turns without a free set
    std::atomic<int32_t> mPreviewSeeks{0};   // demuxer seeks of the preview thread
    int64_t mDecodeOrder = 1;                // next hand-out number (decoder thread)

    // In list order; the sets never move, so a thread may hold one by its address.
    std::vector<std::unique_ptr<StitchVideo::DecodeToStitch>> mFramePool;
    StitchVideo::DecodeToStitch mPreviewSet;

    std::mutex mJpgMutex;
    std::string mJpgPath;

    // The opened media record (the program-wide one unless a caller points elsewhere). The
    // threads copy it (under mJpgMutex) and never write it: the UI thread owns it.
    StitchVideo::StitchInfo* mMedia;
    // The photo the photo loop decoded last, at its full size: the UI thread takes it into its
    // record.
    struct DecodedPhoto {
        std::string url;
        int width = 0, height = 0;
    };
    Published<DecodedPhoto> mDecodedPhoto{std::make_shared<const DecodedPhoto>()};

    // Seams to the panel and the audio player, set before start. Empty hooks do the defaults.
    StitchVideo::AudioPacket* mAudioHub = nullptr;  // the audio player's hub, or null
    std::atomic<bool>* mAudioFlush = nullptr;       // the audio player's flush flag, or null
    // getFrameStep of the panel (decoder thread); default one nominal frame.
    std::function<int64_t(int64_t)> mFrameStepHook;
    // setPlayState of the panel (decoder thread); default stores mPlaying.
    std::function<void(bool)> mSetPlayStateHook;
    // Pushes a program event (type, code); default UIBase::pushUserEvent.
    std::function<void(int, int)> mPostEventHook;
    // The running export job's last input time, -1 without a job (decoder thread, while
    // mExporting).
    std::function<int64_t()> mExportInputTimeHook;
    // An unstitched photo is about to be shown: the panel posts, to its own task queue, the
    // export view's lens-protector and seam-depth reset (decoder thread).
    std::function<void()> mUnstitchedPhotoHook;

    void setPlayState(bool playing);
    void postEvent(int type, int code);

private:
    std::thread mDecoderThread;
    std::thread mPreviewThread;
};

}  // namespace Editor
