/*
 * Writes already encoded video and audio packets into a container through FFmpeg's muxer. The
 * track and output descriptions are stored first; WriteBlockInit then turns them into streams,
 * opens the file and writes the header, so later changes to them do not reach that file. Write
 * passes one packet at a time to the muxer, and Close adds the trailer that completes the file.
 * Write and Close share a mutex, and a failed write is remembered so that Close reports it too.
 */
#include "media/CZuFFWriter.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/Log.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace StitchVideo {

namespace {

// The order matters: zuMimeText indexes this table, and mimeToCodecId takes entry 1 as HEVC and
// entry 2 as AAC.
const char* const kMimeTable[] = {"video/avc", "video/hevc", "audio/mp4a-latm"};
// The position of a rate is its index in the MPEG-4 AudioSpecificConfig (48000 is 3, 44100 is 4),
// so the entries must not be reordered.
const int kSamplingRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                              22050, 16000, 12000, 11025, 8000,  7350};

std::string errorText(int code) {
    char text[256] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

// FFmpeg's messages up to its debug level, into the program's log.
void ffmpeg_callback(void* avcl, int level, const char* fmt, va_list vl) {
    if (level > AV_LOG_DEBUG) return;
    static thread_local int printPrefix = 1;
    char line[2048];
    // Cuts messages longer than the buffer. printPrefix carries over whether the next piece starts
    // a new line; one per thread keeps threads from disturbing each other's prefixes.
    av_log_format_line(avcl, level, fmt, vl, line, sizeof(line), &printPrefix);
    logInfo("ffmpeg_callback:[level=%d]%s", level, line);
}

// FFmpeg's log settings and network set-up belong to the whole process, so only the first writer
// makes them.
std::once_flag gFfmpegSetUp;

}  // namespace

// An index outside the table gives the H.264 type, not null.
const char* zuMimeText(int codecIndex) {
    return codecIndex >= 0 && codecIndex < 3 ? kMimeTable[codecIndex] : kMimeTable[0];
}

// Null and unknown types count as H.264, so a mistyped name is not reported here.
AVCodecID mimeToCodecId(const char* mime) {
    if (mime && std::strcmp(mime, kMimeTable[1]) == 0) return AV_CODEC_ID_HEVC;
    if (mime && std::strcmp(mime, kMimeTable[2]) == 0) return AV_CODEC_ID_AAC;
    return AV_CODEC_ID_H264;
}

int aacSamplingIndex(int sampleRate) {
    for (int i = 0; i < int(sizeof(kSamplingRates) / sizeof(kSamplingRates[0])); ++i) {
        if (kSamplingRates[i] == sampleRate) return i;
    }
    return -1;
}

CZuFFWriter::CZuFFWriter() {
    logInfo("CZuFFWriter start");
    logInfo("init ffmpeg library\n");
    std::call_once(gFfmpegSetUp, [] {
        av_log_set_flags(AV_LOG_SKIP_REPEATED);
        avformat_network_init();
        av_log_set_callback(ffmpeg_callback);
        logInfo("init ffmpeg library finish\n");
    });
    mPacket = av_packet_alloc();
    mPacketBuffer = static_cast<uint8_t*>(av_malloc(size_t(mPacketBufferSize)));
}

CZuFFWriter::~CZuFFWriter() {
    logInfo("~CZuFFWriter start");
    // An open file is still completed here, but the result of Close is lost; a caller that needs
    // it must call Close itself.
    if (mOutput) Close();
    av_free(mPacketBuffer);
    if (mPacket) {
        // The packet's data points into our buffer, not into a reference.
        mPacket->data = nullptr;
        mPacket->size = 0;
        av_packet_free(&mPacket);
    }
    delete m_videoInfo;
    logInfo("delete m_videoInfo");
    delete mAudioInfo;
    delete mOutputInfo;
    logInfo("~CZuFFWriter end");
}

int CZuFFWriter::AddAudioTrackInfo() {
    return AddAudioTrackInfo(48000, 2, nullptr, 0);
}

