/*
 * Holds what the player shares with its decoder threads: the frame pool, run and ready flags, the
 * media record and hooks that replace the default frame step, play flag and event posting. start
 * launches the threads and waits until they are ready; stop ends them, and the destructor calls it
 * so that no thread outlives the object.
 */
#include "editor/PlayerDecodeState.h"

#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "editor/PlayerDecoder.h"
#include "editor/PreviewDecoder.h"
#include "ui/UIBase.h"

namespace Editor {

PlayerDecodeState::PlayerDecodeState() : mMedia(&gStitchInfo) {}

PlayerDecodeState::~PlayerDecodeState() {
    stop();
}

void PlayerDecodeState::resizePool(size_t count) {
    while (mFramePool.size() > count) mFramePool.pop_back();
    while (mFramePool.size() < count) mFramePool.emplace_back();
}

void PlayerDecodeState::start(EGLDisplay display, EGLContext uiContext, bool withPreview) {
    mRunning = true;
    // Cleared before the thread exists, as a later store could wipe out its ready signal. Without
    // a preview mPreviewReady is not touched, so the wait below needs it to be true already.
    mDecoderReady = false;
    if (withPreview) {
        mPreviewReady = false;
        mPreviewThread =
            std::thread([this, display, uiContext] { PreviewDecoder::run(*this, display, uiContext); });
    }
    mDecoderThread =
        std::thread([this, display, uiContext] { PlayerDecoder::run(*this, display, uiContext); });
    while (!mDecoderReady.load() || !mPreviewReady.load()) std::this_thread::yield();
}

void PlayerDecodeState::stop() {
    // Falls before the joins, which would otherwise wait for threads still told to run.
    mRunning = false;
    if (mDecoderThread.joinable()) mDecoderThread.join();
    if (mPreviewThread.joinable()) mPreviewThread.join();
}

// A set already being filled is handed out again first. Otherwise the free set taken longest ago
// is chosen, provided a pool of several sets keeps another one free: of four sets, two free give
// the older, one free gives null. pts is left unchanged here.
StitchVideo::DecodeToStitch* PlayerDecodeState::takeFreeSet() {
    StitchVideo::DecodeToStitch* chosen = nullptr;
    size_t free = 0;
    for (auto& set : mFramePool) {
        const int64_t pts = set.pts.load(std::memory_order_acquire);
        if (pts == StitchVideo::DecodeToStitch::kFilling) return &set;
        if (pts >= 0) continue;
        ++free;
        if (!chosen || set.sequence < chosen->sequence) chosen = &set;
    }
    if (!chosen || (mFramePool.size() > 1 && free < 2)) return nullptr;
    chosen->sequence = mDecodeOrder++;
    return chosen;
}

void PlayerDecodeState::setJpgFile(const std::string& path) {
    int width = 0, height = 0;
    // Read before taking the lock, so file access does not hold up other users of mJpgMutex. An
    // unreadable size keeps the old one while the path still changes.
    const bool sized = readJpegSize(path, &width, &height);
    std::lock_guard<std::mutex> lock(mJpgMutex);
    if (sized) {
        mMedia->width = width;
        mMedia->height = height;
    }
    mJpgPath = path;
}

float PlayerDecodeState::usableFps(float fps) {
    // Zero, negative and NaN rates all fail this test and get the default.
    if (fps > 0) return fps;
    if (!mFpsLogged.exchange(true))
        logWarning("PlayerDecodeState: media frame rate %g, using %g", double(fps), double(kDefaultFps));
    return kDefaultFps;
}

int64_t PlayerDecodeState::frameStep(int64_t time, float fps) {
    if (mFrameStepHook) return mFrameStepHook(time);
    // At 30 fps this gives 33333 microseconds; the fraction is dropped.
    return int64_t(1000000.0f / usableFps(fps));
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
