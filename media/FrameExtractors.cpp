/*
 * Opens an extractor for one or two lens files and merges their frames into sets on one timeline.
 * init gives an extractor its first-frame offset from lens 0; decodeFrame then runs turn after
 * turn on the same set until its frames belong together, and publishes the time. seek only
 * repositions the extractors and raises mSeekInProgress, and later turns pick forward until the
 * lens times fall in a window at the target. Comparisons go through lensTime, which adds the
 * offset, while mCurrentPts stays on the file's own timeline.
 */
#include "media/FrameExtractors.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/Log.h"
#include "media/DecodeToStitch.h"
#include "media/FrameExtractorFFmpeg.h"
#include "media/StitchInfo.h"
#include "stitch/CameraInfo.h"
#include "stitch/MediaMetadata.h"

namespace StitchVideo {

// A file that cannot be opened or parsed, or whose XML is shorter than two characters, counts as
// having none. init stores the answer in mUntaggedFullRange before it opens the extractor.
bool carriesCameraMetadata(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::string xml;
    const bool parsed = parse_mpeg4(file, &xml, nullptr) == 0;
    std::fclose(file);
    return parsed && xml.size() >= 2;
}

namespace {

// mCurrentPts of an extractor that has picked no frame since it was opened or sought.
constexpr int64_t kNoFrame = -99999;

// A failed probe gives 0, the same value as a file that starts at zero, so init goes on without an
// offset instead of failing.
int64_t fileFirstFrameTime(const std::string& path) {
    int64_t time = 0;
    int width = 0;
    if (getMp4InfoC(path.c_str(), &time, &width) != 0) return 0;
    return time;
}

// The path the metadata readers open for one file of the media: for a descriptor set the
// descriptor's own entry under /proc/self/fd (the readers open paths, and a "_N" text names no
// file, which would leave both lens files without their first-frame offset); else `path`.
std::string metadataPath(const StitchInfo& info, const char* key, const std::string& path) {
    if (!info.isFdVideo()) return path;
    const int fd = info.getUrlParamInt(key);
    // A negative descriptor gives an empty path; descriptor 57 gives "/proc/self/fd/57".
    return fd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

uint8_t FrameExtractors::init(AudioPacket* hub, const StitchInfo& info, bool forceSoftDecode,
                              bool useFFmpeg) {
    logInfo("FrameExtractors::init useFFmpeg[%d] forceSoftDecode[%d]", useFFmpeg ? 1 : 0,
            forceSoftDecode ? 1 : 0);
    // First-frame time of each lens file in microseconds. 0 means not known yet, and the loop
    // below then probes the file itself.
    std::vector<int64_t> firstFrame{0, 0};
    size_t count = 2;
    if (info.url == "usb_camera") {
        mUsbCamera = true;
        count = 1;
    } else if (info.isVideo()) {
        count = 1;
    } else {
        getZuFirstFrameUsC(metadataPath(info, "preview", info.getPreviewPath()).c_str(), &firstFrame);
    }
    mFrameExtractor.resize(count);

    int64_t base = 0;
    for (size_t i = 0; i < count; ++i) {
        std::string path = info.url;
        if (count == 2) path = getLensFilePath(info.url, int(i));
        // For a descriptor set this replaces the lens path: descriptor 57 becomes "_57", which the
        // extractor takes but the metadata readers could not open.
        if (info.isFdVideo()) path = "_" + std::to_string(info.getUrlParamInt(i == 0 ? "file0" : "file1"));
        auto extractor = std::make_unique<FrameExtractorFFmpeg>(forceSoftDecode);
        extractor->setFallbackFps(info.fps);
        if (!info.isFdVideo()) extractor->mUntaggedFullRange = carriesCameraMetadata(path);
        const std::string timing = metadataPath(info, i == 0 ? "file0" : "file1", path);
        // The base is fixed while lens 0 is handled and kept for lens 1. With first frames at
        // 100,000 and 133,000 us the offsets passed to intBase are 0 and 33,000.
        if (i == 0) base = firstFrame[0] != 0 ? firstFrame[0] : fileFirstFrameTime(timing);
        if (firstFrame[i] == 0) firstFrame[i] = fileFirstFrameTime(timing);
        const int opened = extractor->intBase(int(i), i == 0 ? hub : nullptr, path, firstFrame[i] - base);
        if (opened != 0) {
            logError("mFrameExtractor[%zu]->intBase failed ret[%d]", i, opened);
            // The extractor is kept even when it failed to open. Slots after it stay null, and the
            // other methods dereference the slots without a check, so a nonzero result ends the
            // use of this object.
            mFrameExtractor[i] = std::move(extractor);
            return 1;
        }
        const int ready = extractor->init();
        mFrameExtractor[i] = std::move(extractor);
        if (ready != 0) {
            logError("mFrameExtractor[%zu]->init failed ret[%d]", i, ready);
            return 2;
        }
    }
    return 0;
}

// Both callers divide by the result, so it must be above zero. The test also sends a NaN rate to
// the default, and the flag keeps a per-turn call from repeating the warning.
float FrameExtractors::usableFps(float fps) {
    if (fps > 0) return fps;
    if (!mFpsLogged) {
        logWarning("FrameExtractors: media frame rate %g, using %d", double(fps),
                   FrameExtractorBase::kDefaultFps);
        mFpsLogged = true;
    }
    return float(FrameExtractorBase::kDefaultFps);
}

// A lens 1 frame at 500,000 us with an offset of 33,000 lies at 533,000 on the media timeline.
// kNoFrame is shifted too, so a test for "no frame yet" must read mCurrentPts itself.
int64_t FrameExtractors::lensTime(size_t i) const {
    const auto& e = mFrameExtractor[i];
    return e->mCurrentPts + e->deltaFirstFrameMonoTime;
}

// A complete set or the end of the stream clears both counters and re-arms both warnings; any
// other result counts as a turn without a set. This gives one line per stall, on its 1,000th turn.
void FrameExtractors::countTurn(int result, int64_t t0, int64_t t1, bool apart) {
    if (result == 0 || result == 1) {
        mTurnsWithoutSet = 0;
        mTurnsApart = 0;
        mStallLogged = mApartLogged = false;
        return;
    }
    if (++mTurnsWithoutSet >= kStallTurns && !mStallLogged) {
        logWarning("FrameExtractors::decodeFrame no complete frame set after %d turns (lens times %lld %lld)",
                   mTurnsWithoutSet, static_cast<long long>(t0), static_cast<long long>(t1));
        mStallLogged = true;
    }
    // Lenses back in step restart the count of turns apart, but the warning stays disarmed until a
    // set completes or a seek starts.
    if (!apart) {
        mTurnsApart = 0;
        return;
    }
    if (++mTurnsApart >= kStallTurns && !mApartLogged) {
        logWarning("FrameExtractors::alignLenses lenses not in step after %d turns (lens times %lld %lld)",
                   mTurnsApart, static_cast<long long>(t0), static_cast<long long>(t1));
        mApartLogged = true;
    }
}

int FrameExtractors::decodeFrame(DecodeToStitch* set, float fps, int64_t target) {
    if (mFrameExtractor.empty() || !set) return -1;
    fps = usableFps(fps);
    set->lensCount = int32_t(mFrameExtractor.size());
    // The wait is queued on the GPU and does not block this thread. It must come before the
    // uploads below, or they could overwrite textures the renderer is still reading. The fence is
    // cleared at once, so further turns on the same set do not wait again.
    if (set->renderDoneSync) {
        glWaitSync(set->renderDoneSync, 0, GL_TIMEOUT_IGNORED);
        glDeleteSync(set->renderDoneSync);
        set->renderDoneSync = nullptr;
    }
    int result = -1;
    int64_t time = -1;
    bool apart = false;
    if (mUsbCamera) {
        result = mFrameExtractor[0]->pickAndUpload(target, set);
        time = lensTime(0);
    } else if (mFrameExtractor.size() == 1) {
        auto& lens = *mFrameExtractor[0];
        // Four frame times, 133,333 us at 30 fps: how far past the seek target a frame may lie and
        // still settle the seek.
        const int64_t window = int64_t(4000000.0f / fps);
        if (mSeekInProgress) {
            int64_t l = lensTime(0);
            if (l < mSeekTime || l - mSeekTime >= window) {
                // At the end of the stream no later frame can reach the window, so the seek is
                // given up here. This return passes by the shared countTurn call below and
                // therefore makes its own.
                if (lens.pickAndUpload(-1, set) == 1) {
                    mSeekInProgress = false;
                    countTurn(1, l, l, false);
                    return 1;
                }
            }
            // Read again because the pick may have moved mCurrentPts; the old value would judge
            // the previous frame.
            l = lensTime(0);
            if (mSeekTime <= l && l < mSeekTime + window) {
                mSeekInProgress = false;
                result = 0;
                time = l;
            } else {
                result = -1;
            }
        } else {
            result = lens.pickAndUpload(-1, set);
            time = lensTime(0);
        }
    } else {
        result = alignLenses(fps, time, target, set);
        // Uses the same half-frame limit as alignLenses, 16,666 us at 30 fps, so a turn that is
        // incomplete for another reason is not logged as lenses apart.
        apart = result == -1 && std::llabs(lensTime(0) - lensTime(1)) >= int64_t(1000000.0f / fps * 0.5f);
    }
    countTurn(result, lensTime(0), mFrameExtractor.size() > 1 ? lensTime(1) : lensTime(0), apart);
    // An incomplete set stays unpublished, and the caller hands it in again to be filled further.
    if (result != 0) return result;
    set->publish(time);
    return 0;
}

// The set may be filled over several calls: a lens that is ahead waits while the other picks. An
// end of stream from lens 0 returns at once, before lens 1 is tried.
int FrameExtractors::alignLenses(float fps, int64_t& outTime, int64_t target, DecodeToStitch* set) {
    fps = usableFps(fps);
    const int64_t half = int64_t(1000000.0f / fps * 0.5f);
    const int64_t window = int64_t(4000000.0f / fps);
    auto& lens0 = *mFrameExtractor[0];
    auto& lens1 = *mFrameExtractor[1];
    int r = 0;
    if (mSeekInProgress) {
        // Each lens is judged on the media timeline: judged on its own, a lens file that starts
        // later would settle that much after the target and drag lens 0 along.
        const int64_t d0 = lensTime(0) - mSeekTime;
        // The accepted range starts 500 us early to absorb rounding. For a seek to 2,000,000 us at
        // 30 fps it runs from 1,999,500 to 2,133,332.
        if (lens0.mCurrentPts == kNoFrame || d0 < -500 || d0 >= window) {
            r = lens0.pickAndUpload(-1, set);
            if (r == 1) {
                mSeekInProgress = false;
                logInfo("seek0 end");
                return 1;
            }
        } else {
            // Reached on a turn that finds lens 0 already in range; a frame picked in the branch
            // above is judged on the next turn.
            mLensReady[0] = true;
            if (mLensReady[1]) mSeekInProgress = mLensReady[0] = mLensReady[1] = false;
        }
        const int64_t d1 = lensTime(1) - mSeekTime;
        if (lens1.mCurrentPts == kNoFrame || d1 < -500 || d1 >= window) {
            // The end of the stream on lens 1 counts as "not ready" here; during a seek only lens
            // 0 reports it.
            if (lens1.pickAndUpload(-1, set) != 0) {
                r = -1;
            } else {
                // Lens 1 is measured again right after its pick, so it can settle within the same
                // turn.
                const int64_t again = lensTime(1) - mSeekTime;
                if (again >= -500 && again < window) {
                    mLensReady[1] = true;
                    if (mLensReady[0]) mSeekInProgress = mLensReady[0] = mLensReady[1] = false;
                    r = 0;
                } else {
                    r = -1;
                }
            }
        }
    } else {
        // Lens 0 leads. From equal times it picks first, say from 33,333 to 66,666 us; lens 1 is
        // then 33,333 behind, more than half a frame, and picks too. If lens 1 has no frame ready,
        // lens 0 holds on the next turn and only lens 1 tries again.
        if (lensTime(0) - lensTime(1) < half || lens0.mCurrentPts == kNoFrame) {
            const int r0 = lens0.pickAndUpload(target, set);
            if (r0 == 1) return 1;
            if (r0 != 0) r = r0;
        }
        // A lens that has not picked a frame since the start or a seek has no time to compare: its
        // stripe would be completed empty.
        if (lensTime(1) - lensTime(0) < -half || lens1.mCurrentPts == kNoFrame) {
            const int r1 = lens1.pickAndUpload(target, set);
            if (r1 != 0) r = r1;
        }
    }
    outTime = lensTime(0);
    if (r == 1) return 1;
    if (r != 0) return -1;
    if (lens0.mCurrentPts == kNoFrame || lens1.mCurrentPts == kNoFrame) return -1;
    if (std::llabs(lensTime(0) - lensTime(1)) >= half) return -1;
    // Two lenses in step end a seek even if the ready flags were not both set.
    mSeekInProgress = mLensReady[0] = mLensReady[1] = false;
    // With a target, a matched pair before it is reported as incomplete, so the caller goes on and
    // the pair is never published.
    if (target == -1) return 0;
    if (lensTime(0) < target || lensTime(1) < target) return -1;
    return 0;
}

void FrameExtractors::seek(int64_t time) {
    mSeekInProgress = true;
    mSeekTime = time;
    if (mFirstFrameTime > time) {
        logInfo("fix seek timestamp from %zd to %zd", static_cast<ssize_t>(time),
                static_cast<ssize_t>(mFirstFrameTime));
        mSeekTime = mFirstFrameTime;
    }
    // The offset is taken off again to reach the file's own timeline: 2,000,000 us becomes
    // 1,967,000 for an offset of 33,000. The backward flag asks for a key frame at or before that
    // time, which is why later turns must pick forward to the target.
    for (auto& extractor : mFrameExtractor)
        extractor->seek(mSeekTime - extractor->deltaFirstFrameMonoTime, AVSEEK_FLAG_BACKWARD);
    // Ready flags and stall counters describe the old position and would otherwise settle or log
    // the new seek too early.
    mLensReady[0] = mLensReady[1] = false;
    mTurnsWithoutSet = mTurnsApart = 0;
    mStallLogged = mApartLogged = false;
}

// The log shows whole milliseconds, 1,234,567 us as 1234, while the ranges are stored and passed
// on in full precision.
void FrameExtractors::setCutVideoTimestamp(const CutRanges& ranges) {
    std::string text;
    for (const auto& range : ranges)
        text += std::to_string(range.first / 1000) + "~" + std::to_string(range.second / 1000) + "ms, ";
    logInfo("mCutVideoTimestamp updated, ranges: [%s]", text.c_str());
    mCutVideoTimestamp = ranges;
    for (auto& extractor : mFrameExtractor) extractor->setCutVideoTimestamp(ranges);
}

void FrameExtractors::flush() {
    for (auto& extractor : mFrameExtractor) extractor->flush();
}

}  // namespace StitchVideo
