/*
 * Decodes queued video packets with libavcodec into a fixed set of frame slots and uploads them in
 * order of time. decodePacket fills a free slot and pickAndUpload empties the one with the
 * earliest time; a pts of -1 marks a slot as free throughout. A seek clears the slots, parks the
 * demux thread, moves the demuxer and then lets both sides run on, after which frames outside the
 * seek window are thrown away. init() needs the codec parameters that intBase copied, so it comes
 * after it.
 */
#include "media/FrameExtractorFFmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
#include <libavutil/mathematics.h>
}

#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

#include "base/Log.h"
#include "base/StageCounters.h"
#include "media/AudioPacket.h"
#include "media/DecodeToStitch.h"

namespace StitchVideo {

namespace {

constexpr int kAv1CodecId = 226;

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

// One decoder to try; the name "none" means a lookup by codec id.
struct Candidate {
    const char* name;
    AVHWDeviceType device;
};

}  // namespace

// A failed allocation stays in the list as null, which is why the loops over mFrames test each
// entry.
FrameExtractorFFmpeg::FrameExtractorFFmpeg(bool forceSoftDecode) : mForceSoftDecode(forceSoftDecode) {
    for (int i = 0; i < kFrameSlots; ++i) {
        AVFrame* frame = av_frame_alloc();
        if (frame) frame->pts = -1;
        mFrames.push_back(frame);
    }
    // Packets are queued as they were read, with no prefix rewriting.
    mPacketLayout = 2;
    logInfo("FrameExtractorFFmpeg::FrameExtractorFFmpeg forceSoftDecode[%d]", forceSoftDecode ? 1 : 0);
}

// The demux thread may still be running, as the base destructor joins it later. It uses neither
// the frames nor the codec context.
FrameExtractorFFmpeg::~FrameExtractorFFmpeg() {
    for (AVFrame*& frame : mFrames) av_frame_free(&frame);
    avcodec_free_context(&mCodecContext);
}

int FrameExtractorFFmpeg::init() {
    if (!mVideoPar) {
        logError("FrameExtractorFFmpeg init error");
        return 253;
    }
    const AVCodecParameters* par = mVideoPar;
    // Listed in order of preference: the first that opens wins, so the hardware decoder comes
    // before the software one.
    std::vector<Candidate> candidates;
    if (par->codec_id == AV_CODEC_ID_HEVC)
        candidates = {{"hevc_cuvid", AV_HWDEVICE_TYPE_CUDA}, {"hevc", AV_HWDEVICE_TYPE_NONE}};
    else if (par->codec_id == AV_CODEC_ID_H264)
        candidates = {{"h264_cuvid", AV_HWDEVICE_TYPE_CUDA}, {"h264", AV_HWDEVICE_TYPE_NONE}};
    else
        candidates = {{"none", AV_HWDEVICE_TYPE_NONE}};

    for (const Candidate& candidate : candidates) {
        const std::string name = candidate.name;
        // With software decoding forced, only the two software names pass; a stream of another
        // codec then ends with 253.
        if (mForceSoftDecode && name != "hevc" && name != "h264") continue;
        const AVCodec* codec = name == "none" ? avcodec_find_decoder(par->codec_id)
                                              : avcodec_find_decoder_by_name(candidate.name);
        if (!codec) continue;
        AVCodecContext* context = avcodec_alloc_context3(codec);
        if (!context) {
            logError("could not allocate video codec context codec name[%s]", candidate.name);
            continue;
        }
        context->thread_count = 1;
        // Tall pictures get half the logical processors, 8 of 16 for example.
        // hardware_concurrency() may return 0, hence the minimum of 1.
        if (par->height > 800 && int(par->codec_id) != kAv1CodecId) {
            const int half = int(std::thread::hardware_concurrency()) / 2;
            context->thread_count = half > 0 ? half : 1;
        }
        // The decoder gets the file's own extra data from this copy, not the rewritten
        // mParameterSets.
        avcodec_parameters_to_context(context, par);
        if (candidate.device != AV_HWDEVICE_TYPE_NONE) {
            AVBufferRef* device = nullptr;
            // Only a test that the device exists: it is released at once and not attached to the
            // context. A failure moves on to the next candidate.
            if (av_hwdevice_ctx_create(&device, candidate.device, nullptr, nullptr, 0) < 0) {
                logError("failed to create specified HW device [%s]", candidate.name);
                avcodec_free_context(&context);
                continue;
            }
            av_buffer_unref(&device);
        }
        if (avcodec_open2(context, codec, nullptr) < 0) {
            avcodec_free_context(&context);
            logError("avcodec_open2 error name [%s]", candidate.name);
            continue;
        }
        mCodecContext = context;
        // Set only after a successful open, so an empty name below means that no candidate worked.
        mCodecName = name;
        break;
    }
    if (mCodecName.empty()) {
        logError("FrameExtractorFFmpeg init error");
        return 253;
    }
    logInfo("FrameExtractorFFmpeg::init codec name[%s]", mCodecName.c_str());
    return 0;
}

void FrameExtractorFFmpeg::freeAllSlots() {
    for (AVFrame* frame : mFrames)
        if (frame) {
            // av_frame_unref resets pts to AV_NOPTS_VALUE, so the free mark of -1 has to be
            // written after it, here and wherever a slot is given back.
            av_frame_unref(frame);
            frame->pts = -1;
        }
}

// One turn sends at most one packet and receives at most one frame. True does not promise a new
// time: `outTime` stays -1 when the slots are full and in the turn that starts draining.
bool FrameExtractorFFmpeg::decodePacket(int64_t& outTime) {
    const StageCounters::Scope counted(StageCounters::kDecode);
    outTime = -1;
    if (!mCodecContext) return false;
    AVFrame* slot = nullptr;
    // Any free slot will do, as pickAndUpload goes by time and not by position.
    for (AVFrame* frame : mFrames)
        if (frame && frame->pts == -1) slot = frame;
    // With no slot free the packet stays queued until a frame has been picked.
    if (!slot) return true;

    bool drained = false;
    MediaPacket_s* record = nullptr;
    // An empty queue does not end the turn: the decoder may still hold frames, and while draining
    // they come out this way, one a turn.
    if (mReadyQueue.popFor(record)) {
        AVPacket* packet = av_packet_alloc();
        if (record) {
            if (packet && av_new_packet(packet, record->size) == 0) {
                // The payload is copied so that the record can return to the pool at once and the
                // demux thread can refill it.
                std::memcpy(packet->data, record->data.get(), size_t(record->size));
                packet->stream_index = record->streamIndex;
                packet->pts = record->pts;
                packet->dts = record->dts;
                if (record->keyFrame) packet->flags |= AV_PKT_FLAG_KEY;
            }
            record->reset();
            mFreeQueue.push(record);
        } else {
            // A null record is the demux thread's end marker.
            drained = true;
        }
        // Sending null tells the decoder to hand out the frames it still holds.
        const int sent = avcodec_send_packet(mCodecContext, drained ? nullptr : packet);
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF)
            logError("%s() fail! err = %d, %s", "avcodec_send_packet", sent, errorText(sent).c_str());
        av_packet_free(&packet);
    }

