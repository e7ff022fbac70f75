#include "player/PlayerPanel.h"

#include <GLES3/gl3.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "base/FrameRequest.h"
#include "base/HostCode.h"
#include "base/Log.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "editor/EditorStateBase.h"
#include "editor/EditorStateNone.h"
#include "editor/EditorStateSwitch.h"
#include "export/ExportingPanel.h"
#include "export/RecordUtil.h"
#include "media/AudioUtil.h"
#include "player/PlayerDecoder.h"
#include "player/PlayerStart.h"
#include "timeline/KeptRanges.h"
#include "timeline/KeyFrameFile.h"
#include "timeline/KeyFrameManager.h"
#include "timeline/KeyFrameType.h"
#include "ui/ImageLabel.h"
#include "ui/InputBase.h"
#include "ui/LayoutManager.h"
#include "ui/UIRoot.h"
#include "views/ExportView.h"

Editor::PlayerPanel* gPlayerPanel = nullptr;

namespace Editor {

namespace {

// Where playback starts over: the start of the first kept range.
int64_t firstKeptStart() {
    const auto ranges = keptRanges.load();
    return !ranges || ranges->empty() ? 0 : ranges->front().first;
}

int deviceForm() {
    return gDeviceInfo ? gDeviceInfo->form : FORM_DESKTOP;
}

void toHost(int code, float value) {
    if (hostCallback) hostCallback(code, value, nullptr, 0);
}

const char* glText(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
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
    gPlayerMode = gCommandLine.has("player_mode");
    if (!gPlayerMode) createTrackingClient(gStitchInfo);
    TimelineHost::install(this);
    // The play/pause image asks through a plain function, so it reaches the panel by the global.
    ImageLabelPlayPause::sPlayingQuery = [] { return gPlayerPanel && gPlayerPanel->isPlaying(); };
}

PlayerPanel::~PlayerPanel() {
    // The threads read the pool, the media record and the panel's frame step: they go first.
    mDecode.stop();
    // It gives the player and the views back their state as it goes: before they go.
    mExportingPanel.reset();
    EditorStateBase* state = gEditorState;
    gEditorState = nullptr;
    delete state;
    gKeyFrameManager.clear();
    if (gPlayerPanel == this) {
        gPlayerPanel = nullptr;
        ImageLabelPlayPause::sPlayingQuery = nullptr;
    }
    if (gExportView == mExportView) gExportView = nullptr;
    if (gSeekBar == mSeekBar) gSeekBar = nullptr;
    if (TimelineHost::installed() == this) TimelineHost::install(nullptr);
    if (gDetection == mDetection.get()) gDetection = nullptr;
    mDetection.reset();
    // Widgets never delete their children: the panel's go here, innermost first; the frame sets
    // go with mDecode.
    delete mExportView;
    delete mSeekBar;
    delete mEditorLayer;
    delete mPlayPauseImage;
    delete mExportViewHost;
    delete mViewArea;
}

void PlayerPanel::createTrackingClient(const StitchVideo::StitchInfo& media) {
    mDetection = std::make_unique<gf::Detection::Detection>();
    gDetection = mDetection.get();
    if (gCommandLine.has("qmz_debug")) {
        mDetection->mDebugDir = media.workDir + "/DetectionHelper/";
        std::error_code error;
        std::filesystem::create_directories(mDetection->mDebugDir, error);
        if (error) logWarning("qmz debug folder %s: %s", mDetection->mDebugDir.c_str(), error.message().c_str());
    }
    // Three seconds of failed steps at the media's rate, never fewer than 90.
    mDetection->mLostLimit = int32_t(3 * std::max(double(media.fps), 30.0));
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
    bool withPreview = false;
    if (media.isJpg()) {
        mDecode.resizePool(1);
        media.durationUs = 30'000'000;
        media.fps = 30;
    } else {
        mDecode.resizePool(4);
        const std::string preview = media.getPreviewPath();
        withPreview = startsPreviewThread(!preview.empty() && access(preview.c_str(), R_OK) == 0,
                                          gCommandLine, gDeviceInfo ? gDeviceInfo->model : std::string());
    }
    if (!(media.fps > 0)) {
        // The frame step, the pool's pacing and the seek bar's ticks all divide by the rate.
        logWarning("PlayerPanel::init frame rate [%f] unusable, 30 fps used", media.fps);
        media.fps = 30;
    }
    gMediaPreferences.init(media.getFileName());
    gKeyFrameManager.mDuration = media.durationUs;
    gKeyFrameManager.mFilePath = keyFramePath(media);
    applyTemplate(media.templateText);
    // -1 is never the current mode: this reads the key-frame file (none in player and gyro-editing
    // modes, where a start-up template is all there is), rebuilds the kept ranges and installs
    // the state of an unknown mode.
    setEditorMode(-1);
    dropHudKeyFrameAtStart();
    const int lensProtected = getMediaPrefInt("lensProtected", -1);
    if (lensProtected != -1) media.lensProtected = lensProtected;

    mDecode.mMedia = &media;
    if (mAudio) {
        mDecode.mAudioHub = &mAudio->mAudioPacket;
        mDecode.mAudioFlush = &mAudio->mFlush;
    }
    mDecode.mNextPlayHook = [this](int64_t t) { return nextPlayTime(t); };
    mDecode.mExportInputTimeHook = [this] { return mExportResumeTime.load(); };
    if (!mDecode.start(display, context, withPreview)) {
        logError("PlayerPanel::init decoder threads failed to start");
        return 1;
    }
    SDL_DisplayMode mode;
    logInfo("Screen bpp : %d", SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetCurrentDisplayMode(0, &mode) == 0
                                   ? SDL_BITSPERPIXEL(mode.format)
                                   : 0);
    logInfo("Vendor     : %s", glText(GL_VENDOR));
    logInfo("Renderer   : %s", glText(GL_RENDERER));
    logInfo("Version    : %s", glText(GL_VERSION));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // From here on the photo loop may write the record's source and size: read a copy.
    StitchVideo::StitchInfo opened;
    {
        std::lock_guard<std::mutex> lock(mDecode.mJpgMutex);
        opened = media;
    }
    logInfo("UnStitchedSurfaceView Input File: %s calcuateFieldDepthInterval %d", opened.url.c_str(), 0);

    mExportView = new ExportView(mExportViewHost, opened);
    gExportView = mExportView;
    mExportView->setLensProtected(-1);
    if (!mExportView->lensMeshesBuilt() && !gCommandLine.has("console"))
        askDialog("notifiInfo", "LensParamFailedTip", "ConfirmOption", nullptr, nullptr, nullptr);
    const int aspect = startAspect();
    mExportView->setAspectIndex(aspect);
    mExportView->updateLayout();
    toHost(HOST_ASPECT, float(aspect));

    if (opened.url != "usb_camera" && !opened.isJson()) createSeekBar();
    const int form = deviceForm();
    const int editorMode = getMediaPrefInt("editor_mode", defaultEditorModePreference(opened, form));
    setEditorMode(chooseStartMode(opened, gCommandLine, form, editorMode));
    placeSeekBar();

    const int64_t start = firstKeptStart();
    mDecode.mScrubTime = start;
    requestSeek(start);
    if (gCommandLine.has("play")) setPlayState(true);
    if (mAudio) mAudio->mMuted = gCommandLine.has("mute");
    if (startHeadlessExportIfAsked() != 0) return 1;
    toHost(HOST_MEDIA_OPENED, float(opened.durationUs) / 1000.0f);
    if (SDL_Window* window = SDL_GL_GetCurrentWindow()) {
        const char* current = SDL_GetWindowTitle(window);
        const std::string title = playerWindowTitle(opened.url, current ? current : "");
        SDL_SetWindowTitle(window, title.c_str());
    }
    return 0;
}

std::string PlayerPanel::keyFramePath(const StitchVideo::StitchInfo& media) {
    if (!media.keyFramePath.empty()) return media.keyFramePath;
    if (gCommandLine.has("player_mode") || gCommandLine.has("gyro_editing_mode")) return {};
    return StitchVideo::StitchInfo::getKeyFrameFilePath(media.url);
}

void PlayerPanel::applyTemplate(const std::string& text) {
    if (text.empty()) return;
    logInfo("PlayerPanel::applyTemplate %s", text.c_str());
    const std::string lines = expandTemplateLineBreaks(text);
    StitchVideo::StitchInfo media;
    if (mMedia) {
        // The photo loop may be changing the record's source.
        std::lock_guard<std::mutex> lock(mDecode.mJpgMutex);
        media = *mMedia;
    } else {
        media = gStitchInfo;
    }
    std::string path = keyFramePath(media);
    if (gCommandLine.has("console")) {
        // A console template is for this run only: the media's own key-frame file stays as the
        // user left it (a later export without a template must not inherit these cuts). The
        // manager keeps its list in a file of this process, removed when it ends.
        static const std::string privatePath =
            (std::filesystem::temp_directory_path() / ("orvex-template-" + std::to_string(getpid()) + ".txt"))
                .string();
        static const int removal = std::atexit([] {
            std::error_code error;
            std::filesystem::remove(privatePath, error);
        });
        (void)removal;
        path = privatePath;
    }
    gKeyFrameManager.read(lines, path);
    gKeyFrameManager.save();
    gKeyFrameManager.getKeptRanges(keptRanges);
    setRangesChanged();
}

void PlayerPanel::dropHudKeyFrameAtStart() {
    const KeyFrame* hud = gKeyFrameManager.findKeyFrameAt(0, 0, KEYFRAME_HUD);
    if (!hud || getMediaPrefInt("Hud_index", -1) != -1) return;
    logInfo("delete hud keyframe");
    gKeyFrameManager.deleteKeyFrameAt(-1, 0, KEYFRAME_HUD);
    gKeyFrameManager.save();
}

int PlayerPanel::startAspect() const {
    int aspect = (deviceForm() & FORM_DESKTOP) != 0 ? 1 : 0;
    if (gCommandLine.has("aspect"))
        aspect = int(std::strtol(("0" + gCommandLine.getString("aspect")).c_str(), nullptr, 10));
    if (const KeyFrame* k = gKeyFrameManager.findKeyFrameAt(-1, 0, KEYFRAME_ASPECT))
        aspect = int(k->params[0]);
    return aspect;
}

void PlayerPanel::createSeekBar() {
    const int form = deviceForm();
    float y0 = 0, y1 = 60;
    if ((form & FORM_CAMERA_SCREEN) != 0) {
        y1 = 120;
    } else if ((form & (FORM_ANDROID | FORM_IOS | FORM_HARMONY)) != 0) {
        y0 = float(gNavBarHeight) + 70;
        y1 = y0 + 50;
    }
    mSeekBar = new SeekBar(nullptr, UIRect(0, 1, 0, 0), UIRect(0, 0, y0, y1));
    gSeekBar = mSeekBar;
    mSeekBar->mSeekCallback = [this](SEEK_BAR_MESSAGE message, int64_t t) { onSeekBar(message, t); };
}

void PlayerPanel::placeSeekBar() {
    if (!mSeekBar || mSeekBar->mParent || !gEditorState || gEditorState->mType == KEYFRAME_JPG_VIEW) return;
    // A photo has no time to seek in (whatever state stands in for the photo view).
    if (showsPhoto()) return;
    mSeekBar->setParent(this);
    mSeekBar->updateLayout();
    mSeekBar->refresh();
    // The view stays clear of the bar, as an editing state keeps it clear of its controls.
    setViewInsets((mSeekBar->mRect.y1 - mSeekBar->mRect.y0) / UI_SCALE, 0);
}

void PlayerPanel::setEditorMode(int mode) {
    EditorStateSwitchSteps steps;
    steps.reloadKeyFrames = [this] {
        reloadKeyFramesForSwitch(gKeyFrameManager, keptRanges, [this] { mDecode.mRangesChanged = true; });
    };
    steps.seekToFirstKeptRange = [this] { requestSeek(firstKeptStart()); };
    steps.setViewInsets = [this](float bottom, float topOffset) { setViewInsets(bottom, topOffset); };
    if (!switchEditorState(this, mEditorLayer, unsigned(mode), steps)) return;
    placeSeekBar();
    // An editing state shows the play/pause image when it starts. A mode whose state is not
    // built yet got the empty state in its place: the panel shows the image for it.
    if (mode > 0 && gEditorState && gEditorState->mType == KEYFRAME_NONE) setPlayStateButtonVisable(true);
}

void PlayerPanel::setViewInsets(float bottom, float topOffset) {
    const float top = viewAreaTop(deviceForm(), bottom, topOffset, gPlayerMode, float(gStatusBarHeight));
    mViewArea->setRect(mViewArea->mRelativeRect, UIRect(0, 0, bottom * UI_SCALE, top * UI_SCALE));
}

void PlayerPanel::hideControls(bool hide, bool notifyHost) {
    mControlsVisible = !hide;
    mControlsHideCountdown = 4'000'000;
    if (mSeekBar) mSeekBar->setVisible(mControlsVisible);
    if (gPlayerMode) {
        pushUserEvent(ON_SHOW_MENU, mControlsVisible ? 1 : 0, nullptr);
        if (mPlayPauseImage) {
            mPlayPauseImage->setVisible(mControlsVisible);
            mPlayPauseImage->shownAt = systemNowTicks();
        }
    }
    if (notifyHost) toHost(HOST_CONTROLS_SHOWN, mControlsVisible ? 1.0f : 0.0f);
}

float PlayerPanel::frameRate() {
    return mMedia && mMedia->fps > 0 ? mMedia->fps : 30;
}

int PlayerPanel::currentWindow() {
    const PanoView* view = mExportView ? mExportView->currentPanoView() : nullptr;
    return view ? view->mWindow : 0;
}

void PlayerPanel::showMessageDialog(const char* title, const char* text, std::function<void(bool)> result,
                                    const char* confirm, const char* cancel) {
    askDialog(title, text, confirm, cancel, nullptr, std::move(result));
}

void PlayerPanel::askDialog(const char* title, const char* text, const char* confirm, const char* cancel,
                            const char* optionKey, std::function<void(bool)> result) {
    if (!mMessageDialog) {
        logWarning("PlayerPanel::showMessageDialog [%s] no dialog", text ? text : "");
        return;
    }
    // The dialog belongs to the main window and may be answered after this panel went.
    mMessageDialog(
        title, text,
        [alive = std::weak_ptr<int>(mAlive), result = std::move(result)](bool confirmed) {
            if (!alive.expired() && result) result(confirmed);
        },
        confirm, cancel, optionKey);
}

void PlayerPanel::showToast(const char* textTag) {
    if (mToast) {
        mToast(textTag, false);
        return;
    }
    logInfo("PlayerPanel toast [%s] (no toast shown)", textTag);
}

void PlayerPanel::onSeekBar(SEEK_BAR_MESSAGE message, int64_t timeUs) {
    switch (message) {
        case SEEK_BAR_DRAG_START:
            mPlayingBeforeDrag = isPlaying();
            setPlayState(false);
            break;
        case SEEK_BAR_SEEK:
            requestSeek(timeUs);
            if (gPlayerMode) setPlayState(mPlayingBeforeDrag);
            mPlayingBeforeDrag = false;
            break;
        case SEEK_BAR_SCRUB:
            setPlayState(false);
            mDecode.mScrubTime = timeUs;
            break;
    }
}

void PlayerPanel::updateViews(int64_t timeUs) {
    if (!mExportView) return;
    for (const auto& view : mExportView->mPanoViews) {
        if (!view) break;
        view->applyViewKeyFrames(timeUs);
    }
}

void PlayerPanel::setPlayState(bool playing) {
    const bool changed = isPlaying() != playing;
    storePlaying(playing);
    if (changed) pushUserEvent(ON_PLAY_STATE_CHANGED, playing ? 1 : 0, nullptr);
}

void PlayerPanel::storePlaying(bool playing) {
    mDecode.mPlaying = playing;
    mPacer.restart();
}

void PlayerPanel::togglePlay() {
    if (gEditorState && !gEditorState->mAllowPlayToggle) return;
    if (!isPlaying() && mDecode.mDecodeEnded.load() && !gKeyFrameManager.mEditingKeyFrame) {
        // At the end, play starts over from the first kept range.
        mDecode.mDecodeEnded = false;
        updateViews(firstKeptStart());
        requestSeek(firstKeptStart());
    }
    setPlayState(!isPlaying());
    toHost(isPlaying() ? HOST_PLAY_STARTED : HOST_PLAY_PAUSED, 0);
}

void PlayerPanel::requestSeek(int64_t timeUs) {
    mPlayhead = kSeekPlayhead;
    mDecode.askSeek(timeUs);
    mSeekPending = true;
    // Ready sets are the renderer's to give back. A set the decoder is filling now may still be
    // published from the old position before the decoder takes the target; those go back once
    // the target is taken (the decoder drops the one it holds then). The decoder may take the
    // target at once: what it fills for the seek stays.
    mDecode.giveBackSetsBeforeSeek();
}

void PlayerPanel::giveBackReadySets() {
    for (auto& entry : mDecode.mFramePool) {
        auto& pts = entry->pts;
        int64_t t = pts.load(std::memory_order_acquire);
        while (t >= 0 && !pts.compare_exchange_weak(t, -1, std::memory_order_acq_rel)) {
        }
    }
}

int64_t PlayerPanel::getFrameStep(int64_t timeUs) {
    FrameStepParams params;
    params.frameRate = mMedia ? mMedia->fps : 30;
    params.halfStep = mHalfStep;
    return Editor::getFrameStep(*gKeyFrameManager.snapshot(), timeUs, params);
}

int64_t PlayerPanel::nextPlayTime(int64_t timeUs) {
    FrameStepParams params;
    params.frameRate = mMedia ? mMedia->fps : 30;
    params.halfStep = mHalfStep;
    return Editor::nextPlayTime(*gKeyFrameManager.snapshot(), *keptRanges.load(), timeUs, params);
}

bool PlayerPanel::keptFrame(const KeptRangeVector& ranges, int64_t t) const {
    if (keptRangeOfFrame(ranges, t) >= 0) return true;
    // An edit that reaches the media's end keeps the frames after its duration, to the stream's end.
    return !ranges.empty() && t >= ranges.back().first && mMedia &&
           playedEnd(ranges, mMedia->durationUs) == std::numeric_limits<int64_t>::max();
}

StitchVideo::DecodeToStitch* PlayerPanel::newestDueSet(const StitchVideo::DecodeToStitch& set, int64_t t,
                                                       const KeptRangeVector& ranges) {
    StitchVideo::DecodeToStitch* newest = nullptr;
    int64_t newestTime = t;
    for (auto& entry : mDecode.mFramePool) {
        if (entry.get() == &set) continue;
        const int64_t other = entry->pts.load(std::memory_order_acquire);
        if (other > newestTime && other != StitchVideo::DecodeToStitch::kEndOfStream &&
            mPlayhead + kFrameDueUs >= other && keptFrame(ranges, other)) {
            newest = entry.get();
            newestTime = other;
        }
    }
    return newest;
}

bool PlayerPanel::pointerOverSeekBar() const {
    const float x = gf::gInputBase.mHoverX, y = gf::gInputBase.mHoverY;
    const UIRect& r = mSeekBar->mRect;
    return mSeekBar->isVisibleInTree() && r.x0 <= x && x <= r.x1 && r.y0 <= y && y <= r.y1 && y >= 1.001f;
}

void PlayerPanel::drawSelf(UIPrograme& ctx) {
    if (!mExportView) return;
    if (applySensorMarkers(mExportView->sensorMarkers())) logInfo("sensor markers as key frames");
    // Playing, exporting or waiting for a seek's first set, the clock needs every frame; paused,
    // a new decoded set asks for its own.
    if (isPlaying() || mDecode.mExporting.load() || mSeekPending) requestRedraw();
    if (const uint64_t version = mDecode.mDecodedPhoto.version(); version != mDecodedPhotoVersion && mMedia) {
        // The photo's full size (and its source, after a switch) reach the record here, on the
        // thread that owns it.
        mDecodedPhotoVersion = version;
        const auto photo = mDecode.mDecodedPhoto.load();
        if (!photo->url.empty()) mMedia->url = photo->url;
        mMedia->width = photo->width;
        mMedia->height = photo->height;
    }
    // Back in the foreground the decoder resyncs and restores the play state; until it has,
    // the export does not take the clock.
    if (mInBackground && mResumeAsked && !mDecode.mResyncRequest.load()) {
        mInBackground = false;
        mResumeAsked = false;
    }
    // Player mode hides its controls after a while of playing with the pointer elsewhere.
    if (gPlayerMode && mSeekBar && isPlaying() && mControlsVisible && !pointerOverSeekBar()) {
        mControlsHideCountdown -= gFrameTimeUs;
        if (mControlsHideCountdown < 0) hideControls(true, true);
    }
    keepExportPlaying(ctx);
    mExportView->mPlaying = isPlaying();
    if (mAudio) mAudio->mPlaying = isPlaying() && mDecode.mFirstFrameDecoded.load();
    // The sets decoded before a seek are the renderer's to give back, up to the moment the decoder
    // takes the target (it clears it then).
    if (mSeekPending) {
        if (mDecode.mSeekTarget.load() != -1) return;
        mDecode.giveBackSetsBeforeSeek();
        mSeekPending = false;
    }
    StitchVideo::DecodeToStitch* set = chooseFrameSet(&mDecode.mPreviewSet, mDecode.mFramePool);
    if (!set) {
        ++mDrawsWithoutFrame;
        return;
    }
    int64_t t = set->pts.load(std::memory_order_acquire);
    // While paused the decoder makes only the frames asked for (a seek, a step): each is shown
    // once, as soon as it is ready; so is a scrub frame.
    if (set == &mDecode.mPreviewSet || !isPlaying()) {
        if (t != StitchVideo::DecodeToStitch::kEndOfStream) showSet(*set, ctx);
        set->pts.store(-1, std::memory_order_release);
        // Sets decoded before the pause asked for their frames at once: the next is due next.
        requestRedraw();
        return;
    }
    const auto ranges = keptRanges.load();
    const int64_t editEnd = ranges && !ranges->empty() ? ranges->back().second : INT64_MAX;
    // A frame at a kept range's end is not one of its frames (a range holds as many frames as it
    // lasts); an edit that reaches the media's end ends with the stream.
    const int64_t playedUpTo = ranges && !ranges->empty()
                                   ? keptFramesEnd({ranges->back().first, playedEnd(*ranges, mMedia->durationUs)})
                                   : INT64_MAX;
    if (t == StitchVideo::DecodeToStitch::kEndOfStream || t >= playedUpTo) {
        set->pts.store(-1, std::memory_order_release);
        if (finishExport(editEnd, ctx)) return;
        onPlaybackEnd(editEnd);
        return;
    }
    // A frame of a cut gap (the end frame of a kept range, decoded before the decoder went over
    // the gap) is never shown; nor is a set that a newer one, also due, has overtaken.
    if (ranges && !keptFrame(*ranges, t) && t >= ranges->front().first) {
        set->pts.store(-1, std::memory_order_release);
        requestRedraw();
        return;
    }
    if (StitchVideo::DecodeToStitch* newer = ranges ? newestDueSet(*set, t, *ranges) : nullptr) {
        set->pts.store(-1, std::memory_order_release);
        set = newer;
        t = set->pts.load(std::memory_order_acquire);
    }
    // A set far ahead (the first after a seek, or past a cut) moves the clock to it; so does the
    // first set after a cut when the clock stands in the cut's gap, however short the gap: the
    // last frame before it would be shown (and exported) again until the clock got over it.
    if (t - mPlayhead > 120'000) mPlayhead = t;
    if (t > mPlayhead && ranges && PlayerDecoder::nextKeptTime(*ranges, mPlayhead) > mPlayhead) mPlayhead = t;
    // Carried into a kept range a little before its first frame (a range that does not end on a
    // frame), the clock is there: the newest frame before it is one of the gap.
    if (ranges && t > mPlayhead + kFrameDueUs) {
        const int range = keptRangeOfFrame(*ranges, t);
        if (range >= 0 && keptRangeOfFrame(*ranges, mPlayhead) == range &&
            t - (*ranges)[size_t(range)].first < nominalFrameStep(mMedia->fps) && mPlayhead >= (*ranges)[size_t(range)].first - kFrameDueUs)
            mPlayhead = t;
    }
    // Frame times are rounded to whole microseconds while the playhead steps by truncated ones:
    // a set up to 1 ms ahead is due, and showing it moves the playhead onto it, so that the
    // difference never adds up (else a frame comes a step late and an export gets one twice).
    if (mPlayhead + kFrameDueUs >= t) {
        mPlayhead = std::max(mPlayhead, t);
        showSet(*set, ctx);
        set->pts.store(-1, std::memory_order_release);
    }
    if (advanceExport(ctx)) return;
    int64_t nominal = nominalFrameStep(mMedia->fps);
    if (mHalfStep) nominal /= 2;
    if (!mPacer.frameDue(nominal)) return;
    stopRecordedRange();
    if (gEditorState) gEditorState->onFrameDrawn(ctx, mPlayhead);
    currentPlayTime = mPlayhead;
    mPlayhead = nextPlayTime(mPlayhead);
}

bool PlayerPanel::applySensorMarkers(const std::vector<algo::SensorMarker>& markers) {
    if (markers.empty()) return false;
    const int64_t lastTime = markers.back().time;
    auto& list = gKeyFrameManager.mKeyFrames;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->type == KEYFRAME_SENSOR_EVENT && it->t0 == lastTime) return false;
    }
    // Erasing a key frame deletes its label with it.
    list.remove_if([](const KeyFrame& k) { return k.type == KEYFRAME_SENSOR_EVENT; });
    for (const algo::SensorMarker& marker : markers) {
        KeyFrame& k = list.emplace_back();
        k.wid = -1;
        k.type = KEYFRAME_SENSOR_EVENT;
        k.t0 = marker.time;
        k.t1 = marker.time + (marker.duration == 0 ? KEYFRAME_POINT_SPAN : marker.duration);
    }
    gKeyFrameManager.publishSnapshot();
    return true;
}

void PlayerPanel::showSet(StitchVideo::DecodeToStitch& set, UIPrograme& ctx) {
    // The stitch renders at the frame's size; the widgets drawn after the panel need the
    // window's viewport back.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    mExportView->drawLensCorrectionFrame(&set, ctx);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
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
    toHost(HOST_PLAY_PAUSED, 0);
}

void PlayerPanel::onPlaybackEnd(int64_t editEnd) {
    if (mLoop) {
        requestSeek(firstKeptStart());
    } else {
        if (gPlayerMode) hideControls(false, true);
        setPlayState(false);
    }
    toHost(HOST_PLAYBACK_END, 0);
    toHost(HOST_PLAY_PAUSED, 0);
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
            showToast(mLoop ? "LoopPlaybackTip" : "LoopPlaybackOffTip");
            logInfo("loop play [%d]", mLoop ? 1 : 0);
            return true;
        // --- back request (shell) ---
        case SDL_SCANCODE_ESCAPE:
            if (!mBackRequest) return false;
            mBackRequest();
            return true;
        // --- end back request ---
        default:
            return false;
    }
}

