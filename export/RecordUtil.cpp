#include "export/RecordUtil.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "base/StageCounters.h"
#include "export/ExportPaths.h"
#include "gl/EglSharedContext.h"
#include "gl/ProgramBase.h"
#include "media/FrameExtractorBase.h"
#include "media/FrameRecoderFFmpeg.h"
#include "render/PanoramaPrograms.h"
#include "render/UIPrograme.h"
#include "stitch/ExifReader.h"
#include "stitch/SpatialMedia.h"
#include "timeline/KeyFrameManager.h"
#include "ui/UIBase.h"

namespace Editor {

std::atomic<int64_t> RecordUtil::sEncoderWaits{0};

namespace {

using Clock = std::chrono::steady_clock;

int64_t millisSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

RecordUtil::RecordUtil(const StitchVideo::ExportInfo& info, StitchVideo::AudioPacket* audio,
                       const KeptRangeVector& keptRanges, FinishedCallback finished,
                       ProgressCallback progress, std::shared_ptr<const KeyFrameSnapshot> keyFrames,
                       const StitchVideo::StitchInfo* source)
    : mStitchInfo(info),
      mTargetPath(info.outputPath),
      mSource(source ? *source : gStitchInfo),
      mKeyFrames(keyFrames ? std::move(keyFrames) : gKeyFrameManager.snapshot()),
      mKeptRanges(keptRanges),
      mWidth(info.width & ~1),
      mHeight(info.height & ~1),
      mAudio(audio),
      mHub(audio),
      mFinished(std::move(finished)),
      mProgress(std::move(progress)) {
    // Whole chroma samples: the YUV buffers and the encoder take the even size.
    mStitchInfo.width = mWidth;
    mStitchInfo.height = mHeight;
    // The file is written beside the target and takes its name only once complete: a failed or
    // interrupted export leaves the user's file at the target as it was.
    mStitchInfo.outputPath = partialOutputPath(mTargetPath);
    const int64_t outputDuration = mKeyFrames->outputDurationAfterSpeed(mKeptRanges);
    // The sound of the kept frames: to the end of the stream when the edit reaches the media's
    // end, and a frame past each range's end, where its last frame still lasts.
    const int64_t sourceFrameUs = mSource.fps > 0 ? int64_t(1000000.0f / mSource.fps) : 33333;
    mAudioRanges = StitchVideo::FrameExtractorBase::withFrameTails(
        throughStreamEnd(mKeptRanges, mSource.durationUs), sourceFrameUs);
    // From here on a seek of the player leaves the packets this export has not taken.
    if (mHub) mHub->setExportRunning(true);
    // The caller is the UI thread; its context is the one the worker shares.
    EGLDisplay display = eglGetCurrentDisplay();
    EGLContext context = eglGetCurrentContext();
    mThread = std::thread(&RecordUtil::encodeRun, this, display, context, outputDuration);
    while (!mStarted.load()) std::this_thread::yield();
}

RecordUtil::~RecordUtil() {
    mRunning = false;
    if (mThread.joinable()) mThread.join();
    if (mHub) mHub->setExportRunning(false);
    mFinished = nullptr;
    mProgress = nullptr;
}

bool RecordUtil::pushFrame(int64_t time, UIBase* view, UIPrograme& ctx) {
    if (!mRunning) return false;
    const auto start = Clock::now();
    StitchToEncode* slot = nullptr;
    while (mRunning && !slot) {
        for (StitchToEncode& s : mStitchToEncode) {
            if (s.time.load(std::memory_order_acquire) == StitchToEncode::kFree) {
                slot = &s;
                break;
            }
        }
        if (slot) break;
        ++mRenderWaits;
        if (millisSince(start) > kUiWaitLimitMs) {
            logError("pushFrame: no free slot after %d ms, export given up", kUiWaitLimitMs);
            mGaveUp = true;
            mRunning = false;
            return false;
        }
        sleepMs(10);
    }
    if (!slot) return false;
    if (time == StitchToEncode::kEndOfStream) {
        slot->time.store(time, std::memory_order_release);
        return true;
    }
    // The conversion must produce the recorder's layout, which is known once it is initialised.
    while (mRecorderState.load() == 0 && mRunning) {
        if (millisSince(start) > kUiWaitLimitMs) {
            logError("pushFrame: recorder not ready after %d ms, export given up", kUiWaitLimitMs);
            mGaveUp = true;
            mRunning = false;
            return false;
        }
        sleepMs(1);
    }
    if (mRecorderState.load() < 0 || !mRunning) return false;

    StageCounters::Lap counted;
    const bool serialised = StageCounters::serialised();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLint previous = slot->rgba.begin(mWidth, mHeight);
    glViewport(0, 0, mWidth, mHeight);
    if (view) {
        UIBase* parent = view->mParent;
        view->setParent(nullptr);
        view->setRect(UIRect(0, 0, 0, 0), UIRect(0, float(mWidth), 0, float(mHeight)));
        glViewport(0, 0, mWidth, mHeight);
        view->draw(ctx);
        view->setParent(parent);
    }
    // The encoder thread waits on the fence, converts and reads the picture itself, so this
    // thread goes on to the next frame while the passes of this one still run (the slot's target
    // is not touched again until the encoder frees it).
    if (slot->drawn) glDeleteSync(slot->drawn);
    slot->drawn = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    if (serialised) glFinish();
    counted.lap(StageCounters::kView);
    slot->time.store(time, std::memory_order_release);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return true;
}

std::string RecordUtil::failureCause() const {
    std::lock_guard<std::mutex> lock(mCauseMutex);
    return mFailureCause;
}

namespace {
std::mutex gLastCauseMutex;
std::string gLastCause;
}  // namespace

std::string RecordUtil::lastFailureCause() {
    std::lock_guard<std::mutex> lock(gLastCauseMutex);
    return gLastCause;
}

void RecordUtil::setFailureCause(const std::string& cause) {
    std::lock_guard<std::mutex> lock(mCauseMutex);
    if (!mFailureCause.empty()) return;
    mFailureCause = cause;
    std::lock_guard<std::mutex> last(gLastCauseMutex);
    gLastCause = cause;
}

bool RecordUtil::settleOutput(bool success) {
    const std::string& partial = mStitchInfo.outputPath;
    std::error_code error;
    if (success) {
        std::filesystem::rename(partial, mTargetPath, error);
        if (!error) return true;
        logError("the finished export %s could not be renamed to %s: %s", partial.c_str(), mTargetPath.c_str(),
                 error.message().c_str());
        setFailureCause("the finished file could not be renamed to " + mTargetPath + " (" + error.message() +
                        ")");
    }
    std::filesystem::remove(partial, error);
    return false;
}

bool RecordUtil::convertSlot(StitchToEncode& slot) {
    StageCounters::Lap counted;
    // The UI context's drawing into the slot, fenced there.
    if (slot.drawn) glClientWaitSync(slot.drawn, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
    counted.lap(StageCounters::kWait);
    if (!mConverter) {
        // Four bytes a fragment where the size allows it: a quarter of the fragments, and a read
        // of whole RGBA pixels, which Mesa copies as they are.
        const bool nv12 = mPixelFormat.load() != 0;
        mPackedYuv = gf::RgbaToYuvProgram::packs(mWidth, mHeight, nv12);
        std::string defines = nv12 ? "#define NV12\n" : "";
        if (mPackedYuv) defines += "#define PACKED\n";
        mConverter = std::make_unique<gf::RgbaToYuvProgram>(defines.c_str());
        if (mConverter->mProgram == 0) {
            logError("encodeRun: no YUV conversion program");
            return false;
        }
    }
    if (!slot.yuv) {
        slot.yuv = std::make_unique<FboBuffer>(GLenum(mPackedYuv ? GL_RGBA : GL_RED));
        slot.yuv->mContentTime = -1;
    }
    const int yuvWidth = mPackedYuv ? mWidth / 4 : mWidth;
    const int yuvHeight = mHeight * 3 / 2;
    const GLint previous = slot.yuv->begin(yuvWidth, yuvHeight);
    glViewport(0, 0, yuvWidth, yuvHeight);
    mConverter->draw(slot.rgba.mTexture);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    if (StageCounters::serialised()) glFinish();
    counted.lap(StageCounters::kYuv);
    return true;
}

void RecordUtil::releaseEncoderGl() {
    mConverter.reset();
    for (StitchToEncode& slot : mStitchToEncode) slot.yuv.reset();
}

void RecordUtil::chooseAudioTrack(StitchVideo::ExportInfo& info, IRecoder& recorder) {
    auto noAudio = [this] {
        mAudio = nullptr;
        if (mHub) mHub->setExportRunning(false);
        mHub = nullptr;
    };
    if (!info.hasAudio) {
        // A file without an audio track takes no audio packet.
        noAudio();
        return;
    }
    if (!mAudio) return;
    std::unique_lock<std::mutex> lock(mAudio->mutex);
    const AVCodecParameters* par = mAudio->codecPar;
    if (!par) return;
    if (par->codec_id != AV_CODEC_ID_AAC) {
        // Its packets cannot go into an AAC track.
        logWarning("export without audio: the source's audio codec %d is not AAC", int(par->codec_id));
        info.hasAudio = false;
        lock.unlock();
        noAudio();
        return;
    }
    const int channels = par->ch_layout.nb_channels > 0 ? par->ch_layout.nb_channels : 2;
    const int rate = par->sample_rate > 0 ? par->sample_rate : 48000;
    std::vector<uint8_t> config;
    if (par->extradata && par->extradata_size > 0)
        config.assign(par->extradata, par->extradata + par->extradata_size);
    if (auto* base = dynamic_cast<StitchVideo::FrameRecoderBase*>(&recorder))
        base->setAudioFormat(rate, channels, config);
    mAudioRate = rate;
    mAudioChannels = channels;
    mAudioFrameUs = int64_t(1024) * 1000000 / rate;
}

bool RecordUtil::writeMetadata() {
    const std::string& output = mStitchInfo.outputPath;
    if (mSource.isJpg()) {
        Exif::ExifInfo exif;
        Exif::parseFromJpegFile(mSource.url, exif);
        const int ret = spatialMediaInject(output.c_str(), mStitchInfo.isPano, false, exif.Model.c_str(),
                                           exif.Make.c_str(), exif.Software.c_str(), exif.Artist.c_str(), "");
        if (ret != 0) logError("spatialMediaInject ret:%d", ret);
        return ret == 0;
    }
    std::string oldMp4;
    const std::string& url = mSource.url;
    if ((url.size() > 6 && url.find("http://") != std::string::npos &&
         url.find(".mp4") != std::string::npos) ||
        mSource.isFdVideo()) {
        oldMp4 = mSource.workDir + "/preview.mp4";
    } else if (mSource.hasPreview()) {
        oldMp4 = mSource.getPreviewPath();
    } else {
        oldMp4 = mSource.getFirstLensPath();
    }
    const int ret =
        spatialMediaFromOldMp4(oldMp4.c_str(), nullptr, output.c_str(), mStitchInfo.isPano ? 1 : 0);
    logInfo("oldMp4File:%s ret:%d", oldMp4.c_str(), ret);
    if (ret == -3) return false;  // the output itself could not be written
    if (ret == 0 || !mStitchInfo.isPano) {
        // A flat export of a source without usable metadata stays as the recorder wrote it.
        return true;
    }
    // A panorama is always tagged as one, from scratch when the source cannot say anything.
    const int fresh = spatialMediaInject(output.c_str(), true, false, "", "", "", "", "");
    if (fresh != 0) logError("spatialMediaInject ret:%d", fresh);
    return fresh == 0;
}

void RecordUtil::encodeRun(EGLDisplay display, EGLContext shareContext, int64_t outputDuration) {
    setThreadName("encodeRun");
    const auto start = Clock::now();
    auto gl = std::make_unique<EglSharedContext>(display, shareContext);
    if (gl->ok()) glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    mStarted = true;
    auto recorder = std::make_unique<StitchVideo::FrameRecoderFFmpeg>();
    mRecorder = recorder.get();

    auto fail = [&](const char* why) {
        if (why) logError("%s", why);
        mRecorderState = -1;
        mRunning = false;
        mAudioEncoder.reset();
        recorder.reset();  // closes the file
        mRecorder = nullptr;
        if (mHub) mHub->setExportRunning(false);
        settleOutput(false);
        setFailureCause("the export stopped");
        if (mFinished) mFinished(false, 0);
        if (gl->ok()) releaseEncoderGl();
        gl.reset();
    };
    if (!gl->ok()) {
        fail("encodeRun: no shared GL context");
        return;
    }

    StitchVideo::ExportInfo info = mStitchInfo;
    chooseAudioTrack(info, *recorder);
    const int ret = recorder->init(shareContext, info, true);
    logInfo(
        "ret:%d encodeRun init filename[%s] size[%dx%d] fps[%f] has audio[%d] encorder[%s] bitrate[%d] "
        "isPano:%d",
        ret, info.outputPath.c_str(), info.width, info.height, double(info.fps), int(info.hasAudio),
        info.codec.c_str(), info.bitrate, int(info.isPano));
    char fpsText[32];
    std::snprintf(fpsText, sizeof(fpsText), "%f", double(info.fps));
    const std::string summary = "\nFile: " + info.outputPath + "\nSize: " + std::to_string(info.width) + "x" +
                                std::to_string(info.height) + "@" + std::string(fpsText).substr(0, 5) +
                                "fps" + "\nMode: " + (info.isPano ? "pano" : "plane") +
                                "\nEncorder: " + info.codec + "(" + recorder->getEncoderName() + ")";
    logInfo("%s", summary.c_str());
    if (ret != 0) {
        logError("frameRecoderBase->init ret[%d]", ret);
        if (ret == StitchVideo::FrameRecoderFFmpeg::kInitOutputFailed) {
            const std::string problem = outputFolderProblem(mTargetPath);
            setFailureCause(problem.empty() ? "the output file " + mTargetPath + " could not be created"
                                            : problem);
        } else {
            setFailureCause("no video encoder could be opened");
        }
        fail(nullptr);
        return;
    }
    mPixelFormat = recorder->getPixelFormat();
    logInfo("use encoder [%s] pixel format[%d]", recorder->getEncoderName().c_str(), mPixelFormat.load());
    mOutputClock = -1;
    mFrameRate = StitchVideo::frameRateOf(info.fps);
    mFrameStepUs = std::max<int64_t>(1, StitchVideo::frameTimeUs(1, mFrameRate));
    mAudioEncoder = std::make_unique<AudioEncoder>(mAudioRate, mAudioChannels, 96000);
    if (!mAudioEncoder->Open()) {
        fail("Failed to initialize audio encoder");
        return;
    }
    makeSilentFrame();
    mRecorderState = 1;
    mKeyFrames->getSpeedSegments(mSpeedSegments);
    mReplacedSegments.clear();

    bool endReached = false;
    bool failed = false;
    int refusedTurns = 0;
    // The slot (and its frame's time) whose YUV target holds its conversion until the slot is
    // freed: a frame the encoder refused is offered again without converting it again.
    const StitchToEncode* convertedSlot = nullptr;
    int64_t convertedTime = StitchToEncode::kFree;
    const int noVideoLimit = mSource.isRemoteVideo() ? kNoVideoLimitRemoteMs : kNoVideoLimitMs;
    auto firstFrameAt = Clock::now();
    auto turnStart = Clock::now();
    while (mRunning) {
        const int64_t interval = millisSince(turnStart);
        turnStart = Clock::now();
        if (interval > 40) {
            logWarning("encode loop wait interval: %lld ms, mStitchToEncode buffer may be full",
                       static_cast<long long>(interval));
        }
        // In the background (until the foreground's request) the audio hand-over starts again
        // from what the file holds.
        if (mResetRequest) mLastAudioTime = recorder->getLastAudioPts();
        StitchToEncode* slot = nullptr;
        int64_t slotTime = 0;
        for (StitchToEncode& s : mStitchToEncode) {
            const int64_t t = s.time.load(std::memory_order_acquire);
            if (t != StitchToEncode::kFree && (!slot || t < slotTime)) {
                slot = &s;
                slotTime = t;
            }
        }
        if (!slot) {
            if (!mRunning) break;
            if (mFrameCount == 0 && millisSince(start) > mNoFrameLimitMs.load()) {
                // The player never delivered a frame (its decoding failed without a word).
                logError("encodeRun: no frame within %d ms, export given up", mNoFrameLimitMs.load());
                setFailureCause("no frame reached the export within " +
                                std::to_string(mNoFrameLimitMs.load() / 1000) + " s");
                failed = true;
                break;
            }
            ++sEncoderWaits;
            sleepMs(10);
            continue;
        }
        if (mConverterRequest) {
            mResetRequest = false;
            mConverterRequest = false;
        }
        int64_t frameTime;
        float progress;
        if (slotTime == StitchToEncode::kEndOfStream) {
            if (mProgress) mProgress(1.0f, true, mFrameCount);
            // The job stops running after the last hand-over below: the silence of a speed range
            // that only the end reaches is encoded while it still runs.
            endReached = true;
            frameTime = -1;
            progress = 0;
        } else {
            // The file's clock: one frame period a frame. Source times would not do: inside a
            // speed range their steps are several frames long, and the recorder's smoothing keeps
            // a step of up to two periods, so an output slot would stay empty whenever a double-
            // speed step rounds to exactly two.
            const int64_t outputTime = StitchVideo::frameTimeUs(mFrameCount.load(), mFrameRate);
            if (slot != convertedSlot || slotTime != convertedTime) {
                if (!convertSlot(*slot)) {
                    failed = true;
                    break;
                }
                convertedSlot = slot;
                convertedTime = slotTime;
            }
            // The read-back inside is synchronous: the slot's targets are done with when it
            // returns, and the next conversion waits on its own slot's fence.
            if (recorder->PushSrcVideoFrame(slot, outputTime) != 0) {
                if (++refusedTurns >= kMaxRefusedTurns) {
                    logError("encodeRun: the encoder refused the frame at %lld %d times",
                             static_cast<long long>(slotTime), refusedTurns);
                    setFailureCause("the encoder refused a frame");
                    failed = true;
                    break;
                }
                continue;
            }
            refusedTurns = 0;
            frameTime = slotTime;
            progress = float(recorder->getLastVideoPts()) / (float(outputDuration) + 1.1920929e-7f);
            // Counted from the first frame the encoder took: the player may take seconds for its
            // first frame (the seam depth's first pass on a software renderer), which is no
            // fault of the encoder.
            if (mFrameCount == 0) firstFrameAt = Clock::now();
            if (!recorder->hasWrittenVideo() && millisSince(firstFrameAt) > noVideoLimit &&
                mFrameCount >= kNoVideoFrameLimit) {
                logInfo("encodeRun failed cost time %lld ms", static_cast<long long>(millisSince(start)));
                setFailureCause("the encoder wrote no video");
                failed = true;
                break;
            }
            mOutputClock = outputTime;
            convertedSlot = nullptr;
            slot->time.store(StitchToEncode::kFree, std::memory_order_release);
            if (mProgress) mProgress(progress, mFrameCount % 30 == 0, mFrameCount);
            ++mFrameCount;
        }
        if (recorder->writeFailed()) {
            // Nothing more can be stored: the frames still to come would only be encoded away.
            logError("encodeRun: writing the file failed, the export stops");
            setFailureCause("writing " + mTargetPath + " failed (the disk may be full)");
            failed = true;
            break;
        }
        handOverAudio(frameTime, progress);
        if (endReached) mRunning = false;
        if (!mRunning) break;
    }
    if (failed || mGaveUp) {
        if (mGaveUp) setFailureCause("the encoder did not keep up");
        fail(nullptr);
        return;
    }

    const int64_t writtenUs = StitchVideo::frameTimeUs(mFrameCount.load(), mFrameRate);
    if (endReached && outputDuration - writtenUs > 2 * mFrameStepUs) {
        // The frames stopped before the edit's end (a lens file shorter than the other).
        logWarning("the export ends early: it is %.2f s long, the edit %.2f s (the media's frames ran out)",
                   double(writtenUs) / 1e6, double(outputDuration) / 1e6);
    }
    std::vector<uint8_t> tail;
    int32_t size = 0;
    if (mAudioEncoder->Flush(tail, size) && size > 0 && mStitchInfo.hasAudio && info.hasAudio) {
        logInfo("Writing final audio frames: %d bytes", size);
        writeEncoded(tail, mLastAudioTime + 1000);
    }
    if (mHub) mHub->setExportRunning(false);
    recorder->sendEndOfStream();
    recorder->stop();
    const bool written = !recorder->outputFailed();
    if (!written) setFailureCause("writing " + mTargetPath + " failed (the disk may be full)");
    const bool metadataOk = written && writeMetadata();
    if (written && !metadataOk) setFailureCause("the 360-degree metadata could not be written");
    const int64_t cost = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    // A stop before the end marker finishes the file, but the export did not complete: it does
    // not take the target's place.
    if (!endReached) {
        logWarning("encodeRun stopped before the end of the frame stream");
        setFailureCause("the export was stopped before its end");
    }
    const bool success = settleOutput(endReached && metadataOk && written);
    if (mFinished) mFinished(success, cost);
    const double seconds = double(cost) / 1e6;
    const double duration = double(outputDuration) / 1e6;
    logInfo("encodeRun end stitch cost time [%.2f] video duartion[%.2f] ratio[%.2f] mStitchInfo.isPano:%d",
            seconds, duration, duration > 0 ? seconds / duration : 0.0, int(mStitchInfo.isPano));
    mAudioEncoder.reset();
    recorder.reset();
    mRecorder = nullptr;
    releaseEncoderGl();
    gl.reset();
}

}  // namespace Editor
