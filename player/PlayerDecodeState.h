#pragma once
// The decode side of the player: the shared state that the player panel owns and its two worker
// threads work over — the pool of frame sets, the preview set, the requests through which the UI
// thread steers the threads (seek, step, resync, scrub, kept ranges changed, play state) and
// what the threads report back. The threads themselves are PlayerDecoder ("decorderRun": the
// lens set or a photo) and PreviewDecoder ("decorderPreview", scrub frames of the preview file).
//
// Threads: the UI thread constructs the state, fills the hooks, sizes the pool, starts the
// threads and stops them (the destructor does too) before it deletes anything they use. Every
// request and flag is an atomic written by one side and read by the other; a worker takes a
// request with an exchange against its "none" value, so that one stored meanwhile is not lost.
// A worker with nothing to do sleeps on the state's wake-up until a request is stored (every
// store of a request wakes both workers) or its idle timeout passes.
// A frame set passes between the threads through its `pts` (DecodeToStitch). `mJpgPath` and the
// photo's size in the media record are guarded by `mJpgMutex`. The hooks are set before start
// and called on the worker threads.
#include <EGL/egl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/DecodeToStitch.h"
#include "media/StitchInfo.h"
#include "timeline/Published.h"

namespace StitchVideo {
struct AudioPacket;
}

namespace Editor {

// The wake-up of a decode state's workers: a count of the requests stored so far. A worker reads
// the count before it looks at the requests, and waits only while the count is still that, so
// a request stored in between is never slept through. Any thread.
class DecodeWake {
public:
    void notify() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            ++mCount;
        }
        mCondition.notify_all();
    }
    uint64_t count() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCount;
    }
    // Returns once the count differs from `seen`, or after `timeout`.
    void waitSince(uint64_t seen, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mMutex);
        mCondition.wait_for(lock, timeout, [&] { return mCount != seen; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    uint64_t mCount = 0;
};

// A request of the UI side to the workers: an atomic whose stores (assignment, store) wake the
// workers. A worker's own exchange or compare-exchange, which takes or re-posts a request on its
// own turn, wakes nobody.
template <typename T>
class DecodeRequest {
public:
    DecodeRequest(T value, DecodeWake& wake) : mValue(value), mWake(wake) {}
    DecodeRequest(const DecodeRequest&) = delete;
    DecodeRequest& operator=(const DecodeRequest&) = delete;

    DecodeRequest& operator=(T value) {
        store(value);
        return *this;
    }
    void store(T value, std::memory_order order = std::memory_order_seq_cst) {
        mValue.store(value, order);
        mWake.notify();
    }
    T load(std::memory_order order = std::memory_order_seq_cst) const { return mValue.load(order); }
    operator T() const { return mValue.load(); }
    T exchange(T value) { return mValue.exchange(value); }
    bool compare_exchange_strong(T& expected, T value) {
        return mValue.compare_exchange_strong(expected, value);
    }

private:
    std::atomic<T> mValue;
    DecodeWake& mWake;
};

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
    // A seek the renderer asks for (UI thread): the target, numbered. The decoder stamps each set
    // it hands out with the number of the last asked seek it has taken, so the renderer can tell
    // a set filled before its seek (from the old position) from one filled for it, whichever set
    // of the pool the decoder took for either.
    void askSeek(int64_t time);
    // The seek target, -1 when none (decoder thread); taking an asked seek takes its number.
    int64_t takeSeek();
    // Stamps a set the decoder thread has just taken (see askSeek).
    void stampFill(StitchVideo::DecodeToStitch& set) const;
    // Gives back the ready sets filled before the renderer's last seek (UI thread).
    void giveBackSetsBeforeSeek();
    // Hands a new photo to the photo loop (any thread): reads its size into the media record and
    // stores the path.
    void setJpgFile(const std::string& path);

    // The play time after `time`: the hook's, else one nominal frame of `fps` later (30 frames
    // a second for a media whose probe gave no rate).
    int64_t nextPlay(int64_t time, float fps);

    // Wakes the workers; declared before the requests that use it.
    DecodeWake mWake;
    // Run and start-up.
    DecodeRequest<bool> mRunning{true, mWake};
    std::atomic<bool> mDecoderReady{false};
    std::atomic<bool> mPreviewReady{true};
    // Set before the matching ready flag when the thread could not make its context.
    std::atomic<bool> mDecoderFailed{false};
    std::atomic<bool> mPreviewFailed{false};
    // Requests (UI -> workers; -1 = none).
    DecodeRequest<int64_t> mScrubTime{-1, mWake};
    DecodeRequest<int64_t> mSeekTarget{-1, mWake};
    DecodeRequest<bool> mStepRequest{false, mWake};
    DecodeRequest<bool> mResyncRequest{false, mWake};
    std::atomic<bool> mResyncPlayState{false};  // read with mResyncRequest, stored before it
    DecodeRequest<bool> mPlaying{false, mWake};
    DecodeRequest<bool> mRangesChanged{false, mWake};
    // An exporting panel exists: the preview thread pauses, a resync takes the export's time.
    DecodeRequest<bool> mExporting{false, mWake};
    // Reports (workers -> UI).
    std::atomic<bool> mDecodeEnded{false};
    std::atomic<bool> mFirstFrameDecoded{false};
    std::atomic<int64_t> mLensPosition{-1};  // lens 0's newest decoded frame, media time
    std::atomic<int32_t> mDecoderWaits{0};   // turns without a free set
    std::atomic<int32_t> mPreviewSeeks{0};   // demuxer seeks of the preview thread
    int64_t mDecodeOrder = 1;                // next hand-out number (decoder thread)
    // The seek numbers (see askSeek): the target and the number are set together, under the lock,
    // so the decoder never takes one with the other's predecessor.
    std::mutex mSeekMutex;
    std::atomic<uint64_t> mAskedSeeks{0};
    uint64_t mTakenSeeks = 0;  // decoder thread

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
    // nextPlayTime of the panel (decoder thread); default one nominal frame later.
    std::function<int64_t(int64_t)> mNextPlayHook;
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
