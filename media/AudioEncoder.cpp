/*
 * Turns 16-bit PCM into AAC packets in two steps: a short-lived resampler spreads the interleaved
 * samples into the planar float the encoder takes, then the encoder is drained into the caller's
 * vector. Open must succeed first, since Encode and Flush return false without the objects it
 * makes. Encode can succeed with no output, because the encoder holds samples back. Flush brings
 * those out and then replaces the codec context, so that encoding can start again. Both rewrite
 * the list of packet sizes along with the output.
 */
#include "media/AudioEncoder.h"

#include <string>

#include "base/Log.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// Returned by value, so a log call can use c_str() of the temporary until its statement ends.
std::string errorText(int code) {
    char text[64] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

}  // namespace

AudioEncoder::AudioEncoder(int sampleRate, int channels, int bitRate)
    : mSampleRate(sampleRate), mChannels(channels), mBitRate(bitRate) {}

AudioEncoder::~AudioEncoder() {
    if (mContext) avcodec_free_context(&mContext);
    if (mFrame) av_frame_free(&mFrame);
    if (mPacket) av_packet_free(&mPacket);
}

// Shared by Open and Flush, so that a context made after a flush has the same settings as the
// first. Expects a freshly allocated mContext; the fields must be filled before avcodec_open2,
// which reads them and sets frame_size.
int AudioEncoder::setUpCodec() {
    mContext->sample_rate = mSampleRate;
    av_channel_layout_default(&mContext->ch_layout, mChannels);
    // Planar float: one plane of samples per channel, the format FFmpeg's AAC encoder works in.
    // Encode converts to it.
    mContext->sample_fmt = AV_SAMPLE_FMT_FLTP;
    mContext->bit_rate = mBitRate;
    mContext->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // Options the context does not take are ignored.
    av_opt_set_int(mContext, "profile", FF_PROFILE_AAC_LOW, AV_OPT_SEARCH_CHILDREN);
    av_opt_set_int(mContext, "aac_coder", 1, AV_OPT_SEARCH_CHILDREN);
    return avcodec_open2(mContext, mCodec, nullptr);
}

bool AudioEncoder::Open() {
    mCodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!mCodec) {
        logError("Could not find AAC encoder");
        return false;
    }
    mContext = avcodec_alloc_context3(mCodec);
    if (!mContext) {
        logError("Could not allocate audio codec context");
        return false;
    }
    const int ret = setUpCodec();
    if (ret < 0) {
        logError("Could not open audio codec: %d", ret);
        avcodec_free_context(&mContext);
        return false;
    }
    // If one of these fails, what was already made stays in the members for the destructor, and
    // Encode refuses to run while one is missing.
    mFrame = av_frame_alloc();
    mPacket = av_packet_alloc();
    if (!mFrame || !mPacket) {
        logError("Could not allocate audio frame or packet");
        return false;
    }
    mFrame->format = mContext->sample_fmt;
    av_channel_layout_copy(&mFrame->ch_layout, &mContext->ch_layout);
    mFrame->sample_rate = mContext->sample_rate;
    // Known only once the codec is open: 1024 samples per channel for AAC-LC. Flush does not read
    // it again, as it reopens with the same settings.
    mFrameSize = mContext->frame_size;
    return true;
}

