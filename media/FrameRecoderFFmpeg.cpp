#include "media/FrameRecoderFFmpeg.h"

#include <GLES3/gl3.h>

#include <chrono>
#include <cmath>

#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "base/StageCounters.h"
#include "media/StitchToEncode.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace StitchVideo {

namespace {

std::string errorText(int code) {
    char text[256] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

std::vector<EncoderChoice> encoderTable(const std::string& codec) {
    if (codec == "h265") {
        return {{"hevc_videotoolbox", 23, true},
                {"hevc_nvenc", 0, true},
                {"hevc_amf", 0, true},
                {"hevc_qsv", 23, true},
                {"libx265", 0, false}};
    }
    // libx264 keeps 4:2:0 pictures as NV12 inside: given NV12 it copies the planes as they are
    // instead of interleaving U and V, and writes the same stream.
    return {{"h264_videotoolbox", 23, true},
            {"h264_nvenc", 0, true},
            {"h264_amf", 0, true},
            {"h264_qsv", 23, true},
            {"libx264", 23, false}};
}

FrameRecoderFFmpeg::FrameRecoderFFmpeg() {
    mFrame = av_frame_alloc();
    if (mFrame) mFrame->pts = 0;
}

FrameRecoderFFmpeg::~FrameRecoderFFmpeg() {
    FrameRecoderFFmpeg::stop();
    if (mFrame) av_frame_free(&mFrame);
    // Buffers the encoder still holds keep the pool until they come back.
    av_buffer_pool_uninit(&mPictures);
}

bool FrameRecoderFFmpeg::chooseEncoder(const ExportInfo& info, bool hardwareAllowed) {
    for (const EncoderChoice& row : encoderTable(info.codec)) {
        if (row.hardware && !hardwareAllowed) continue;
        if (avcodec_find_encoder_by_name(row.name)) {
            mEncoderName = row.name;
            mPixelFormat = row.pixelFormat;
            return true;
        }
    }
    return false;
}

bool FrameRecoderFFmpeg::SetupCodecContext(const std::string& encoderName, int width, int height, int fps,
                                           const ExportInfo& info) {
    mAttempts.push_back(encoderName);
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName.c_str());
    AVCodecContext* context = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    if (!context) {
        logError("StitchingFrameRecoder avcodec_alloc_context3 failed");
        return false;
    }
    context->thread_count = 8;
    context->width = width;
    context->height = height;
    context->pix_fmt = AVPixelFormat(mPixelFormat);
    context->bit_rate = info.bitrate;
    context->time_base = AVRational{1, 1000000};
    context->gop_size = fps;
    context->max_b_frames = 0;
    context->framerate = mFrameRate;
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_BT709;
    context->colorspace = AVCOL_SPC_BT709;
    context->color_range = AVCOL_RANGE_JPEG;
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    av_opt_set(context->priv_data, "profile", "main", 0);
    // libx264 and libx265 take a constant rate factor over a bit rate, so "crf" only goes with
    // no bit rate: with both, the export's chosen rate would have no effect.
    mConfiguredCrf = info.bitrate == 0;
    if (mConfiguredCrf) av_opt_set(context->priv_data, "crf", "28", 0);
    mConfiguredBitRate = info.bitrate;
    if (info.bitrate > 0 && encoderName == "libx265") {
        // libx265's plain average rate undershoots short or smooth exports several times over (a
        // 2 s panorama asked for 16.4 Mb/s came out at 4.8); its strict constant-rate mode, over
        // a one-second buffer at the asked rate, keeps the file near the rate the user chose.
        context->rc_max_rate = info.bitrate;
        context->rc_buffer_size = info.bitrate;
        av_opt_set(context->priv_data, "x265-params", "strict-cbr=1", 0);
    }
    const int ret = avcodec_open2(context, encoder, nullptr);
    if (ret < 0) {
        logError("FrameRecoderFFmpeg::SetupCodecContext(): Failed to open codec: %s", errorText(ret).c_str());
        avcodec_free_context(&context);
        return false;
    }
    mCodec = context;
    return true;
}

int FrameRecoderFFmpeg::init(EGLContext sharedContext, const ExportInfo& info, bool useAudioClock) {
    mUseAudioClock = useAudioClock;
    mAttempts.clear();
    // The YUV buffers have whole chroma rows only for an even height.
    const int height = info.height & ~1;
    if (AddVideoTrackInfo(sharedContext, info.outputPath, info.width, height, info.fps, info.hasAudio,
                          info) != 0) {
        logError("initImpl failed ret[%d]", -1);
        return kInitTrackFailed;
    }
    if (!chooseEncoder(info, info.useGpuEncoder)) {
        logError("StitchingFrameRecoder can not find any video codec");
        return kInitNoEncoder;
    }
    if (!SetupCodecContext(mEncoderName, info.width, height, int(std::lround(info.fps)), info)) {
        logError("StitchingFrameRecoder avcodec_open2 failed: mEncoderName is empty");
        logError("try to use software encoder");
        if (!chooseEncoder(info, false)) {
            logError("StitchingFrameRecoder can not find any video codec");
            return kInitNoEncoder;
        }
        if (!SetupCodecContext(mEncoderName, info.width, height, int(std::lround(info.fps)), info)) {
            logError("StitchingFrameRecoder avcodec_open2 failed: mEncoderName is empty");
            return kInitSoftwareFailed;
        }
    }
    mWidth = info.width;
    mHeight = height;
    mFrame->width = mWidth;
    mFrame->height = mHeight;
    mFrame->format = mCodec->pix_fmt;
    // Without a file every packet would be refused: the export fails here, not after a time-out.
    if (open() != 0) {
        freeCodec();
        return kInitOutputFailed;
    }
    mRunning = true;
    mOutputThread = std::make_unique<std::thread>([this] {
        setThreadName("encodeOutput");
        outputLoop();
    });
    return 0;
}

int FrameRecoderFFmpeg::sendPicture(const uint8_t* picture, AVBufferRef* owner, int64_t time) {
    if (!mRunning || !mCodec) {
        av_buffer_unref(&owner);
        return 0;
    }
    av_image_fill_arrays(mFrame->data, mFrame->linesize, picture, AVPixelFormat(mFrame->format), mWidth,
                         mHeight, 1);
    // A frame that owns its buffer is passed on by reference; one without is copied by FFmpeg.
    mFrame->buf[0] = owner;
    mFrame->pts = time;
    int ret = 0;
    for (int attempt = 0; mRunning; ++attempt) {
        {
            std::lock_guard<std::mutex> lock(mCodecMutex);
            ret = avcodec_send_frame(mCodec, mFrame);
        }
        if (ret >= 0) break;
        if (attempt >= kMaxSendRetries) break;
        sleepMs(5);
    }
    av_buffer_unref(&mFrame->buf[0]);
    if (ret >= 0) return 0;
    logWarning("Error sending frame to encoder: %d", ret);
    return -1;
}

int FrameRecoderFFmpeg::PushYuvFrame(const uint8_t* picture, int64_t time) {
    return sendPicture(picture, nullptr, time);
}

int FrameRecoderFFmpeg::PushSrcVideoFrame(Editor::StitchToEncode* slot, int64_t time) {
    StageCounters::Lap counted;
    // The job converted the slot into its YUV target on this thread's context just before.
    if (!slot->yuv) {
        logError("PushSrcVideoFrame: the slot holds no YUV picture");
        return -1;
    }
    const FboBuffer& target = *slot->yuv;
    const int bytes = av_image_get_buffer_size(AVPixelFormat(mFrame->format), mWidth, mHeight, 1);
    const int targetBytes = target.mWidth * target.mHeight * (target.mFormat == GL_RGBA ? 4 : 1);
    if (bytes <= 0 || targetBytes != bytes) {
        logError("PushSrcVideoFrame: a %dx%d target does not hold a %dx%d picture", target.mWidth,
                 target.mHeight, mWidth, mHeight);
        return -1;
    }
    if (!mPictures || mPictureBytes != bytes) {
        av_buffer_pool_uninit(&mPictures);
        mPictures = av_buffer_pool_init(size_t(bytes), nullptr);
        mPictureBytes = bytes;
    }
    AVBufferRef* picture = mPictures ? av_buffer_pool_get(mPictures) : nullptr;
    if (!picture) {
        logError("PushSrcVideoFrame: no picture buffer");
        return -1;
    }
    // Straight into the encoder's picture (the read waits for the conversion): the target holds
    // its bytes row after row.
    glBindFramebuffer(GL_FRAMEBUFFER, target.mFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, target.mWidth, target.mHeight, target.mFormat == GL_RGBA ? GL_RGBA : GL_RED,
                 GL_UNSIGNED_BYTE, picture->data);
    const GLenum error = glGetError();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    counted.lap(StageCounters::kReadBack);
    if (error != GL_NO_ERROR) {
        logError("%s : glError 0x%x", "read yuv", error);
        av_buffer_unref(&picture);
        return -1;
    }
    const int result = sendPicture(picture->data, picture, time);
    counted.lap(StageCounters::kEncode);
    return result;
}

void FrameRecoderFFmpeg::outputLoop() {
    AVPacket* packet = av_packet_alloc();
    while (mRunning && packet) {
        int ret;
        {
            std::lock_guard<std::mutex> lock(mCodecMutex);
            ret = avcodec_receive_packet(mCodec, packet);
        }
        if (ret == AVERROR(EAGAIN)) {
            sleepMs(5);
            continue;
        }
        if (ret == AVERROR_EOF) {
            logInfo("End of encoder output");
            break;
        }
        if (ret < 0) {
            logError("Error receiving packet from encoder: %d", ret);
            break;
        }
        writeVideoPacket(packet->data, packet->size, packet->pts, (packet->flags & AV_PKT_FLAG_KEY) != 0);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    mRunning = false;
}

int FrameRecoderFFmpeg::sendEndOfStream() {
    if (!mCodec) return -1;
    int ret;
    for (int attempt = 0;; ++attempt) {
        {
            std::lock_guard<std::mutex> lock(mCodecMutex);
            ret = avcodec_send_frame(mCodec, nullptr);
        }
        // A full encoder takes the end only after the output thread has drained some packets.
        if (ret != AVERROR(EAGAIN) || !mRunning || attempt >= kMaxSendRetries) break;
        sleepMs(5);
    }
    if (ret < 0) {
        logError("Error sending end of stream frame to encoder: %d", ret);
        return ret;
    }
    joinOutputThread();
    return 0;
}

void FrameRecoderFFmpeg::freeCodec() {
    if (!mCodec) return;
    std::lock_guard<std::mutex> lock(mCodecMutex);
    avcodec_send_frame(mCodec, nullptr);
    avcodec_free_context(&mCodec);
}

void FrameRecoderFFmpeg::stop() {
    FrameRecoderBase::stop();
    freeCodec();
}

}  // namespace StitchVideo