    const int received = avcodec_receive_frame(mCodecContext, slot);
    if (received < 0) {
        av_frame_unref(slot);
        slot->pts = -1;
        // The decoder needs more input before it can give a frame, which is normal and not logged.
        if (received == AVERROR(EAGAIN)) return false;
        logError("%s() fail! err = %d, %s", "avcodec_receive_frame", received, errorText(received).c_str());
        if (received == AVERROR_EOF) {
            logInfo("decode. file server has stopped");
            // Lets pickAndUpload report the end, which it does only once the remaining slots are
            // empty.
            mDecodeEnded = true;
        }
        return false;
    }
    // A frame without a time would read as a free slot; the best-effort time stands in for it.
    if (slot->pts == AV_NOPTS_VALUE) slot->pts = slot->best_effort_timestamp;
    // A real time of -1 would also look like a free slot, so it becomes 0.
    if (slot->pts == -1 || slot->pts == AV_NOPTS_VALUE) slot->pts = 0;
    if (drained) return true;
    const AVRational base{mVideoTimeBase[0], mVideoTimeBase[1]};
    outTime = av_rescale_q(slot->pts, base, AVRational{1, 1000000});
    return true;
}

// Takes the slot with the smallest pts.
int FrameExtractorFFmpeg::pickAndUpload(int64_t target, DecodeToStitch* set) {
    AVFrame* best = nullptr;
    for (AVFrame* frame : mFrames)
        if (frame && frame->pts != -1 && (!best || frame->pts < best->pts)) best = frame;
    if (!best) return mDecodeEnded ? 1 : -1;
    const AVRational base{mVideoTimeBase[0], mVideoTimeBase[1]};
    const int64_t t = av_rescale_q(best->pts, base, AVRational{1, 1000000});
    // The demuxer restarts at or before the target, so early frames are decoded only to be
    // dropped. At 30 fps and a target of 1,000,000, times from 1,000,000 to 1,133,332 are
    // accepted.
    if (mSeeking) {
        const int64_t seekTarget = mSeekTarget.load();
        if (t < seekTarget || t - seekTarget >= seekWindowUs()) {
            av_frame_unref(best);
            best->pts = -1;
            return -6;
        }
        // The first frame inside the window ends the seek, and the target of -1 opens the audio
        // filter again.
        mSeeking = false;
        mSeekTarget = -1;
    }
    // `t` is on the file's own timeline but `target` is on the media timeline, so the file's
    // offset is added before comparing. A target of -1 uploads whatever the time.
    mCurrentPts = t;
    if (set && (target == -1 || t + deltaFirstFrameMonoTime >= target))
        set->upload(mIndex, mWidth, mHeight, best->linesize[0], best, mUntaggedFullRange);
    // The slot is consumed whatever the upload did.
    av_frame_unref(best);
    best->pts = -1;
    return 0;
}