bool PlayerPanel::onClick(float clickCount) {
    if (!gPlayerMode) {
        togglePlay();
        return false;
    }
    hideControls(mControlsVisible, true);
    if ((deviceForm() & FORM_DESKTOP) != 0 && clickCount == 2) toggleDesktopFullScreen();
    return false;
}

void PlayerPanel::toggleDesktopFullScreen() {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    if (!window) return;
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    // Any full-screen flag counts: a real full-screen mode is left for the window as well.
    const bool fullScreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (SDL_SetWindowFullscreen(window, fullScreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        logWarning("PlayerPanel full screen %s failed: %s", fullScreen ? "off" : "on", SDL_GetError());
    else
        logInfo("PlayerPanel full screen %s", fullScreen ? "off" : "on");
    SDL_WarpMouseGlobal(x, y);
}

bool PlayerPanel::showsPhoto() const {
    return mMedia && mMedia->isJpg();
}

void PlayerPanel::removePlayPauseImage() {
    delete mPlayPauseImage;
    mPlayPauseImage = nullptr;
}

void PlayerPanel::setPlayStateButtonVisable(bool visible) {
    // Nothing plays in a photo.
    if (showsPhoto()) return;
    if (!mPlayPauseImage) {
        mPlayPauseImage = new ImageLabelPlayPause(mViewArea);
        if (gPlayerMode) mPlayPauseImage->setClickCallback([this](UIBase*) { togglePlay(); });
    }
    if (visible) mPlayPauseImage->shownAt = systemNowTicks();
    mPlayPauseImage->setVisible(visible);
}

void PlayerPanel::closePlayer() {
    if (mBackRequest) mBackRequest();
    toHost(HOST_PLAYER_CLOSED, 0);
}

void PlayerPanel::enterBackground() {
    mPlayingBeforeBackground = isPlaying();
    setPlayState(false);
    mInBackground = true;
    mResumeAsked = false;
    if (mExportingPanel && mExportingPanel->mJob) mExportingPanel->mJob->mResetRequest = true;
}

void PlayerPanel::enterForeground() {
    RecordUtil* job = mExportingPanel ? mExportingPanel->mJob.get() : nullptr;
    if (job) job->mConverterRequest = true;
    if (!mInBackground) return;
    if (job) {
        // The sets decoded ahead and shown while paused in the background never reached the
        // export: they go back, and the decoder resyncs to the playhead, the time the export
        // wants next.
        giveBackReadySets();
        mExportResumeTime = mPlayhead;
    }
    if (mMedia && !mMedia->isJpg() && !mDecode.mDecodeEnded.load()) {
        // The decoder takes the resync only while playing: it seeks back to where it (or the
        // export) was and sets the saved play state.
        mDecode.mResyncPlayState = mPlayingBeforeBackground;
        mDecode.mResyncRequest = true;
        mResumeAsked = true;
        setPlayState(true);
        return;
    }
    // The photo loop and a decoder at the end take no resync: the play state comes back here.
    setPlayState(mPlayingBeforeBackground);
    mInBackground = false;
}

void PlayerPanel::clearAllEdits(bool confirmed) {
    if (!confirmed) return;
    logInfo("PlayerPanel::clearAllEdits");
    gKeyFrameManager.clear();
    const std::string path = mMedia ? keyFramePath(*mMedia) : std::string();
    std::error_code error;
    if (!path.empty() && !std::filesystem::remove(path, error) && error)
        logWarning("clearAllEdits: the key-frame file %s could not be removed: %s", path.c_str(),
                   error.message().c_str());
    setEditorMode(1);
    keptRanges.store({{0, gKeyFrameManager.mDuration}});
    setRangesChanged();
    updateViews(0);
    requestSeek(0);
    if (gSeekBar) gSeekBar->refresh();
    const std::string preferences = gMediaPreferences.path();
    if (!preferences.empty()) {
        std::ofstream emptied(preferences, std::ios::out | std::ios::trunc);
        if (!emptied) logWarning("clearAllEdits: %s could not be emptied", preferences.c_str());
    }
}

bool PlayerPanel::onHover(float, float) {
    if ((deviceForm() & FORM_DESKTOP) != 0) hideControls(false, true);
    return false;
}

void PlayerPanel::onSDLMessage(const SDL_Event& e) {
    const bool cameraScreen = (deviceForm() & FORM_CAMERA_SCREEN) != 0;
    if (e.type == ON_SWITCH_EDITOR_MODE) {
        setEditorMode(e.user.code);
    } else if (e.type == ON_SEEK_TO) {
        requestSeek(int64_t(e.user.code) * 1000);
    } else if (e.type == ON_JPG_TIP) {
        const int jpgTip = gAppPreferences.getInt("jpg_tip", 1);
        if (cameraScreen && mMedia && mMedia->isJpg() && !gPlayerMode && jpgTip != 0 &&
            !gCommandLine.has("hide_menu")) {
            askDialog(nullptr, "JpgTipInfo", "getInfo", nullptr, nullptr, nullptr);
            gAppPreferences.setString("jpg_tip", "0");
        }
    } else if (e.type == ON_TRACK_TIP) {
        if (cameraScreen && !gPlayerMode && !gCommandLine.has("onecut_mode") &&
            !gCommandLine.has("gyro_editing_mode") && !gCommandLine.has("hide_menu") && mMedia &&
            !isPlainSource(*mMedia) && gAppPreferences.getInt("track_tip", 1) != 0) {
            gAppPreferences.setString("track_tip", "0");
            askDialog("AiTrackingOption", "AiTrackingTip", "StartExpInfo", nullptr, nullptr, nullptr);
        }
    } else if (e.type == ON_BACK_REQUEST) {
        closePlayer();
    } else if (e.type == ON_OPEN_FILE_FAILED) {
        if (gCommandLine.has("console")) {
            // Nobody would see the dialog: the export ends here.
            ExportingPanel::failConsoleExport("the media could not be decoded: " +
                                              (mMedia ? mMedia->url : std::string()));
            return;
        }
        askDialog("notifiInfo", "OpenFileFailedTip", "ConfirmOption", nullptr, nullptr,
                  [this](bool confirmed) {
                      if (confirmed) closePlayer();
                  });
    } else if (e.type == ON_HIGH_SPEED_LAG) {
        askDialog(nullptr, "userOptionInfo", "getInfo", nullptr, "high_speed_lag", [](bool confirmed) {
            if (confirmed) pushUserEvent(ON_SCREEN_TIP, 0, nullptr);
        });
    } else if (e.type == ON_SCREEN_TIP) {
        const PanoView* second =
            mExportView && mExportView->mPanoViews.size() > 1 ? mExportView->mPanoViews[1].get() : nullptr;
        if (second && second->isVisibleInTree()) showToast("ScreenTip");
    } else if (e.type == ON_CLEAR_ALL_EDITS) {
        askDialog(nullptr, "ClearAllEditsTip", "ConfirmOption", "cancelOption", nullptr,
                  [this](bool confirmed) { clearAllEdits(confirmed); });
    } else if (e.type == SDL_APP_DIDENTERBACKGROUND) {
        enterBackground();
    } else if (e.type == SDL_APP_WILLENTERFOREGROUND) {
        enterForeground();
    }
    // --- back request (shell) ---
    // The mouse's back button (SDL's button 4) goes back like Escape while the player shows.
    else if (e.type == ON_MOUSE_BUTTON && e.user.code == 4 && mBackRequest && isVisibleInTree()) {
        mBackRequest();
    }
    // --- end back request ---
}

}  // namespace Editor
