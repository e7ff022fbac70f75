/*
 * Steers the view by an orientation source and records what is shown. Each drawSelf reads the
 * orientation at the shown frame's time, smooths it, hands it to the export view, then derives the
 * visibility and enabled state of the controls afresh. A non-null mRecordUtil is the sign that a
 * recording runs; onFrameDrawn feeds it each frame. Stopping moves the job to mFinishingJob, where
 * it closes its file while the state carries on, until finishedJobs or waitForFinishingJob deletes
 * it. A frame can be pushed only after a draw has supplied mContext.
 */
#include "states/EditorStateGyroEditing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "assets/EmbeddedStateLayouts.h"
#include "base/FrameRequest.h"
#include "base/HostCode.h"
#include "base/Log.h"
#include "export/RecordUtil.h"
#include "panels/PanelsHost.h"
#include "player/PlayerPanel.h"
#include "seekbar/SeekBar.h"
#include "timeline/KeptRanges.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ColorLabel.h"
#include "ui/HorizontalLayout.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"
#include "ui/PlayState.h"
#include "ui/ScrollBar.h"
#include "ui/TextLabel.h"
#include "views/ExportView.h"
#include "views/PanoView.h"

namespace Editor {

namespace {

constexpr int64_t kStopLockOutUs = 500'000;
constexpr int64_t kSpaceCheckPeriodUs = 2'000'000;
constexpr int64_t kHelpTipUs = 4'000'000;
// Share of the remaining difference closed at each drawn frame: a gap of about 8 degrees becomes
// 4, then 2, then 1. The step is per frame, not per second, so the view follows faster at a higher
// frame rate.
constexpr float kSmoothing = 0.5f;
// How long leaving (or a new recording) waits for the previous recording to close its file.
constexpr int kFinishLimitMs = 60000;
constexpr float kPi = 3.14159265358979f;

const std::vector<float> kRecordingColour{1, 0.14f, 0, 1};
const std::vector<float> kPausedColour{0, 0, 0, 0.6f};

void toast(const char* tag) {
    logInfo("gyro editing toast %s", tag);
    if (panelsHost().showToast) panelsHost().showToast(tag);
}

void show(UIBase* w, bool visible) {
    if (w) w->setVisible(visible);
}

// Null without an export view or a current pano view, so callers test it. The pointer is into the
// view that is current now; fetch it again for each use instead of keeping it.
PanoCamera* activeCamera() {
    if (!gExportView) return nullptr;
    PanoView* view = gExportView->currentPanoView();
    return view ? &view->mCamera : nullptr;
}

// The test hooks of the file comment; 0 when unset.
double environmentNumber(const char* name, bool* given) {
    const char* text = std::getenv(name);
    *given = text && *text;
    // Empty text counts as unset. Text that is no number still sets `given` and yields 0, so
    // callers must decide by `given` and not by the value.
    return *given ? std::strtod(text, nullptr) : 0.0;
}

// The raw orientation of the media's camera at a shown frame's time, from its motion log.
bool motionLogOrientation(int64_t frameTimeNs, float quat[4]) {
    if (!gExportView || !gExportView->mSensorHelper || frameTimeNs < 0) return false;
    // Starts at zero so that a query which fills in nothing can be told apart: four zeros are no
    // rotation. In that case `quat` is left as it was and the caller keeps its last orientation.
    float raw[4] = {0, 0, 0, 0};
    sensorHelperGetStabMatrices(gExportView->mSensorHelper, frameTimeNs, nullptr, 0, raw);
    if (raw[0] == 0 && raw[1] == 0 && raw[2] == 0 && raw[3] == 0) return false;
    std::copy(raw, raw + 4, quat);
    return true;
}

}  // namespace

std::array<float, 4> yawQuaternion(float degrees) {
    // A quaternion holds half the angle, hence 360 and not 180 in the conversion to radians. 90
    // degrees gives half = 0.785 and the result {0, 0.707, 0, 0.707}.
    const float half = degrees * kPi / 360.0f;
    return {0, std::sin(half), 0, std::cos(half)};
}

void smoothOrientation(float current[4], const float target[4], float amount) {
    if (current[0] == 0 && current[1] == 0 && current[2] == 0 && current[3] == 0) {
        std::copy(target, target + 4, current);
        return;
    }
    // A quaternion and its negation are the same rotation. A negative dot product means the target
    // is written on the far side, so its sign is flipped; without that the blend would swing the
    // view the long way round.
    float dot = 0;
    for (int i = 0; i < 4; ++i) dot += current[i] * target[i];
    const float sign = dot < 0 ? -1.0f : 1.0f;
    float length = 0;
    for (int i = 0; i < 4; ++i) {
        current[i] += (sign * target[i] - current[i]) * amount;
        length += current[i] * current[i];
    }
    // A straight blend cuts across the unit sphere and comes out short: halfway between two
    // perpendicular quaternions the length is 0.707. Scaling back to 1 keeps the result a pure
    // rotation and stops the error building up over frames; the test below avoids a division by
    // zero.
    length = std::sqrt(length);
    if (length > 0)
        for (int i = 0; i < 4; ++i) current[i] /= length;
}

float keptFraction(const KeptRangeVector& ranges, int64_t timeUs) {
    // The sum of range lengths, leaving out the gaps: {0, 4 s} and {6 s, 10 s} give 8 s, not 10. A
    // single range of zero length also ends in the early return, which keeps the division below
    // valid.
    int64_t total = 0;
    for (const auto& r : ranges) total += r.second - r.first;
    if (total <= 0) return 1;
    const int64_t played = keptTimeBefore(ranges, snapToKeptRange(ranges, timeUs));
    return std::clamp(float(double(played) / double(total)), 0.0f, 1.0f);
}

EditorStateGyroEditing::GyroLayout::GyroLayout() {
    // Runs while the member mGyroLayout is constructed, so the names are bound before the state's
    // constructor body calls createLayout. Fields start as null, and the code tests them before
    // use.
    bind({{"closeFilterButton", boundMember(closeFilterButton)},
          {"filterBack", boundMember(filterBack)},
          {"filterButton", boundMember(filterButton)},
          {"fovBarBack", boundMember(fovBarBack)},
          {"fovPos", boundMember(fovPos)},
          {"helpTip", boundMember(helpTip)},
          {"noneFilterButton", boundMember(noneFilterButton)},
          {"pauseTag", boundMember(pauseTag)},
          {"playButton", boundMember(playButton)},
          {"playProgress", boundMember(playProgress)},
          {"playProgressBack", boundMember(playProgressBack)},
          {"recordButton", boundMember(recordButton)},
          {"recordTime", boundMember(recordTime)},
          {"recordTimeText", boundMember(recordTimeText)},
          {"seekbarBack", boundMember(seekbarBack)},
          {"tempBG", boundMember(tempBG)},
          {"tempScrollBar", boundMember(tempScrollBar)}});
}

EditorStateGyroEditing::EditorStateGyroEditing(UIBase* parent)
    : EditorStateEditBase(parent, KEYFRAME_GYRO_EDITING, "GyroEditingOption", EDITOR_MODE_NORMAL) {
    LayoutManager::createLayout(this, mGyroLayout, embeddedLayoutGyroEditing());
    gKeyFrameManager.clear();
    GyroLayout& l = mGyroLayout;

    // Kept apart from mExportInfo.outputPath, which changes with each recording. New names are
    // always derived from this base and not from the previous recording's name.
    mBaseOutputPath = gStitchInfo.getOutputPath();
    mExportInfo.outputPath = mBaseOutputPath;
    mExportInfo.isPano = false;
    // Taken once on entry, with an aspect of 2 when there is no view. Nothing here recomputes it,
    // so later recordings keep this size even if the view's shape changes.
    const GyroRecordSize size = gyroRecordSize(gExportView ? gExportView->getViewAspect() : 2.0f);
    mExportInfo.width = size.width;
    mExportInfo.height = size.height;
    mExportInfo.bitrate = size.bitrate;
    mExportInfo.codec = "h265";
    mExportInfo.fps = 60.0f;
    mExportInfo.hasAudio = gStitchInfo.hasAudio;
    mExportInfo.isSofterEncoder = false;
    mExportInfo.useGpuEncoder = true;

    if (gSeekBar && l.seekbarBack) {
        if (gSeekBar->mLayout.timerTextBack) {
            gSeekBar->mLayout.timerTextBack->mPosY = 64;
            gSeekBar->mLayout.timerTextBack->updateLayout();
        }
        // The seek bar is a shared global widget, moved here under this state's own panel.
        // drawSelf then shows and hides it through seekbarBack.
        gSeekBar->setParent(l.seekbarBack);
        gSeekBar->setRectScaled(UIRect(0, 1, 0.5f, 0.5f), UIRect(0, 0, -60, 60));
        gSeekBar->updateLayout();
    }
    show(mLayout.titleButton, false);
    if (gPlayerPanel) gPlayerPanel->removePlayPauseImage();

    keptRanges.store({{0, gKeyFrameManager.mDuration}});

    if (mLayout.backButton) {
        if (ImageLabel* image = mLayout.backButton->findChild<ImageLabel>()) {
            if (image->textureId != 145 /* "menu_back_button" */) image->setTexture(145);
            image->updateLayout();
        }
    }
    show(mLayout.saveEditButton, false);
    show(mLayout.resetEditButton, false);
    mEditStartImage = 0;
    mEditDeleteImage = 0;
    mEditStopImage = 0;

    if (l.recordButton) l.recordButton->mOnClick = [this] { onRecordClicked(); };
    show(l.playProgressBack, false);
    if (l.playButton) l.playButton->mOnClick = [this] { onPlayClicked(); };

    bool hooked = false;
    const double rate = environmentNumber("ORVEX_GYRO_TEST_YAW_RATE", &hooked);
    if (hooked) {
        // The yaw depends on media time alone: at 30 degrees a second, 2,000,000,000 ns gives 60
        // degrees. Pausing therefore stops the turn, and seeking back to a frame gives the same
        // target again.
        mOrientationSource = [rate](int64_t frameTimeNs, float quat[4]) {
            if (frameTimeNs < 0) return false;
            const auto q = yawQuaternion(float(rate * double(frameTimeNs) / 1e9));
            std::copy(q.begin(), q.end(), quat);
            return true;
        };
    } else {
        mOrientationSource = motionLogOrientation;
    }
    if (const char* file = std::getenv("ORVEX_GYRO_TEST_FREE_MIB_FILE"); file && *file) {
        const std::string path = file;
        mSpaceQuery = [path](const std::string& folder) {
            std::ifstream in(path);
            double mib = 0;
            // Converts MiB to bytes: a file holding 512 answers 536870912.
            if (in >> mib) return int64_t(mib * 1048576.0);
            return availableBytes(folder);
        };
    }

    if (gExportView) gExportView->updateWatermarkLogo(true, mExportInfo.width, mExportInfo.height);
    if (PanoCamera* camera = activeCamera()) camera->mNoWrap = true;

    show(l.filterBack, false);
    if (l.filterButton) l.filterButton->mOnClick = [this] {
        if (mGyroLayout.filterBack) mGyroLayout.filterBack->setVisible(!mGyroLayout.filterBack->mVisible);
        requestRedraw();
    };
    if (l.closeFilterButton) l.closeFilterButton->mOnClick = [this] {
        show(mGyroLayout.filterBack, false);
        requestRedraw();
    };
    // The strip of filter presets is the filter state's, which this program does not have yet:
    // the panel opens with its "none" button alone and chooses nothing.
}

EditorStateGyroEditing::~EditorStateGyroEditing() {
    // The job's callbacks capture `this`, so it is stopped and waited for before the members go.
    // stopRecording only moves the job to mFinishingJob, which is why the wait must come second.
    stopRecording(false);
    waitForFinishingJob();
    if (gPlayerPanel) gPlayerPanel->setHalfStep(false);
    if (gExportView) gExportView->setViewOrientation({});
}

bool EditorStateGyroEditing::checkAvailableSpace() {
    // The folder follows from the current output path, so a new path has to be set before this is
    // called. mSpaceQuery stays empty unless the test file is named.
    return gyroRecordHasSpace(mExportInfo.outputPath, mSpaceQuery);
}

void EditorStateGyroEditing::stopRecording(bool lockOut) {
    if (!mRecordUtil) return;
    // Without the end marker the job takes the file for an unfinished export and removes it; with
    // it the job encodes the frames it holds and closes the file on its own, and is deleted once
    // it has (finishedJobs), so that the view does not wait for the encoder.
    waitForFinishingJob();
    // The marker needs a render context and a job that is still running; a job that has ended by
    // itself gets none.
    if (mContext && mRecordUtil->isRunning()) mRecordUtil->pushEndOfStream(*mContext);
    // Leaves mRecordUtil null, so recording() turns false at once and the next draw shows the idle
    // controls although the file may still be closing. There is room for one finishing job, hence
    // the wait above.
    mFinishingJob = std::move(mRecordUtil);
    if (lockOut) mLastStopRecordTimeUs = kStopLockOutUs;
    requestRedraw();
}

void EditorStateGyroEditing::waitForFinishingJob() {
    if (!mFinishingJob) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFinishLimitMs);
    // Blocks the calling thread in steps of 10 ms. The steady clock keeps the limit right if the
    // system time is changed meanwhile; once it has passed, the job is deleted even if it still
    // runs.
    while (mFinishingJob->isRunning() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    mFinishingJob.reset();
}

void EditorStateGyroEditing::finishedJobs() {
    if (!mFinishingJob) return;
    if (mFinishingJob->isRunning()) {
        // Only drawSelf polls this, and a paused view may not draw by itself. The timed redraw
        // makes sure that the job is looked at again.
        requestRedrawIn(50);
        return;
    }
    mFinishingJob.reset();
}

void EditorStateGyroEditing::onRecordClicked() {
    // Despite its name this holds the time left of the lock-out, not a moment in time. Zero or
    // less means that the button works.
    if (mLastStopRecordTimeUs > 0) return;
    if (mRecordUtil) {
        logInfo("setOnClickCallback stop record");
        setPlayState(false);
        stopRecording(true);
        return;
    }
    logInfo("setOnClickCallback start record mLastStopRecordTimeUs[%lld]",
            static_cast<long long>(mLastStopRecordTimeUs));
    if (gPlayerPanel && gPlayerPanel->decodeState().mDecodeEnded.load()) {
        toast("GyroEditingVideoEndTip");
        return;
    }
    // Each recording has a file of its own: an earlier one is never replaced (the one still
    // closing takes its name only when it is done).
    waitForFinishingJob();
    mExportInfo.outputPath = freeRecordingPath(mBaseOutputPath);
    // Checked on the new path and before playback starts, so a refusal leaves the player as it
    // was.
    if (!checkAvailableSpace()) {
        toast("storageInsufficientInfo");
        return;
    }
    setPlayState(true);
    mHalfStep = gPlayerPanel && gyroRecordHalfStep(gStitchInfo.fps);
    if (mHalfStep) gPlayerPanel->setHalfStep(true);
    mRecordUtil.reset();
    StitchVideo::AudioPacket* audio = gPlayerPanel ? gPlayerPanel->decodeState().mAudioHub : nullptr;
    const int64_t duration = gKeyFrameManager.mDuration;
    // The path is captured by value because mExportInfo.outputPath may already name the next
    // recording when this one reports. The time text is built on the encoder thread, while the
    // label is touched only in the posted task.
    mRecordUtil = std::make_unique<RecordUtil>(
        mExportInfo, audio, KeptRangeVector{{0, duration}},
        [this, path = mExportInfo.outputPath](bool success, int64_t) { onRecordingFinished(path, success); },
        [this](float, bool, int64_t frames) {
            const std::string text = gyroRecordTimeText(frames);
            postTask([this, text] {
                if (mGyroLayout.recordTimeText) mGyroLayout.recordTimeText->setText(text.c_str());
            });
            requestRedraw();
        });
    // The space was checked just above. drawSelf tests for a value below 0, so the first draw only
    // counts down and the next one checks again.
    mSpaceCheckCountdownUs = 0;
    logInfo("gyro editing recording to %s", mExportInfo.outputPath.c_str());
    // The frame on the screen is the recording's first: the clock hands over only the frames
    // that follow it. With the half step it stands for two drawn frames, as every other.
    mLastPushedUs = -1;
    mPushesOfLast = 0;
    // Read once so that both pushes carry the same time and count as two of one frame, even if the
    // clock moves on between them.
    const int64_t shown = currentPlayTime.load();
    pushShownFrame(shown);
    if (mHalfStep) pushShownFrame(shown);
    requestRedraw();
}

void EditorStateGyroEditing::onRecordingFinished(const std::string& path, bool success) {
    logInfo("send EXPORT_RESULT %s", path.c_str());
    if (hostCallback) hostCallback(HOST_EXPORT_RESULT, 0, path.c_str(), static_cast<int>(path.size()));
    // Without a host nothing else would tell the user that the file was not written.
    if (!success) {
        logError("gyro editing recording failed: %s", RecordUtil::lastFailureCause().c_str());
        postTask([] { toast("exportFailInfo"); });
        requestRedraw();
    }
}

void EditorStateGyroEditing::onPlayClicked() {
    if (gPlayerPanel && gPlayerPanel->decodeState().mDecodeEnded.load()) {
        toast("GyroEditingVideoEndTip");
        return;
    }
    // drawSelf sets the button's check from the player on each draw, so its opposite is the state
    // to switch to.
    setPlayState(!(mGyroLayout.playButton && mGyroLayout.playButton->mChecked));
}

bool EditorStateGyroEditing::onFrameDrawn(UIPrograme& ctx, int64_t frameTimeUs) {
    mContext = &ctx;
    pushShownFrame(frameTimeUs);
    return true;
}

void EditorStateGyroEditing::pushShownFrame(int64_t frameTimeUs) {
    // Does nothing without a recording, a view or a context, so callers need not check.
    if (!mRecordUtil || !gExportView || !mContext) return;
    mRecordUtil->pushFrame(frameTimeUs, gExportView, *mContext);
    // Counts pushes in a row with the same time: 0, 0, 33333 gives 1, 2, 1. onPlaybackEnd reads it
    // to see whether the last frame was handed over only once.
    mPushesOfLast = frameTimeUs == mLastPushedUs ? mPushesOfLast + 1 : 1;
    mLastPushedUs = frameTimeUs;
}

void EditorStateGyroEditing::onPlaybackEnd() {
    // The last frame is not followed by one that would show it for its second drawn frame.
    if (mHalfStep && mPushesOfLast == 1) pushShownFrame(mLastPushedUs);
    // Set here and not through stopRecording, which returns early when nothing is being recorded.
    // The missing second push has to come before the stop, since that gives up mRecordUtil.
    mLastStopRecordTimeUs = kStopLockOutUs;
    stopRecording(false);
    if (gPlayerPanel) gPlayerPanel->requestSeek(0);
}

bool EditorStateGyroEditing::onDown(float, float) {
    return true;
}

bool EditorStateGyroEditing::onMove(float dx, float dy) {
    PanoCamera* camera = activeCamera();
    if (!camera) return true;
    // Each move acts on one axis only, the larger; a tie goes to zoom. With dx = 3 and dy = -8 the
    // yaw stays and the target zoom changes by -4.
    if (std::fabs(dx) > std::fabs(dy)) {
        camera->mTargetYaw += dx;
        camera->mFlingX = 0;
    } else {
        const float z = dy * 0.5f + camera->mTargetZoom;
        // A step that would fall below 0 is dropped whole and not clamped: from a target of 1, dy
        // = -4 gives -1 and the target stays 1.
        if (z >= 0) {
            camera->mTargetZoom = std::clamp(z, camera->mZoomMin, camera->mZoomMax);
            // A zoom of -1 takes the target at once.
            if (camera->mZoom == -1) camera->mZoom = camera->mTargetZoom;
        }
    }
    requestRedraw();
    return true;
}

bool EditorStateGyroEditing::onFling(float, float) {
    return true;
}

void EditorStateGyroEditing::onBackButton(bool) {
    setVisible(false);
    leavePlayer();
}

void EditorStateGyroEditing::drawSelf(UIPrograme& ctx) {
    mContext = &ctx;
    finishedJobs();
    GyroLayout& l = mGyroLayout;
    mSinceEntryUs += gFrameTimeUs;
    // Runs on below zero while idle, so tests must ask for greater than 0 and never for equality.
    mLastStopRecordTimeUs -= gFrameTimeUs;

    if (gExportView && mOrientationSource) {
        float target[4];
        // When the source has nothing for this time, the view keeps its last orientation.
        if (mOrientationSource(gExportView->mStitchedFrame.mContentTime, target)) {
            smoothOrientation(mOrientation, target, kSmoothing);
            gExportView->setViewOrientation({mOrientation[0], mOrientation[1], mOrientation[2], mOrientation[3]});
        }
    }

    const bool playing = gPlayerPanel && gPlayerPanel->isPlaying();
    const bool ended = gPlayerPanel && gPlayerPanel->decodeState().mDecodeEnded.load();
    // From here on defaults are set first and exceptions override them, so the order of the blocks
    // decides the result. Moving a default below its exception would undo it.
    show(l.recordTime, false);
    show(l.pauseTag, false);
    show(l.seekbarBack, true);
    if (mRecordUtil) {
        show(l.recordTime, true);
        if (playing) {
            show(l.seekbarBack, false);
            if (l.recordTime) l.recordTime->color = kRecordingColour;
        } else {
            show(l.pauseTag, true);
            if (l.recordTime) l.recordTime->color = kPausedColour;
        }
    }
    // Evaluated before the filter panel hides seekbarBack further down. An open panel therefore
    // hides the seek bar without bringing up the progress strip in its place.
    if (l.playProgressBack && l.seekbarBack) l.playProgressBack->setVisible(!l.seekbarBack->mVisible);
    if (mSinceEntryUs > kHelpTipUs) show(l.helpTip, false);

    if (l.recordButton) l.recordButton->setCheck(false, false);
    show(mLayout.backButton, true);
    show(l.filterButton, true);
    if (mRecordUtil) {
        mAllowPlayToggle = false;
        show(l.helpTip, false);
        if (l.recordButton) l.recordButton->setCheck(true, false);
        show(mLayout.backButton, false);
        show(l.playButton, true);
        show(l.filterBack, false);
        show(l.filterButton, false);
    } else {
        mAllowPlayToggle = true;
        show(l.playButton, false);
    }

    if (l.playButton) l.playButton->setCheck(false, false);
    if (playing) {
        if (l.playButton) l.playButton->setCheck(true, false);
        if (l.playProgress) {
            const float p = keptFraction(*keptRanges.load(), currentPlayTime.load());
            l.playProgress->setRect(UIRect(0, p, 0, 1), UIRect(0, 0, 0, 0));
        }
    }

    if (l.playButton) l.playButton->mDisable = false;
    if (l.recordButton) l.recordButton->mDisable = false;
    if (ended) {
        // At the end of the media a running recording can still be stopped, so only play is
        // disabled; with none running, it is the record button, as there is nothing left to
        // record.
        UIBase* button = mRecordUtil ? static_cast<UIBase*>(l.playButton) : static_cast<UIBase*>(l.recordButton);
        if (button) button->mDisable = true;
    }
    if (mLastStopRecordTimeUs > 0 && l.recordButton) l.recordButton->mDisable = true;

    if (l.filterButton) l.filterButton->setCheck(l.filterBack && l.filterBack->mVisible, false);
    if (l.filterBack && l.filterBack->mVisible) show(l.seekbarBack, false);

    show(l.fovBarBack, false);
    PanoCamera* camera = activeCamera();
    if (mPressed && camera) {
        show(l.fovBarBack, true);
        // Zoom 0 gives 1, 50 gives 0.75, and 200 or more gives 0. The clamp also brings the 1.005
        // of a zoom of -1 back to 1.
        const float h = std::clamp(1.0f - camera->mZoom / 200.0f, 0.0f, 1.0f);
        if (l.fovPos) l.fovPos->setRect(UIRect(0, 0, h, h), UIRect(0, 0, 0, 0));
    }

    if (mRecordUtil && mSpaceCheckCountdownUs < 0) {
        // Rearmed before the check, so the storage is asked about every two seconds and not at
        // each frame. At 16667 us a frame, 120 subtractions reach -40 and the next check follows.
        mSpaceCheckCountdownUs = kSpaceCheckPeriodUs;
        if (!checkAvailableSpace()) {
            // Playback is paused first, so the media does not run on past the point where the
            // recording ends.
            setPlayState(false);
            stopRecording(true);
            toast("storageInsufficientInfo");
        }
    }
    mSpaceCheckCountdownUs -= gFrameTimeUs;
    // The time since entry and the lock-out run on the frames drawn.
    if (mSinceEntryUs <= kHelpTipUs || mLastStopRecordTimeUs > 0) requestRedrawIn(100);
}

}  // namespace Editor
