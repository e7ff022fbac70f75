#include "player/PlayerDecoder.h"

#include <GLES3/gl3.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>

#include "base/FrameRequest.h"
#include "base/CommandLine.h"
#include "base/HostCode.h"
#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "gl/EglSharedContext.h"
#include "gl/ProgramBase.h"
#include "media/AudioPacket.h"
#include "media/FrameExtractors.h"
#include "media/ImageFile.h"
#include "player/PlayerDecodeState.h"
#include "timeline/KeyFrameManager.h"
#include "timeline/PlaybackClock.h"
#include "ui/LayoutManager.h"

namespace Editor {

namespace {

using StitchVideo::DecodeToStitch;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// How long an idle loop sleeps when no request wakes it: a request wakes it at once, so this only
// bounds the wait.
constexpr std::chrono::milliseconds kIdleWait{100};

void firstFrameToHost() {
    if (hostCallback) hostCallback(HOST_FIRST_FRAME, 0, nullptr, 0);
}

// The end of the range holding `time`, or -1 when it lies in no kept range.
int64_t keptRangeEnd(const KeptRangeVector& ranges, int64_t time) {
    for (const auto& r : ranges)
        if (r.first <= time && time <= r.second) return r.second;
    return -1;
}

// Puts an RGB picture into texture 0 of a set that the calling thread holds (pts -2): a new
// texture of the picture's size, then the upload fence.
void uploadPicture(DecodeToStitch& set, const cv::Mat& rgb, bool stitched) {
    set.yuvType = StitchVideo::kYuvRgb;
    releaseTexture(set.textures[0]);
    set.textures[0] = createTextureObject(GL_LINEAR);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, int(rgb.step / 3));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, rgb.cols, rgb.rows, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    set.width = rgb.cols;
    set.height = rgb.rows;
    set.lensCount = 1;
    // A stitched photo is one picture: the lens-pair matrices that a small 2:1 size would get
    // would show only its left half. Without matrices the view draws the whole picture.
    bool plane = false;
    if (stitched)
        set.texMatrices.clear();
    else
        set.texMatrices = DecodeToStitch::computeTexMatrices(1, rgb.cols, rgb.rows, rgb.cols, plane);
    set.isPano = stitched;
    set.isPreview = false;
}

}  // namespace

int64_t PlayerDecoder::nextKeptTime(const KeptRangeVector& ranges, int64_t time) {
    for (const auto& r : ranges) {
        if (time < r.first) return r.first;
        if (time <= r.second) return time;
    }
    return time;
}

void PlayerDecoder::run(PlayerDecodeState& state, EGLDisplay display, EGLContext uiContext) {
    setThreadName("decorderRun");
    EglSharedContext context(display, uiContext);
    if (!context.ok()) {
        state.mDecoderFailed = true;
        state.mDecoderReady = true;
        logError("PlayerPanel::decorderRun no shared GL context");
        return;
    }
    state.mDecoderReady = true;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    PlayerDecoder decoder(state);
    bool photo = false, json = false;
    {
        std::lock_guard<std::mutex> lock(state.mJpgMutex);
        photo = state.mMedia->isJpg();
        json = state.mMedia->isJson();
    }
    if (photo)
        decoder.photoLoop();
    else if (!json)
        decoder.videoLoop();
    logInfo("PlayerPanel::decorderRun end");
}

void PlayerDecoder::skipGap(const KeptRangeVector& ranges, bool forced, int64_t decodedUpTo) {
    const int64_t now = currentPlayTime.load();
    const int64_t next = nextKeptTime(ranges, now);
    if (next > now && now < ranges.back().second && !forced && decodedUpTo < next) {
        int64_t none = -1;
        mState.mSeekTarget.compare_exchange_strong(none, next);
    }
}

