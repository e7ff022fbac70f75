/*
 * Runs the hand-over between the UI thread and the decode workers: starting and joining threads,
 * numbered seeks and the circulation of frame sets. The UI thread asks for a seek, the decoder
 * takes target and number together and stamps the sets it hands out afterwards, and the UI thread
 * then frees ready sets whose stamp is out of date. Hooks, where set, replace the default clock
 * step, play state and event post.
 */
#include "player/PlayerDecodeState.h"

#include <system_error>

#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "player/PlayerDecoder.h"
#include "player/PreviewDecoder.h"
#include "timeline/PlaybackClock.h"
#include "ui/UIBase.h"

namespace Editor {

PlayerDecodeState::PlayerDecodeState() : mMedia(&gStitchInfo) {}

PlayerDecodeState::~PlayerDecodeState() {
    stop();
}

void PlayerDecodeState::resizePool(size_t count) {
    while (mFramePool.size() > count) mFramePool.pop_back();
    while (mFramePool.size() < count) mFramePool.push_back(std::make_unique<StitchVideo::DecodeToStitch>());
}

bool PlayerDecodeState::start(EGLDisplay display, EGLContext uiContext, bool withPreview) {
    mRunning = true;
    mDecoderReady = false;
    mDecoderFailed = false;
    mPreviewFailed = false;
    try {
        if (withPreview) {
            // Cleared only when a preview thread will report; otherwise it stays true and the wait
            // below depends on the decoder alone.
            mPreviewReady = false;
            mPreviewThread =
                std::thread([this, display, uiContext] { PreviewDecoder::run(*this, display, uiContext); });
        }
        mDecoderThread =
            std::thread([this, display, uiContext] { PlayerDecoder::run(*this, display, uiContext); });
    } catch (const std::system_error& e) {
        logError("PlayerPanel::init decoder thread could not be created: %s", e.what());
        // The preview thread may already run when creating the decoder thread throws, so it is
        // joined here.
        stop();
        return false;
    }
    // Each thread reports, failed or not, so this wait always ends.
    while (!mDecoderReady.load() || !mPreviewReady.load()) std::this_thread::yield();
    if (mDecoderFailed.load() || mPreviewFailed.load()) {
        logError("PlayerPanel::init decoder[%d] preview[%d] could not make a shared GL context",
                 mDecoderFailed.load() ? 0 : 1, mPreviewFailed.load() ? 0 : 1);
        stop();
        return false;
    }
    return true;
}

void PlayerDecodeState::stop() {
    // The store also wakes a sleeping worker, so the joins need not wait out its idle timeout.
    mRunning = false;
    if (mDecoderThread.joinable()) mDecoderThread.join();
    if (mPreviewThread.joinable()) mPreviewThread.join();
}

void PlayerDecodeState::askSeek(int64_t time) {
    std::lock_guard<std::mutex> lock(mSeekMutex);
    mAskedSeeks.store(mAskedSeeks.load() + 1);
    mSeekTarget = time;
}

int64_t PlayerDecodeState::takeSeek() {
    std::lock_guard<std::mutex> lock(mSeekMutex);
    const int64_t target = mSeekTarget.exchange(-1);
    // Of asks 4 and 5 made before one take, the later target wins and 5 is recorded. A gap skip
    // posts a target without a new number, so ready sets stay valid across it.
    if (target >= 0) mTakenSeeks = mAskedSeeks.load();
    return target;
}

void PlayerDecodeState::stampFill(StitchVideo::DecodeToStitch& set) const {
    set.seekStamp.store(mTakenSeeks, std::memory_order_relaxed);
}

void PlayerDecodeState::giveBackSetsBeforeSeek() {
    const uint64_t asked = mAskedSeeks.load();
    for (auto& entry : mFramePool) {
        auto& pts = entry->pts;
        int64_t t = pts.load(std::memory_order_acquire);
        // A failed exchange reloads t, so the loop ends once the set is freed, was taken meanwhile
        // or carries the latest number.
        while (t >= 0 && entry->seekStamp.load(std::memory_order_relaxed) != asked &&
               !pts.compare_exchange_weak(t, StitchVideo::DecodeToStitch::kFree, std::memory_order_acq_rel)) {
        }
    }
}

StitchVideo::DecodeToStitch* PlayerDecodeState::takeFreeSet() {
    StitchVideo::DecodeToStitch* chosen = nullptr;
    size_t free = 0;
    for (auto& entry : mFramePool) {
        StitchVideo::DecodeToStitch& set = *entry;
        const int64_t pts = set.pts.load(std::memory_order_acquire);
        if (pts == StitchVideo::DecodeToStitch::kFilling) return &set;
        if (pts >= 0) continue;
        ++free;
        if (!chosen || set.sequence < chosen->sequence) chosen = &set;
    }
    // With three sets, one ready and two free at sequences 4 and 6, the set at 4 is handed out;
    // with only one free, the caller gets null and retries.
    if (!chosen || (mFramePool.size() > 1 && free < 2)) return nullptr;
    chosen->sequence = mDecodeOrder++;
    stampFill(*chosen);
    return chosen;
}

void PlayerDecodeState::setJpgFile(const std::string& path) {
    int width = 0, height = 0;
    const bool sized = readJpegSize(path, &width, &height);
    if (sized) mDecodedPhoto.store(std::make_shared<const DecodedPhoto>(DecodedPhoto{path, width, height}));
    {
        std::lock_guard<std::mutex> lock(mJpgMutex);
        mJpgPath = path;
    }
    // The path is a plain string whose assignment wakes nobody, hence the explicit call.
    mWake.notify();
}

int64_t PlayerDecodeState::nextPlay(int64_t time, float fps) {
    // The decoder also calls this repeatedly to predict the clock, so the hook receives times not
    // yet played.
    if (mNextPlayHook) return mNextPlayHook(time);
    return time + nominalFrameStep(fps);
}

void PlayerDecodeState::setPlayState(bool playing) {
    if (mSetPlayStateHook)
        mSetPlayStateHook(playing);
    else
        mPlaying = playing;
}

void PlayerDecodeState::postEvent(int type, int code) {
    if (mPostEventHook)
        mPostEventHook(type, code);
    else
        UIBase::pushUserEvent(type, code, nullptr);
}

}  // namespace Editor
