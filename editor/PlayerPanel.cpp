#include "editor/PlayerPanel.h"

#include <GLES3/gl3.h>

#include <chrono>
#include <climits>

#include "base/CommandLine.h"
#include "base/Log.h"
#include "editor/EditorStateBase.h"
#include "editor/EditorStateNone.h"
#include "editor/EditorStateSwitch.h"
#include "editor/ExportView.h"
#include "media/AudioUtil.h"
#include "timeline/KeptRanges.h"
#include "timeline/KeyFrameManager.h"

Editor::PlayerPanel* gPlayerPanel = nullptr;

namespace Editor {

namespace {

int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Where playback starts over: the start of the first kept range.
int64_t firstKeptStart() {
    const auto ranges = keptRanges.load();
    return !ranges || ranges->empty() ? 0 : ranges->front().first;
}

}  // namespace

PlayerPanel::PlayerPanel(UIBase* parent, AudioUtil* audio, PlaybackPacer::Clock now)
    : UIBase(parent), mPacer(now ? std::move(now) : PlaybackPacer::Clock(steadyNowNs)), mAudio(audio) {
    mViewArea = new UIBase(this);
    mExportViewHost = new UIBase(mViewArea);
    mEditorLayer = new UIBase(this);
    gPlayerPanel = this;
    currentPlayTime = 0;
    keptRanges.store({{0, 1}});
    EditorStateBase* previous = gEditorState;
    gEditorState = new EditorStateNone(mEditorLayer);
    delete previous;
    setPlayState(false);
    mLoop = gCommandLine.has("loop_play");
}

PlayerPanel::~PlayerPanel() {
    // The threads read the pool, the media record and the panel's frame step: they go first.
    mDecode.stop();
    EditorStateBase* state = gEditorState;
    gEditorState = nullptr;
    delete state;
    gKeyFrameManager.clear();
    if (gPlayerPanel == this) gPlayerPanel = nullptr;
    if (gExportView == mExportView) gExportView = nullptr;
    // The widgets (export view included) go with UIBase's children; the frame sets with mDecode.
}

int PlayerPanel::init() {
    return init(gStitchInfo, eglGetCurrentDisplay(), eglGetCurrentContext());
}

int PlayerPanel::init(StitchVideo::StitchInfo& media, EGLDisplay display, EGLContext context) {
    mMedia = &media;
    if (media.getMp4Info() != 0) {
        logError("getMp4Info failed");
        return 1;
    }
    if (media.isJpg()) {
        mDecode.resizePool(1);
        media.durationUs = 30'000'000;
        media.fps = 30;
    } else {
        mDecode.resizePool(4);
    }
    gKeyFrameManager.mDuration = media.durationUs;
    setEditorMode(-1);

    mDecode.mMedia = &media;
    if (mAudio) {
        mDecode.mAudioHub = &mAudio->mAudioPacket;
        mDecode.mAudioFlush = &mAudio->mFlush;
    }
    mDecode.mFrameStepHook = [this](int64_t t) { return getFrameStep(t); };
    // The preview thread waits for the seek bar's scrubbing, which this panel does not have yet.
    if (!mDecode.start(display, context, false)) {
        logError("PlayerPanel::init decoder threads failed to start");
        return 1;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    mExportView = new ExportView(mExportViewHost, media);
    gExportView = mExportView;
    mExportView->setLensProtected(-1);

    const int64_t start = firstKeptStart();
    mDecode.mScrubTime = start;
    requestSeek(start);
    if (gCommandLine.has("play")) setPlayState(true);
    if (mAudio) mAudio->mMuted = gCommandLine.has("mute");
    return 0;
}

void PlayerPanel::setEditorMode(int mode) {
    EditorStateSwitchSteps steps;
    steps.reloadKeyFrames = [this] {
        reloadKeyFramesForSwitch(gKeyFrameManager, keptRanges, [this] { mDecode.mRangesChanged = true; });
    };
    steps.seekToFirstKeptRange = [this] { requestSeek(firstKeptStart()); };
    steps.setViewInsets = [](float, float) {};
    switchEditorState(this, mEditorLayer, unsigned(mode), steps);
}

void PlayerPanel::setPlayState(bool playing) {
    mDecode.mPlaying = playing;
    mPacer.restart();
}

void PlayerPanel::togglePlay() {
    if (!isPlaying() && mDecode.mDecodeEnded.load()) {
        // At the end, play starts over from the first kept range.
        requestSeek(firstKeptStart());
    }
    setPlayState(!isPlaying());
}

void PlayerPanel::requestSeek(int64_t timeUs) {
    mPlayhead = kSeekPlayhead;
    mDecode.mSeekTarget = timeUs;
    mSeekPending = true;
    // Ready sets are the renderer's to give back. A set the decoder is filling now may still be
    // published from the old position before the decoder takes the target; those are noted and
    // given back once the target is taken (the decoder drops the one it holds then).
    mFillingAtSeek = 0;
    for (size_t i = 0; i < mDecode.mFramePool.size(); ++i) {
        auto& pts = mDecode.mFramePool[i]->pts;
        int64_t t = pts.load(std::memory_order_acquire);
        while (t >= 0 && !pts.compare_exchange_weak(t, -1, std::memory_order_acq_rel)) {
        }
        if (t == StitchVideo::DecodeToStitch::kFilling) mFillingAtSeek |= 1u << i;
    }
}

void PlayerPanel::giveBackStaleSets() {
    for (size_t i = 0; i < mDecode.mFramePool.size(); ++i) {
        if (!(mFillingAtSeek & (1u << i))) continue;
        auto& pts = mDecode.mFramePool[i]->pts;
        int64_t t = pts.load(std::memory_order_acquire);
        while (t >= 0 && !pts.compare_exchange_weak(t, -1, std::memory_order_acq_rel)) {
        }
    }
    mFillingAtSeek = 0;
}

int64_t PlayerPanel::getFrameStep(int64_t timeUs) {
    FrameStepParams params;
    params.frameRate = mMedia ? mMedia->fps : 30;
    params.halfStep = mHalfStep;
    return Editor::getFrameStep(*gKeyFrameManager.snapshot(), timeUs, params);
}

void PlayerPanel::drawSelf(UIPrograme& ctx) {
    if (!mExportView) return;
    if (mAudio) mAudio->mPlaying = isPlaying() && mDecode.mFirstFrameDecoded.load();
    // The sets decoded before a seek are the renderer's to give back, up to the moment the decoder
    // takes the target (it clears it then).
    if (mSeekPending) {
        if (mDecode.mSeekTarget.load() != -1) return;
        giveBackStaleSets();
        mSeekPending = false;
    }
    StitchVideo::DecodeToStitch* set = chooseFrameSet(&mDecode.mPreviewSet, mDecode.mFramePool);
    if (!set) {
        ++mDrawsWithoutFrame;
        return;
    }
    const int64_t t = set->pts.load(std::memory_order_acquire);
    // While paused the decoder makes only the frames asked for (a seek, a step): each is shown
    // once, as soon as it is ready; so is a scrub frame.
    if (set == &mDecode.mPreviewSet || !isPlaying()) {
        if (t != StitchVideo::DecodeToStitch::kEndOfStream) showSet(*set, ctx);
        set->pts.store(-1, std::memory_order_release);
        return;
    }
    const auto ranges = keptRanges.load();
    const int64_t editEnd = ranges && !ranges->empty() ? ranges->back().second : INT64_MAX;
    if (t == StitchVideo::DecodeToStitch::kEndOfStream || t >= editEnd) {
        set->pts.store(-1, std::memory_order_release);
        onPlaybackEnd(editEnd);
        return;
    }
    // A set far ahead (the first after a seek, or past a cut) moves the clock to it.
    if (t - mPlayhead > 120'000) mPlayhead = t;
    if (mPlayhead >= t) {
        showSet(*set, ctx);
        set->pts.store(-1, std::memory_order_release);
    }
    int64_t nominal = nominalFrameStep(mMedia->fps);
    if (mHalfStep) nominal /= 2;
    if (!mPacer.frameDue(nominal)) return;
    stopRecordedRange();
    if (gEditorState) gEditorState->onFrameDrawn(ctx, mPlayhead);
    currentPlayTime = mPlayhead;
    mPlayhead += getFrameStep(mPlayhead);
}

void PlayerPanel::showSet(StitchVideo::DecodeToStitch& set, UIPrograme& ctx) {
    mExportView->drawLensCorrectionFrame(&set, ctx);
    ++mShownFrames;
}

void PlayerPanel::stopRecordedRange() {
    KeyFrameBase* recording = gKeyFrameManager.mEditingKeyFrame;
    if (!recording) return;
    int64_t end = mPlayhead;
    bool moved = false;
    for (const KeyFrame& other : gKeyFrameManager.mKeyFrames) {
        if (&other == recording || !stopsRecordedRange(*recording, other)) continue;
        moved = clipRecordedRange(*recording, other, end) || moved;
    }
    if (!moved) return;
    recording->t1 = end;
    gKeyFrameManager.stopAddKeyFrame();
    setPlayState(false);
}

void PlayerPanel::onPlaybackEnd(int64_t editEnd) {
    if (mLoop) {
        requestSeek(firstKeptStart());
    } else {
        setPlayState(false);
    }
    if (KeyFrameBase* recording = gKeyFrameManager.mEditingKeyFrame) {
        recording->t1 = editEnd;
        gKeyFrameManager.stopAddKeyFrame();
    }
    currentPlayTime = editEnd;
    if (gEditorState) gEditorState->onPlaybackEnd();
}

bool PlayerPanel::onKeyDown(SDL_Scancode key) {
    switch (key) {
        case SDL_SCANCODE_SPACE:
            togglePlay();
            return true;
        case SDL_SCANCODE_F:
            mDecode.mStepRequest = true;
            return true;
        case SDL_SCANCODE_L:
            mLoop = !mLoop;
            logInfo("loop play [%d]", mLoop ? 1 : 0);
            return true;
        default:
            return false;
    }
}

bool PlayerPanel::onClick(float) {
    togglePlay();
    return false;
}

}  // namespace Editor