// Order matters: the demuxer may be moved only after the demux thread has stopped using it, and
// the flags are cleared only after the move.
void FrameExtractorFFmpeg::seek(int64_t time, int flags) {
    if (mCodecContext) avcodec_flush_buffers(mCodecContext);
    freeAllSlots();
    mCurrentPts = -99999;
    // Only an acknowledgement given after this seek's pause counts: an idle flag left over from
    // an earlier end of file or flush says nothing about the read in flight now.
    mReaderIdle = false;
    // Frees a demux thread that is stuck waiting for a record; otherwise it could not reach the
    // pause and the wait below would not end.
    mDropPackets = true;
    mSeeking = true;
    mDecodeEnded = false;
    mSeekTarget = time;
    mReaderPause = true;
    while (mReaderRunning && !mReaderIdle) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Once the reader stands still: a packet it read meanwhile would be read again after the
    // seek, and an export would get it twice.
    clearAudioFrom(time);
    mReadyQueue.moveAllTo(mFreeQueue);
    if (mVideoStream >= 0 && mFormatContext && mVideoUsPerTick > 0) {
        // Aims early by the largest lead seen. For 2,000,000 with a lead of 66,733 and 11.11 us a
        // tick, the result is about tick 173,994.
        const int64_t ticks = int64_t(double(time - mReorderLeadUs.load()) / double(mVideoUsPerTick));
        const int sought = av_seek_frame(mFormatContext, mVideoStream, ticks, flags);
        // A failed move is logged and reading resumes all the same, so the flags below are still
        // cleared.
        if (sought < 0)
            logError("%s() fail! err = %d, %s", "av_seek_frame", sought, errorText(sought).c_str());
    }
    // Clearing this also wakes a thread parked at the end of the file.
    mReaderEof = false;
    mReaderPause = false;
    mReaderIdle = false;
    mDropPackets = false;
    // A demux thread that ended on a read error will not read again: give the decoder its end
    // marker so the seek reports the end instead of waiting forever.
    if (mReadFailed && !mReaderRunning) mReadyQueue.push(nullptr);
}

// Template audio is left alone: in that mode the demux thread adds none of this file's sound to
// the hub.
void FrameExtractorFFmpeg::clearAudioFrom(int64_t time) {
    if (!mAudioPacket) return;
    bool templateMusic;
    {
        std::lock_guard<std::mutex> lock(mAudioPacket->mutex);
        templateMusic = mAudioPacket->templateAudio;
    }
    if (!templateMusic) mAudioPacket->clearForSeek(time);
}

void FrameExtractorFFmpeg::flush() {
    // The packets an export has not taken yet are the end of its sound.
    clearAudioFrom(std::numeric_limits<int64_t>::max());
    // Unlike seek(), this neither waits for the demux thread nor moves the demuxer, and the queued
    // records stay. Only the decoder's state and the slots are emptied.
    if (mCodecContext) avcodec_flush_buffers(mCodecContext);
    freeAllSlots();
    // A thread parked at the end of the file tries to read again from where it stands.
    mReaderEof = false;
    mReaderPause = false;
    mDecodeEnded = false;
}

}  // namespace StitchVideo