void PlayerDecoder::videoLoop() {
    PlayerDecodeState& s = mState;
    StitchVideo::StitchInfo media;
    {
        std::lock_guard<std::mutex> lock(s.mJpgMutex);
        media = *s.mMedia;
    }
    const float fps = media.fps;  // the lens set and the steps take 30 for none
    const bool useFFmpeg = gCommandLine.has("use_ffmpeg_decoder");
    const bool forceSoftDecode = gAppPreferences.getInt("gpu_decode", 1) != 1;
    StitchVideo::FrameExtractors lenses;
    uint8_t opened = lenses.init(s.mAudioHub, media, forceSoftDecode, useFFmpeg);
    if (opened != 0) {
        logError("frameExtractors.init ret[%d] try use ffmpeg", opened);
        opened = lenses.init(s.mAudioHub, media, forceSoftDecode, true);
        if (opened != 0) {
            logError("frameExtractors.init error[%d]", opened);
            s.postEvent(ON_OPEN_FILE_FAILED, 0);
            return;
        }
    }

    int64_t lastDecoded = -1, seekBase = 0, nextPlay = 0;
    int64_t decodedSinceSeek = -1;  // the newest frame handed out since the last seek
    bool forced = false, firstEver = true;
    while (s.mRunning) {
        const uint64_t wakes = s.mWake.count();
        if (s.mRangesChanged.exchange(false))
            lenses.setCutVideoTimestamp(throughStreamEnd(*keptRanges.load(), media.durationUs));
        if (lenses.mFirstFrameTime == -1) {
            lenses.mFirstFrameTime = lenses.mFrameExtractor[0]->mFirstFramePts.load();
            if (lenses.mFirstFrameTime == -1) {
                sleepMs(5);
                continue;
            }
            logInfo("First frame timestamp: %ld", static_cast<long>(lenses.mFirstFrameTime));
        }
        // An edit that reaches the media's end runs to the end of the stream: the probe's duration
        // ends before the last frame.
        const auto ranges =
            std::make_shared<const KeptRangeVector>(throughStreamEnd(*keptRanges.load(), media.durationUs));
        const int64_t editEnd = ranges->back().second;
        skipGap(*ranges, forced, decodedSinceSeek);

        int64_t seek = s.takeSeek();
        if (seek >= 0) {
            // Started inside a cut gap, the lenses would settle on a cut frame and hand it out
            // before the gap skip could see it.
            if (seek < editEnd) seek = nextKeptTime(*ranges, seek);
            currentPlayTime = seek;
            // Ready sets belong to the renderer, which gives them back itself when it asks for
            // a seek; only the set this thread holds is dropped here.
            for (auto& set : s.mFramePool) {
                int64_t filling = DecodeToStitch::kFilling;
                set->pts.compare_exchange_strong(filling, DecodeToStitch::kFree);
            }
            seekBase = nextPlay = seek;
            decodedSinceSeek = -1;
            s.mDecodeEnded = false;
            s.mFirstFrameDecoded = false;
            // The hub is emptied before the sound thread is told to flush, so no packet from
            // before the seek can reach it after its flush. A running export keeps the packets
            // before the seek's time that it has not taken yet (the end of the range before a
            // cut).
            if (s.mAudioHub) {
                bool music = false;
                {
                    std::lock_guard<std::mutex> lock(s.mAudioHub->mutex);
                    music = s.mAudioHub->templateAudio;
                }
                if (!music) s.mAudioHub->clearForSeek(seek);
            }
            if (s.mAudioFlush) *s.mAudioFlush = true;
            lenses.seek(seek);
            forced = true;
        }
        if (!s.mDecodeEnded && s.mStepRequest.exchange(false)) forced = true;

        if (!(s.mPlaying || forced) || s.mDecodeEnded) {
            if (s.mResyncRequest)
                for (auto& e : lenses.mFrameExtractor) e->onResyncPaused();
            s.mWake.waitSince(wakes, kIdleWait);
            continue;
        }

        if (s.mResyncRequest) {
            int64_t t = lastDecoded;
            if (s.mExporting) t = s.mExportInputTimeHook ? s.mExportInputTimeHook() : -1;
            bool handled = false;
            for (auto& e : lenses.mFrameExtractor) handled = e->seekInPlace(t) != 0 || handled;
            if (!handled) lenses.seek(t);
            // The frames from t on are wanted again (those shown while in the background never
            // reached the export): none may be passed over as already played.
            if (t >= 0) nextPlay = t;
            s.setPlayState(s.mResyncPlayState);
            s.mResyncRequest = false;
        }
        DecodeToStitch* set = s.takeFreeSet();
        if (!set) {
            ++s.mDecoderWaits;
            sleepMs(1);
            continue;
        }
        set->pts.store(DecodeToStitch::kFilling);
        for (size_t i = 0; i < lenses.mFrameExtractor.size(); ++i) {
            if (lenses.mLensReady[std::min<size_t>(i, 1)]) continue;
            int64_t t = -1;
            lenses.mFrameExtractor[i]->decodePacket(t);
            if (i == 0 && t >= 0) s.mLensPosition = t;
        }
        // nextPlay is the time the clock needs next, where it shows the newest frame due: one a
        // frame or more before that is decoded but not uploaded (a speed above 1 skips frames so).
        const int64_t target =
            (s.mPlaying && !gPlayerMode) ? nextPlay + kFrameDueUs - nominalFrameStep(fps) : -1;
        const int r = lenses.decodeFrame(set, fps, target);
        if (r == 1) {
            logInfo("decorderRun: decode eof");
            set->pts.store(DecodeToStitch::kEndOfStream, std::memory_order_release);
            forced = false;
            s.mDecodeEnded = true;
            lenses.flush();
            continue;
        }
        int64_t pts = set->pts.load(std::memory_order_acquire);
        if (pts < 0) continue;
        if (pts < seekBase - 500) {
            // Handed out a moment ago and not yet due: the renderer has not taken it.
            set->pts.compare_exchange_strong(pts, DecodeToStitch::kFree);
            continue;
        }
        lastDecoded = pts;
        const bool firstSinceSeek = decodedSinceSeek < 0;
        decodedSinceSeek = std::max(decodedSinceSeek, pts);
        // A frame at the edit's end is its last.
        if (pts > editEnd) {
            logInfo("decorderRun: decode eof: timestamp[%ld]", static_cast<long>(pts));
            forced = false;
            s.mDecodeEnded = true;
            lenses.flush();
            continue;
        }
        // The clock's time after this frame, reckoned as the clock does: it moves onto the first
        // frame after a seek and onto one far ahead, shows a frame up to 1 ms ahead of its time
        // and moves onto it, and at a slow speed takes several of its steps to reach the next.
        int64_t shownAt = firstSinceSeek || pts - nextPlay > 120000 ? pts : nextPlay;
        for (int i = 0; i < 1000 && shownAt + 1000 < pts; ++i) shownAt = s.nextPlay(shownAt, fps);
        if (shownAt + 1000 >= pts) shownAt = std::max(shownAt, pts);
        const int64_t predicted = s.nextPlay(shownAt, fps);
        nextPlay = predicted >= pts - 120000 ? predicted : pts;
        if (!s.mFirstFrameDecoded) {
            s.mFirstFrameDecoded = true;
            if (firstEver) {
                firstFrameToHost();
                s.postEvent(ON_TRACK_TIP, 0);
                firstEver = false;
            }
        }
        forced = false;
        // The next frame would fall into a cut gap, or the clock goes on past one (by what is
        // left of its step): go over the gap before decoding any of it, to the frame the clock
        // shows there (the newest one due at its time).
        const int64_t rangeEnd = keptRangeEnd(*ranges, pts);
        const int64_t nominal = nominalFrameStep(fps);
        if (rangeEnd >= 0 && rangeEnd < editEnd && (pts + nominal > rangeEnd || nextPlay > rangeEnd + nominal)) {
            const int64_t next = std::max(nextKeptTime(*ranges, rangeEnd + 1), nextPlay + kFrameDueUs - nominal);
            int64_t none = -1;
            if (next > rangeEnd) s.mSeekTarget.compare_exchange_strong(none, next);
        }
    }
}