int CZuFFWriter::AddAudioTrackInfo(int sampleRate, int channels, const uint8_t* config, int configLength) {
    logInfo(
        "AddAudioTrackInfo: streamID = %d, codecID = %d, samplerate = %d, channels = %d, bitsPerSample = %d, "
        "bitrate = %d",
        100, 2, sampleRate, channels, 16, 96000);
    // The old description goes before the checks: after a refused rate or channel count there is
    // no audio track, and WriteBlockInit would make a file without sound.
    delete mAudioInfo;
    mAudioInfo = nullptr;
    const int index = aacSamplingIndex(sampleRate);
    if (index < 0 || channels < 1 || channels > 7) {
        logError("This sampling frequency is not supported: %d", sampleRate);
        return -1;
    }
    auto* info = new ZuAudioInfo;
    info->streamId = 100;
    std::snprintf(info->mime, sizeof(info->mime), "%s", zuMimeText(kZuMimeAac));
    info->sampleRate = sampleRate;
    info->channels = channels;
    info->bitsPerSample = 16;
    info->bitrate = 96000;
    // A configuration from the caller is taken as it is. One that is missing, empty or too long
    // for the field is replaced by one built from the rate and the channel count.
    if (config && configLength > 0 && configLength <= int(sizeof(info->config))) {
        std::memcpy(info->config, config, size_t(configLength));
        info->configLength = configLength;
    } else {
        // AudioSpecificConfig: object type 2 (AAC-LC), 4 bits of rate index, 4 of channels.
        info->config[0] = uint8_t((index >> 1) | 0x10);
        // The rate index spans both bytes: its upper three bits end the first, its lowest bit
        // starts the second. For 48000 Hz stereo, index 3 gives (3 >> 1) | 0x10 = 0x11, and (3 <<
        // 7 | 2 << 3) & 0xFF = 0x90.
        info->config[1] = uint8_t(((index << 7) | (channels << 3)) & 0xFF);
        info->configLength = 2;
    }
    logInfo("audioSpecificConfig: %02X%02x", info->config[0], info->config[1]);
    mAudioInfo = info;
    return 0;
}

// Keeps its own copy. Without this call m_videoInfo stays null and the file gets no video track.
void CZuFFWriter::setVideoInfo(const ZuVideoInfo& info) {
    delete m_videoInfo;
    m_videoInfo = new ZuVideoInfo(info);
}

void CZuFFWriter::setOutputInfo(const ZuOutputInfo& info) {
    delete mOutputInfo;
    mOutputInfo = new ZuOutputInfo(info);
    mOutputPath = info.path;
}