bool AudioEncoder::Encode(const uint8_t* bytes, int32_t byteCount, std::vector<uint8_t>& out, int32_t& size) {
    if (!mContext || !mFrame || !mPacket) return false;
    // Two bytes per sample and channel: 4096 bytes of stereo are 4096 / 4 = 1024 samples. The
    // division drops an incomplete sample at the end, and fewer bytes than one sample count as
    // invalid.
    const int samples = byteCount / (2 * mChannels);
    if (samples <= 0) {
        logError("Invalid number of samples: %d", samples);
        return false;
    }
    // Gives up the previous buffer and resets the frame's fields, which is why format, layout and
    // rate are set again before av_frame_get_buffer derives the buffer size from them.
    av_frame_unref(mFrame);
    // The capacity of the buffer for now, one whole codec frame; the real count replaces it after
    // the conversion. A frame size of 0 would mean that the codec takes any length.
    mFrame->nb_samples = mFrameSize >= 1 ? mFrameSize : samples;
    mFrame->format = mContext->sample_fmt;
    av_channel_layout_copy(&mFrame->ch_layout, &mContext->ch_layout);
    mFrame->sample_rate = mContext->sample_rate;
    int ret = av_frame_get_buffer(mFrame, 0);
    if (ret < 0) {
        logError("Could not allocate audio frame data: %d, %s", ret, errorText(ret).c_str());
        return false;
    }
    ret = av_frame_make_writable(mFrame);
    if (ret < 0) {
        logError("Could not make frame writable: %d, %s", ret, errorText(ret).c_str());
        av_frame_unref(mFrame);
        return false;
    }
    // Made anew for each call, so no samples carry over from one call to the next. Both rates come
    // from mSampleRate, so only the sample format and the arrangement change, not the number of
    // samples.
    SwrContext* swr = swr_alloc();
    if (!swr) {
        logError("Could not allocate resampler context");
        av_frame_unref(mFrame);
        return false;
    }
    AVChannelLayout inLayout{};
    av_channel_layout_default(&inLayout, mChannels);
    av_opt_set_chlayout(swr, "in_chlayout", &inLayout, 0);
    av_opt_set_chlayout(swr, "out_chlayout", &mContext->ch_layout, 0);
    av_opt_set_int(swr, "in_sample_rate", mSampleRate, 0);
    av_opt_set_int(swr, "out_sample_rate", mContext->sample_rate, 0);
    av_opt_set_sample_fmt(swr, "in_sample_fmt", AV_SAMPLE_FMT_S16, 0);
    av_opt_set_sample_fmt(swr, "out_sample_fmt", mContext->sample_fmt, 0);
    // The resampler has its own copy of the layout by now.
    av_channel_layout_uninit(&inLayout);
    ret = swr_init(swr);
    if (ret < 0) {
        logError("Could not initialize resampler: %d, %s", ret, errorText(ret).c_str());
        swr_free(&swr);
        av_frame_unref(mFrame);
        return false;
    }
    // Interleaved input is a single plane, so one pointer is enough, while the output has a plane
    // per channel in mFrame->data.
    const uint8_t* in[1] = {bytes};
    const int converted = swr_convert(swr, mFrame->data, mFrame->nb_samples, in, samples);
    if (converted < 0) {
        logError("Error converting audio format: %d, %s", converted, errorText(converted).c_str());
        swr_free(&swr);
        av_frame_unref(mFrame);
        return false;
    }
    // 2048 bytes of stereo give 512 samples in a buffer for 1024. FFmpeg takes such a short frame
    // only as the last one before a flush.
    mFrame->nb_samples = converted;
    swr_free(&swr);
    if (mFrame->format != mContext->sample_fmt ||
        av_channel_layout_compare(&mFrame->ch_layout, &mContext->ch_layout) != 0 ||
        mFrame->sample_rate != mContext->sample_rate || mFrame->nb_samples <= 0) {
        logError("Invalid frame parameters: format=%d/%d, layout=%ld/%ld, rate=%d/%d, samples=%d",
                 mFrame->format, mContext->sample_fmt, long(mFrame->ch_layout.u.mask),
                 long(mContext->ch_layout.u.mask), mFrame->sample_rate, mContext->sample_rate,
                 mFrame->nb_samples);
        av_frame_unref(mFrame);
        return false;
    }
    ret = avcodec_send_frame(mContext, mFrame);
    if (ret < 0) {
        logError("Error sending audio frame for encoding: %d, %s", ret, errorText(ret).c_str());
        av_frame_unref(mFrame);
        return false;
    }
    // Cleared only once the encoder has taken the frame: a failure before this point leaves the
    // caller's output and the packet sizes as they were.
    out.clear();
    mPacketSizes.clear();
    bool received = false;
    int tryAgain = 0;
    while (true) {
        ret = avcodec_receive_packet(mContext, mPacket);
        if (ret == AVERROR(EAGAIN)) {
            // Before the first packet a few answers are tolerated; the encoder's delay then holds.
            if (received || ++tryAgain > 5) break;
            continue;
        }
        if (ret == AVERROR_EOF) break;
        if (ret < 0) {
            logError("Error during audio encoding: %d, %s", ret, errorText(ret).c_str());
            av_frame_unref(mFrame);
            return false;
        }
        // The bytes are copied because av_packet_unref gives up the packet's data, and mPacket is
        // used again for the next one.
        out.insert(out.end(), mPacket->data, mPacket->data + mPacket->size);
        mPacketSizes.push_back(mPacket->size);
        av_packet_unref(mPacket);
        received = true;
    }
    size = int32_t(out.size());
    av_frame_unref(mFrame);
    return true;
}

bool AudioEncoder::Flush(std::vector<uint8_t>& out, int32_t& size) {
    if (!mContext || !mPacket) return false;
    out.clear();
    mPacketSizes.clear();
    size = 0;
    // A null frame tells the encoder that no more input comes. AVERROR_EOF means it was told so
    // before, and the packets can still be read.
    int ret = avcodec_send_frame(mContext, nullptr);
    if (ret < 0 && ret != AVERROR_EOF) {
        logError("Error flushing encoder: %d, %s", ret, errorText(ret).c_str());
        return false;
    }
    bool received = false;
    while (true) {
        ret = avcodec_receive_packet(mContext, mPacket);
        if (ret == AVERROR_EOF || ret == AVERROR(EAGAIN)) break;
        if (ret < 0) {
            logError("Error receiving flushed packet: %d, %s", ret, errorText(ret).c_str());
            // Leaves the loop instead of returning, so that the context is still replaced and the
            // packets received so far are kept.
            break;
        }
        out.insert(out.end(), mPacket->data, mPacket->data + mPacket->size);
        mPacketSizes.push_back(mPacket->size);
        av_packet_unref(mPacket);
        received = true;
    }
    size = int32_t(out.size());
    logInfo("AudioEncoder::Flush - output size: %d bytes", size);
    // A drained encoder takes no further frames, hence the new context. If it cannot be made or
    // opened, mContext is null and later calls return false; the packets of this flush are still
    // in the output then.
    avcodec_free_context(&mContext);
    mContext = avcodec_alloc_context3(mCodec);
    if (!mContext) {
        logError("Could not reallocate audio codec context after flush");
        return false;
    }
    ret = setUpCodec();
    if (ret < 0) {
        logError("Could not reopen audio codec after flush: %d, %s", ret, errorText(ret).c_str());
        avcodec_free_context(&mContext);
        return false;
    }
    logInfo("AudioEncoder reinitialized after flush");
    return received;
}
