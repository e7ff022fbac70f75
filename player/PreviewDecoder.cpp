/*
 * Serves scrub requests on a thread with its own shared GL context. run opens the preview file and
 * enters loop, which takes the latest time from mScrubTime, converts it to stream units, has
 * findLarge or findSmall produce a frame, and uploads that into mPreviewSet. Packets and frames
 * belong to mCache, so a frame returned by a finder is borrowed and lasts only until the next
 * seekTo clears the cache. The input position, the decoder state and the cache must stay in step,
 * which is why seekTo resets them together.
 */
#include "player/PreviewDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <GLES3/gl3.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "gl/EglSharedContext.h"
#include "media/FrameExtractors.h"
#include "media/MediaInput.h"
#include "player/PlayerDecodeState.h"

namespace Editor {

namespace {

// Packets read after a seek, at most.
constexpr int kMaxPackets = 60;
// Beyond this on either side the preview is "large": no cache, the first frame after the seek.
constexpr int kLargeSide = 1024;
// Narrower previews are not decoded at all.
constexpr int kMinWidth = 300;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Prefers the decoder's estimate, which can exist where the stream gives a frame no pts of its
// own.
int64_t frameTime(const AVFrame* frame) {
    return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
}

}  // namespace

void PreviewDecoder::run(PlayerDecodeState& state, EGLDisplay display, EGLContext uiContext) {
    setThreadName("decorderPreviewRun");
    EglSharedContext context(display, uiContext);
    if (!context.ok()) {
        // The failure is recorded before ready is set, so that it is already in place when ready
        // goes up.
        state.mPreviewFailed = true;
        state.mPreviewReady = true;
        logError("decorderPreviewRun no shared GL context");
        return;
    }
    state.mPreviewReady = true;
    // Rows of a plane can have any byte length, while GL by default expects each to start on a
    // multiple of 4 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::string path;
    {
        // Held only while the path is copied, so the long decoding work never blocks users of this
        // mutex.
        std::lock_guard<std::mutex> lock(state.mJpgMutex);
        path = state.mMedia->getPreviewPath();
    }
    PreviewDecoder decoder(state);
    decoder.mOffset = StitchVideo::getMediaTimeOffset(path);
    decoder.mCameraFile = StitchVideo::carriesCameraMetadata(path);
    if (decoder.open(path)) decoder.loop();
    logInfo("decorderPreviewRun end");
}

PreviewDecoder::~PreviewDecoder() {
    avcodec_free_context(&mCodec);
    StitchVideo::closeMediaInput(&mInput);
    clearCache();
}

// What is acquired here stays in the members even when a later step fails; the destructor releases
// it.
bool PreviewDecoder::open(const std::string& path) {
    mInput = StitchVideo::openMediaInput(path);
    if (!mInput) {
        logError("decorderPreviewRun failed: createAVFormatContext");
        return false;
    }
    mStream = av_find_best_stream(mInput, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (mStream < 0) {
        logError("decorderPreviewRun failed: av_find_best_stream");
        return false;
    }
    const AVStream* stream = mInput->streams[mStream];
    mWidth = stream->codecpar->width;
    mHeight = stream->codecpar->height;
    // Tested before avformat_find_stream_info, which may read and decode packets, so a narrow file
    // is turned away without that cost.
    if (mWidth < kMinWidth) return false;
    avformat_find_stream_info(mInput, nullptr);
    mTimeBase[0] = stream->time_base.num;
    mTimeBase[1] = stream->time_base.den;
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return false;
    mCodec = avcodec_alloc_context3(codec);
    if (!mCodec) {
        logError("decorderPreviewRun failed: avcodec_alloc_context3 codec name[%s]", codec->name);
        return false;
    }
    // Frame threading would hold back output by several packets, while the finders send one packet
    // and ask for a frame straight after it.
    mCodec->thread_count = 1;
    if (avcodec_parameters_to_context(mCodec, stream->codecpar) < 0 ||
        avcodec_open2(mCodec, codec, nullptr) < 0) {
        logError("decorderPreviewRun failed: avcodec_open2 error name [%s]", codec->name);
        avcodec_free_context(&mCodec);
        return false;
    }
    return true;
}

void PreviewDecoder::loop() {
    PlayerDecodeState& s = mState;
    const AVRational timeBase{mTimeBase[0], mTimeBase[1]};
    const bool large = mWidth > kLargeSide || mHeight > kLargeSide;
    while (s.mRunning) {
        // Taken before the flags are tested: a wake that comes between a test and its wait then
        // differs from this count instead of going unnoticed.
        const uint64_t wakes = s.mWake.count();
        if (s.mExporting) {
            s.mWake.waitSince(wakes, std::chrono::milliseconds(500));
            continue;
        }
        if (s.mScrubTime.load() < 0) {
            s.mWake.waitSince(wakes, std::chrono::milliseconds(100));
            continue;
        }
        // The previous picture still occupies the set. The request stays in mScrubTime meanwhile,
        // so a newer time can replace it before any decoding is spent on it.
        if (s.mPreviewSet.pts.load(std::memory_order_acquire) != StitchVideo::DecodeToStitch::kFree) {
            sleepMs(1);
            continue;
        }
        // Reads and clears in one step; a separate load and store could wipe out a time written in
        // between. A negative result means the request was withdrawn since the test above.
        const int64_t scrub = s.mScrubTime.exchange(-1);
        if (scrub < 0) continue;
        // Microseconds to stream units: a scrub of 2000000 with an offset of 500000 in a 1/90000
        // time base gives 225000.
        const int64_t target = av_rescale_q(scrub + mOffset, AVRational{1, 1000000}, timeBase);
        AVFrame* frame = large ? findLarge(target) : findSmall(target);
        StitchVideo::DecodeToStitch& set = s.mPreviewSet;
        if (frame && set.beginFill()) {
            set.lensCount = 1;
            if (set.upload(0, frame->width, frame->height, frame->linesize[0], frame, mCameraFile)) {
                set.isPreview = true;
                // Publishes the time of the frame found, not the time asked for, with the offset
                // taken off again. A frame at 400000 with an offset of 500000 would give -100000
                // and is clamped to 0.
                const int64_t us = av_rescale_q(frameTime(frame), timeBase, AVRational{1, 1000000});
                set.publish(std::max<int64_t>(us - mOffset, 0));
            } else {
                // Gives the set back after a failed upload, since this loop fills only a set
                // marked kFree.
                set.pts.store(StitchVideo::DecodeToStitch::kFree, std::memory_order_release);
            }
        }
        sleepMs(1);
    }
}

void PreviewDecoder::clearCache() {
    for (auto& e : mCache) {
        av_packet_free(&e.packet);
        av_frame_free(&e.frame);
    }
    mCache.clear();
}

// Moves to a key frame at or before the target, because decoding can start only there. The flush
// drops the decoder's reference frames and pending output, which belong to the old position.
void PreviewDecoder::seekTo(int64_t target) {
    clearCache();
    av_seek_frame(mInput, mStream, target, AVSEEK_FLAG_BACKWARD);
    ++mState.mPreviewSeeks;
    avcodec_flush_buffers(mCodec);
}

// Takes ownership of the packet. The returned pointer holds only until the next entry is added or
// the cache is cleared, as the vector may move its entries; the frame it points to does not move.
PreviewDecoder::CacheEntry* PreviewDecoder::cachePacket(AVPacket* packet) {
    CacheEntry entry;
    entry.time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    entry.packet = packet;
    entry.frame = av_frame_alloc();
    mCache.push_back(entry);
    return &mCache.back();
}

// Seeks on every call and does not compare frame times with the target, so the picture may lie
// before it. The cache serves only to own the packets and the frame until the next seek.
AVFrame* PreviewDecoder::findLarge(int64_t target) {
    seekTo(target);
    for (int read = 0; read < kMaxPackets; ++read) {
        AVPacket* packet = av_packet_alloc();
        if (av_read_frame(mInput, packet) < 0) {
            av_packet_free(&packet);
            return nullptr;
        }
        if (packet->stream_index != mStream) {
            av_packet_free(&packet);
            continue;
        }
        CacheEntry* entry = cachePacket(packet);
        entry->sent = true;
        // A refused packet is skipped, and a packet that yields no frame yet just leads to the
        // next read.
        if (avcodec_send_packet(mCodec, entry->packet) < 0) continue;
        if (avcodec_receive_frame(mCodec, entry->frame) == 0) return entry->frame;
    }
    return nullptr;
}

AVFrame* PreviewDecoder::findSmall(int64_t target) {
    // With cached packet times from 0 to 180000, a target of 90000 needs no seek, but 200000 does.
    const bool cached = !mCache.empty() && mCache.front().time <= target && target <= mCache.back().time;
    if (!cached) {
        seekTo(target);
        int keyFrames = 0;
        // Stops once the second key frame is cached: with a key frame every 30 video packets that
        // makes 31 entries. Packets of other streams count towards the limit of reads although
        // they are not kept.
        for (int read = 0; read < kMaxPackets && keyFrames < 2; ++read) {
            AVPacket* packet = av_packet_alloc();
            if (av_read_frame(mInput, packet) < 0) {
                av_packet_free(&packet);
                break;
            }
            if (packet->stream_index != mStream) {
                av_packet_free(&packet);
                continue;
            }
            if (packet->flags & AV_PKT_FLAG_KEY) ++keyFrames;
            cachePacket(packet);
        }
    }
    // Decoded frames come out in presentation order, so every entry is judged by the time of
    // the frame it holds: a packet's own time differs from it wherever frames are reordered.
    for (auto& e : mCache) {
        // Each packet is sent once and in reading order. A later target in the same range reuses
        // the frames already held and resumes decoding at the first unsent entry.
        if (!e.sent) {
            e.sent = true;
            if (avcodec_send_packet(mCodec, e.packet) < 0 || avcodec_receive_frame(mCodec, e.frame) != 0)
                av_frame_unref(e.frame);
        }
        // Entries without a frame have width 0 and are passed over. For frames at 0, 3000 and 6000
        // a target of 4000 returns the one at 6000.
        if (e.frame->width > 0 && frameTime(e.frame) >= target) return e.frame;
    }
    return nullptr;
}

}  // namespace Editor