// Goes from format to context, streams, file and header, each step needing the one before. A
// failure after the context exists frees it and sets mOutput to null, so that Write refuses
// packets and the destructor has nothing to close.
int CZuFFWriter::WriteBlockInit() {
    logInfo("strFileFullPath = %s", mOutputPath.c_str());
    // The container is chosen by mFormatName, not by the extension of the path.
    const AVOutputFormat* format = av_guess_format(mFormatName.c_str(), nullptr, nullptr);
    if (!format) {
        logError("get file format failed: ext = %s", mFormatName.c_str());
        return -1;
    }
    logInfo("get file format success\n");
    int ret = avformat_alloc_output_context2(&mOutput, format, nullptr, mOutputPath.c_str());
    if (ret < 0 || !mOutput) {
        logError("alloc output context failed:%s, %s", errorText(ret).c_str(), mOutputPath.c_str());
        mOutput = nullptr;
        return -1;
    }
    // mNow, when set, replaces the system clock, which makes the time stamps in the file
    // repeatable.
    const time_t now = mNow ? mNow() : std::time(nullptr);
    struct tm utc {};
    gmtime_r(&now, &utc);
    char stamp[64];
    std::snprintf(stamp, sizeof(stamp), "%d-%d-%dT%02d:%02d:%02d.000000Z", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    av_dict_set(&mOutput->metadata, "creation_time", stamp, 0);
    av_dict_set(&mOutput->metadata, "modification_time", stamp, 0);

    logInfo("AddStreams start");
    mStreamCount = 0;
    if (!mOutput->oformat) {
        logError("can't support output format:%s", mOutputPath.c_str());
        logError("add stream failed:%d", -1);
        avformat_free_context(mOutput);
        mOutput = nullptr;
        return -1;
    }
    // Video is added before audio, so with both tracks it is stream 0. A file without any track is
    // refused.
    if ((m_videoInfo && AddVideoStream() != 0) || (mAudioInfo && AddAudioStream() != 0) ||
        mStreamCount == 0) {
        logError("add stream failed:%d", -1);
        avformat_free_context(mOutput);
        mOutput = nullptr;
        return -1;
    }
    logInfo("AddStreams end");
    for (unsigned i = 0; i < mOutput->nb_streams; ++i) {
        AVStream* stream = mOutput->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && mVideoCodec == 1) {
            // The tag `hvc1` says that the parameter sets are in the sample entry; Apple's players
            // expect it, whereas FFmpeg would choose `hev1`. It has to be set before the header is
            // written.
            stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
        }
    }
    // Formats with AVFMT_NOFILE do their own output and need no file opened here.
    if (!(mOutput->oformat->flags & AVFMT_NOFILE)) {
        ret = avio_open2(&mOutput->pb, mOutputPath.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
        if (ret < 0) {
            logError("create output file failed:%s, %s\n", errorText(ret).c_str(), mOutputPath.c_str());
            avformat_free_context(mOutput);
            mOutput = nullptr;
            return -1;
        }
        mFileOpen = true;
    }
    // The muxer may change a stream's time base here, so getTimeBase gives the final value only
    // after this call.
    ret = avformat_write_header(mOutput, nullptr);
    if (ret < 0) {
        logError("write header failed:%s, %s\n", errorText(ret).c_str(), mOutputPath.c_str());
        if (mFileOpen) avio_closep(&mOutput->pb);
        mFileOpen = false;
        avformat_free_context(mOutput);
        mOutput = nullptr;
        return -1;
    }
    logInfo("WriteBlockInit success\n");
    return 0;
}

int CZuFFWriter::AddVideoStream() {
    // Maps the caller's stream id to the container's index. nb_streams is read before the stream
    // is added, when it equals the index the new one will get. The row counts only once
    // mStreamCount is raised at the end.
    mStreamTable[mStreamCount][0] = m_videoInfo->streamId;
    mStreamTable[mStreamCount][1] = int32_t(mOutput->nb_streams);
    AVStream* stream = avformat_new_stream(mOutput, nullptr);
    if (!stream) {
        logError("avformat_new_stream failed");
        return -1;
    }
    logInfo("set video codecpar start");
    AVCodecParameters* par = stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = mimeToCodecId(m_videoInfo->mime);
    par->width = m_videoInfo->width;
    par->height = m_videoInfo->height;
    // The encoder takes planar 4:2:0; the MP4 sample entry does not carry the layout anyway.
    par->format = AV_PIX_FMT_YUV420P;
    par->bit_rate = m_videoInfo->bitrate;
    par->profile = FF_PROFILE_UNKNOWN;
    par->level = FF_LEVEL_UNKNOWN;
    par->sample_aspect_ratio = AVRational{0, 1};
    par->color_range = AVCOL_RANGE_JPEG;
    par->color_primaries = AVCOL_PRI_BT709;
    par->color_trc = AVCOL_TRC_BT709;
    par->color_space = AVCOL_SPC_BT709;
    // A fraction keeps rates such as 30000/1001 exact; without one the whole number fps is used.
    // Write derives each video packet's duration from this value.
    stream->r_frame_rate = m_videoInfo->rateNum > 0 ? AVRational{m_videoInfo->rateNum, m_videoInfo->rateDen}
                                                     : AVRational{m_videoInfo->fps, 1};
    stream->avg_frame_rate = stream->r_frame_rate;
    if (m_videoInfo->configLength > 0) {
        // Allocated with FFmpeg's allocator because avformat_free_context frees it with the
        // stream. The 64 zero bytes after the configuration are padding for readers that run past
        // the end.
        par->extradata = static_cast<uint8_t*>(av_mallocz(size_t(m_videoInfo->configLength) + 64));
        if (!par->extradata) {
            logError("av_mallocz failed");
            return -1;
        }
        std::memcpy(par->extradata, m_videoInfo->config, size_t(m_videoInfo->configLength));
        par->extradata_size = m_videoInfo->configLength;
    }
    logInfo("set video codecpar over");
    mOutput->flags |= AVFMT_FLAG_NOBUFFER;
    ++mStreamCount;
    return 0;
}

int CZuFFWriter::AddAudioStream() {
    mStreamTable[mStreamCount][0] = mAudioInfo->streamId;
    mStreamTable[mStreamCount][1] = int32_t(mOutput->nb_streams);
    AVStream* stream = avformat_new_stream(mOutput, nullptr);
    if (!stream) {
        logError("avformat_new_stream failed");
        return -1;
    }
    logInfo("set audio codecpar start");
    AVCodecParameters* par = stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = mimeToCodecId(mAudioInfo->mime);
    par->sample_rate = mAudioInfo->sampleRate;
    av_channel_layout_default(&par->ch_layout, mAudioInfo->channels);
    par->bits_per_coded_sample = mAudioInfo->bitsPerSample;
    par->bit_rate = mAudioInfo->bitrate;
    par->profile = FF_PROFILE_AAC_LOW;
    par->frame_size = 1024;
    // One unit per sample, so an AAC packet lasts 1024 units as long as the muxer keeps this time
    // base.
    stream->time_base = AVRational{1, mAudioInfo->sampleRate};
    par->extradata = static_cast<uint8_t*>(av_mallocz(size_t(mAudioInfo->configLength) + 64));
    if (!par->extradata) {
        logError("av_mallocz failed");
        return -1;
    }
    std::memcpy(par->extradata, mAudioInfo->config, size_t(mAudioInfo->configLength));
    par->extradata_size = mAudioInfo->configLength;
    logInfo("set audio codecpar over");
    ++mStreamCount;
    return 0;
}

int CZuFFWriter::streamIndex(int streamId) const {
    for (int i = 0; i < mStreamCount; ++i) {
        if (mStreamTable[i][0] == streamId) return mStreamTable[i][1];
    }
    return -1;
}

// Callers need this to convert their times, as Write passes them on unchanged. With no open file
// or no such stream it returns false and leaves `out` alone.
bool CZuFFWriter::getTimeBase(AVMediaType type, AVRational& out) const {
    if (!mOutput) return false;
    for (unsigned i = 0; i < mOutput->nb_streams; ++i) {
        if (mOutput->streams[i]->codecpar->codec_type == type) {
            out = mOutput->streams[i]->time_base;
            return true;
        }
    }
    return false;
}

// Copies the packet into the writer's own buffer and hands it to the muxer under the lock. `time`
// is in the stream's time base and must rise from packet to packet within video and within audio.
int CZuFFWriter::Write(int packetType, int streamId, const uint8_t* bytes, int size, int64_t time, int key) {
    std::lock_guard<std::mutex> lock(mWriteMutex);
    if (!mInitialised || !mOutput) {
        logError("Writer not init!");
        return -1;
    }
    const int type = packetType == kPacketAudio ? 1 : 0;
    // A late or repeated packet is dropped with a result of 0, so the caller carries on: after
    // 1024, another 1024 is skipped and 2048 is written. The muxer would reject such a time, and a
    // rejected packet ends the file.
    if (time <= m_lastPts[type]) {
        logError("pts <= m_lastPts: pts = %lld, m_lastPts = %lld, packetType = %d, streamID = %d\n",
                 static_cast<long long>(time), static_cast<long long>(m_lastPts[type]), packetType, streamId);
        return 0;
    }
    const int index = streamIndex(streamId);
    if (index < 0) {
        // A packet for a stream the file does not have is refused alone; handing it to the
        // container would fail the whole file.
        logError("no stream for packetType = %d, streamID = %d", packetType, streamId);
        return -1;
    }
    if (size < 0 || (size > 0 && !bytes)) return -1;
    // The buffer only grows. Its old content is not needed, so it is freed before the larger one
    // is allocated; after a failure the size is 0 and the next packet tries again.
    if (size > mPacketBufferSize) {
        av_free(mPacketBuffer);
        mPacketBuffer = static_cast<uint8_t*>(av_malloc(size_t(size)));
        mPacketBufferSize = mPacketBuffer ? size : 0;
        if (!mPacketBuffer) return AVERROR(ENOMEM);
    }
    if (size > 0) std::memcpy(mPacketBuffer, bytes, size_t(size));
    mPacket->data = mPacketBuffer;
    mPacket->size = size;
    mPacket->flags = (packetType == kPacketVideo && key) ? AV_PKT_FLAG_KEY : 0;
    mPacket->stream_index = index;
    if (time < 0) logError("packetType = %d, pts = %lld", packetType, static_cast<long long>(time));
    mPacket->pts = time;
    // Decoding and presentation time are the same, so the packets must come from an encoder that
    // does not reorder frames.
    mPacket->dts = time;
    // The last sample's duration: without it the file ends one frame early.
    mPacket->duration = 0;
    const AVStream* stream = mOutput->streams[index];
    if (packetType == kPacketVideo && m_videoInfo && stream->r_frame_rate.num > 0) {
        // One frame in stream units: at 30 fps and a time base of 1/15360 this is 512.
        mPacket->duration = av_rescale_q(1, av_inv_q(stream->r_frame_rate), stream->time_base);
    } else if (packetType == kPacketAudio) {
        mPacket->duration =
            av_rescale_q(1024, AVRational{1, stream->codecpar->sample_rate}, stream->time_base);
    }
    mPacket->pos = -1;
    // Goes straight to the muxer without interleaving, so the order of the calls is the order of
    // the packets.
    const int ret = av_write_frame(mOutput, mPacket);
    // The packet must not keep pointing at a buffer that a later call may replace.
    mPacket->data = nullptr;
    mPacket->size = 0;
    if (ret < 0) {
        logError("write packet failed:%d", ret);
        // The file is given up: with mFileOpen false, Close skips the trailer, only frees the
        // context and returns -1. Further calls of Write are refused.
        mWriteFailed = true;
        if (mFileOpen) avio_closep(&mOutput->pb);
        mFileOpen = false;
        mInitialised = false;
        return ret;
    }
    m_lastPts[type] = time;
    return 0;
}

// Can be called again: without a context it only repeats the result.
int CZuFFWriter::Close() {
    logInfo("close ffmpeg writer");
    // Cleared before the lock is taken, so that a Write waiting for it is refused afterwards.
    mInitialised = false;
    {
        std::lock_guard<std::mutex> lock(mWriteMutex);
        logInfo("start");
        if (mOutput) {
            if (mFileOpen) {
                // The muxer buffers what it writes: a full disk shows here, in the trailer, the
                // buffer's error flag or the close, and the file is then incomplete.
                const int trailer = av_write_trailer(mOutput);
                // Pushes out the last bytes, so that the error flag covers them. It has to be read
                // before avio_closep, which frees the context holding it.
                if (mOutput->pb) avio_flush(mOutput->pb);
                const int buffered = mOutput->pb ? mOutput->pb->error : 0;
                logInfo("avio_close");
                const int closed = avio_closep(&mOutput->pb);
                mFileOpen = false;
                if (trailer < 0 || buffered < 0 || closed < 0) {
                    logError("close ffmpeg writer failed: trailer[%d] write[%d] close[%d]", trailer, buffered,
                             closed);
                    mWriteFailed = true;
                }
            }
            avformat_free_context(mOutput);
            mOutput = nullptr;
        }
        logInfo("end");
    }
    logInfo("close ffmpeg writer finish");
    return mWriteFailed ? -1 : 0;
}

}  // namespace StitchVideo