bool PlayerDecoder::photoPending() {
    std::lock_guard<std::mutex> lock(mState.mJpgMutex);
    return !mState.mJpgPath.empty();
}

void PlayerDecoder::photoLoop() {
    PlayerDecodeState& s = mState;
    if (s.mFramePool.empty()) {
        logError("PlayerPanel::decorderJpg no frame set");
        return;
    }
    // A seek taken while a picture loads: the clock starts there once the picture is up.
    int64_t seekWhileLoading = -1;
    // Waits until the renderer has given `set` back, then holds it (pts -2, its fence waited).
    // The renderer gives sets back only once the seek it asked for is taken, so a pending seek
    // is taken while waiting (with a pool of one set it would otherwise wait for this loop).
    auto claim = [&](DecodeToStitch& set) {
        while (s.mRunning && !photoPending()) {
            const int64_t seek = s.takeSeek();
            if (seek >= 0) seekWhileLoading = seek;
            if (set.beginFill()) {
                s.stampFill(set);
                return true;
            }
            sleepMs(1);
        }
        return false;
    };
    // The loop's own record: the opened one, then each photo it is switched to.
    StitchVideo::StitchInfo media;
    {
        std::lock_guard<std::mutex> lock(s.mJpgMutex);
        media = *s.mMedia;
    }
    while (s.mRunning) {
        {
            std::lock_guard<std::mutex> lock(s.mJpgMutex);
            if (!s.mJpgPath.empty()) {
                media.url = s.mJpgPath;
                s.mJpgPath.clear();
            }
        }
        const std::string url = media.url;
        std::error_code error;
        if (!std::filesystem::is_regular_file(url, error)) {
            sleepMs(50);
            continue;
        }
        const bool stitched = url.find("_u.jpg") == std::string::npos;
        gMediaPreferences.init(media.getFileName());
        if (!stitched && s.mUnstitchedPhotoHook) s.mUnstitchedPhotoHook();

        if (s.mRunning && !photoPending()) {
            cv::Mat quick = imreadUtf8(url, cv::IMREAD_REDUCED_COLOR_8);
            if (!quick.empty()) {
                cv::cvtColor(quick, quick, cv::COLOR_BGR2RGB);
                DecodeToStitch& first = *s.mFramePool.front();
                if (claim(first)) {
                    uploadPicture(first, quick, stitched);
                    first.publish(0);
                }
            }
        }
        if (!s.mRunning || photoPending()) continue;
        cv::Mat full = imreadUtf8(url, cv::IMREAD_COLOR);
        if (full.empty()) {
            logError("decorderRun readJpegFile read jpeg failed: %s", url.c_str());
            // Said to the player, which tells the user (a console export ends here instead of
            // waiting for a frame that never comes).
            s.postEvent(ON_OPEN_FILE_FAILED, 0);
            return;
        }
        cv::cvtColor(full, full, cv::COLOR_BGR2RGB);
        media.width = full.cols;
        media.height = full.rows;
        s.mDecodedPhoto.store(std::make_shared<const PlayerDecodeState::DecodedPhoto>(
            PlayerDecodeState::DecodedPhoto{url, full.cols, full.rows}));
        GLint limit = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
        if (limit > 0 && (full.cols > limit || full.rows > limit)) {
            logInfo("texture size too larget %dx%d > %d, resize", full.cols, full.rows, limit);
            const double scale = std::min(double(limit) / full.rows, double(limit) / full.cols);
            const int w = std::clamp(int(std::lround(full.cols * scale)), 1, int(limit));
            const int h = std::clamp(int(std::lround(full.rows * scale)), 1, int(limit));
            cv::resize(full, full, cv::Size(w, h), 0, 0, cv::INTER_AREA);
            logInfo("texture new size %d*%d", full.cols, full.rows);
        }
        bool uploaded = true;
        for (auto& entry : s.mFramePool) {
            DecodeToStitch& set = *entry;
            if (!claim(set)) {
                uploaded = false;
                break;
            }
            uploadPicture(set, full, stitched);
            if (set.uploadDoneSync) glDeleteSync(set.uploadDoneSync);
            set.uploadDoneSync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            glFlush();
            set.pts.store(DecodeToStitch::kFree, std::memory_order_release);
        }
        if (!uploaded) continue;
        logInfo("texture createTextureObject %dx%d", full.cols, full.rows);
        s.postEvent(ON_JPG_TIP, 0);
        firstFrameToHost();
        s.mSeekTarget = seekWhileLoading >= 0 ? seekWhileLoading : 0;
        seekWhileLoading = -1;

        const int64_t step = nominalFrameStep(media.fps);
        int64_t t = 0;
        bool forced = false;
        while (s.mRunning && !photoPending()) {
            const uint64_t wakes = s.mWake.count();
            const auto ranges = keptRanges.load();
            skipGap(*ranges, forced);
            const int64_t seek = s.takeSeek();
            if (seek >= 0) {
                currentPlayTime = seek;
                t = seek;
                forced = true;
            }
            if (!s.mPlaying && !forced) {
                s.mWake.waitSince(wakes, kIdleWait);
                continue;
            }
            DecodeToStitch* set = s.takeFreeSet();
            if (!set) {
                sleepMs(1);
                continue;
            }
            set->isPano = stitched;
            if (t >= ranges->back().second) {
                s.mDecodeEnded = true;
                set->pts.store(DecodeToStitch::kEndOfStream, std::memory_order_release);
            } else {
                set->pts.store(t, std::memory_order_release);
            }
            requestRedraw();
            forced = false;
            t += step;
        }
    }
}

}  // namespace Editor
