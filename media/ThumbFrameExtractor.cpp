/*
 * Turns a requested media time into one RGB picture by seeking, decoding and repacking planes with
 * FFmpeg and OpenCV. A successful init opens the input and decoder and must come before extract,
 * which refuses to run without them. Each extract either reuses the kept frame or reads packets
 * until a fitting one arrives, then takes the planes from framePlanes, lets arrangeForStrip
 * reshape them for the strip, and converts them to RGB. The kept frame and the last requested time
 * carry over between calls and decide whether the next one seeks.
 */
#include "media/ThumbFrameExtractor.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "media/MediaInput.h"

namespace Editor {

namespace {

void logFFmpegFailure(const char* call, int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(error, text, sizeof(text));
    logError("%s() fail! err = %d, %s", call, error, text);
}

// The result is in the stream's time_base ticks, so it compares directly with the rescaled request
// time in extract.
int64_t frameTimestamp(const AVFrame* frame) {
    return frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
}

// The lower half of `plane` to the right of its upper half.
cv::Mat sideBySide(const cv::Mat& plane) {
    // An odd last row is dropped, because hconcat needs both halves equally tall: 5 rows give rows
    // 0-1 beside rows 2-3.
    const int half = plane.rows / 2;
    cv::Mat out;
    cv::hconcat(plane.rowRange(0, half), plane.rowRange(half, half * 2), out);
    return out;
}

// Each plane computes its own square, which keeps luma and chroma aligned: 1920x1080 luma is cut
// at x = 420 with side 1080, its 960x540 chroma at x = 210 with side 540.
cv::Mat squareScaled(const cv::Mat& plane, int side) {
    cv::Mat out;
    cv::resize(plane(ThumbFrameExtractor::centredSquare(plane.cols, plane.rows)), out, cv::Size(side, side),
               0, 0, cv::INTER_AREA);
    return out;
}

}  // namespace

ThumbFrameExtractor::~ThumbFrameExtractor() {
    close();
}

void ThumbFrameExtractor::close() {
    StitchVideo::closeMediaInput(&mFormat);
    avcodec_free_context(&mCodec);
    av_frame_free(&mFrame);
    av_packet_free(&mPacket);
    sws_freeContext(mSws);
    // sws_freeContext takes the pointer by value, so it is cleared here; a stale one would be
    // handed to sws_getCachedContext after the next init.
    mSws = nullptr;
    // The stream belongs to the format context closed above, so it is only forgotten, not freed.
    mVideoStream = nullptr;
}

cv::Rect ThumbFrameExtractor::centredSquare(int width, int height) {
    const int side = width == height ? int(float(height) * 0.62f) : std::min(width, height);
    return cv::Rect((width - side) / 2, (height - side) / 2, side, side);
}

bool ThumbFrameExtractor::arrangeForStrip(cv::Mat& y, cv::Mat& u, cv::Mat& v, int size) {
    const int w = y.cols;
    const int h = y.rows;
    if (h * 2 == w) return w > 1024;  // lenses side by side (false) or a panorama (true)
    // A 960x1920 picture leaves as 1920x960, with each chroma plane going from 480x960 to 960x480.
    if (h == w * 2) {
        y = sideBySide(y);
        u = sideBySide(u);
        v = sideBySide(v);
        return false;
    }
    y = squareScaled(y, size);
    u = squareScaled(u, size / 2);
    v = squareScaled(v, size / 2);
    return true;
}

int ThumbFrameExtractor::init(const std::string& path) {
    // Lets one extractor be opened again for another file; the packet and seek counters run on.
    close();
    mLastTime = 0;
    mTimeOffset = StitchVideo::getMediaTimeOffset(path);
    mFormat = StitchVideo::openMediaInput(path);
    if (!mFormat) return -1;
    const int index = av_find_best_stream(mFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index == AVERROR_DECODER_NOT_FOUND) {
        logError("av_find_best_stream return AVERROR_DECODER_NOT_FOUND");
        return -2;
    }
    if (index < 0) {
        logError("av_find_best_stream return videoStreamId < 0");
        return -2;
    }
    mVideoStream = mFormat->streams[index];
    const AVCodec* codec = avcodec_find_decoder(mVideoStream->codecpar->codec_id);
    if (!codec) {
        logError("video not found codec");
        return -3;
    }
    mCodec = avcodec_alloc_context3(codec);
    if (!mCodec) {
        logError("could not allocate video codec context");
        return -4;
    }
    // Must be set before avcodec_open2. Frame threading would hold back pictures and cost extra
    // packets for each thumbnail.
    mCodec->thread_count = 1;
    if (avcodec_parameters_to_context(mCodec, mVideoStream->codecpar) < 0 ||
        avcodec_open2(mCodec, codec, nullptr) < 0) {
        logError("avcodec_open2 error");
        return -5;
    }
    mFrame = av_frame_alloc();
    mPacket = av_packet_alloc();
    return 0;
}

bool ThumbFrameExtractor::extract(MatToUpdate& result, const std::atomic<bool>* running, int size,
                                  bool forStrip) {
    // After a failed init at least one of these is null, so the request ends here.
    if (!mCodec || !mFrame || !mPacket) return false;
    auto keepGoing = [running] { return !running || running->load(); };
    const AVRational tb = mVideoStream->time_base;
    // m is the file's own time in microseconds, o the same instant in stream ticks: with a time
    // base of 1/90000, 500000 becomes 45000.
    const int64_t m = result.time + mTimeOffset;
    const int64_t o = av_rescale_q(m, AVRational{1, 1000000}, tb);
    const bool kept = mFrame->data[0] && frameTimestamp(mFrame) >= o;
    // A repeated request (the same time) counts as reusable: it must not read the file again.
    if (!(m >= mLastTime && kept)) {
        // Going back, or more than a second ahead, seeks to a key frame at or before the target.
        // The flush then drops pictures the decoder still holds from the old position. Since init
        // sets mLastTime to 0, a first request within the first second decodes from the start.
        if (m < mLastTime || m - mLastTime > 1000000) {
            const int r = av_seek_frame(mFormat, mVideoStream->index, o, AVSEEK_FLAG_BACKWARD);
            if (r < 0) logFFmpegFailure("av_seek_frame", r);
            avcodec_flush_buffers(mCodec);
            ++mSeeks;
        }
        // Received into a scratch frame first: a receive that gives nothing clears its frame,
        // and the kept one must survive it.
        AVFrame* fresh = av_frame_alloc();
        bool found = false;
        while (keepGoing()) {
            int r = av_read_frame(mFormat, mPacket);
            if (r < 0) {
                if (r != AVERROR_EOF) logFFmpegFailure("av_read_frame", r);
                av_frame_free(&fresh);
                return false;
            }
            ++mPacketsRead;
            if (mPacket->stream_index != mVideoStream->index) {
                av_packet_unref(mPacket);
                continue;
            }
            r = avcodec_send_packet(mCodec, mPacket);
            av_packet_unref(mPacket);
            if (r < 0 && r != AVERROR(EAGAIN)) {
                logFFmpegFailure("avcodec_send_packet", r);
                av_frame_free(&fresh);
                return false;
            }
            r = avcodec_receive_frame(mCodec, fresh);
            // The decoder needs more packets before it can give a picture, as with reordered
            // frames.
            if (r == AVERROR(EAGAIN)) continue;
            if (r < 0) {
                logFFmpegFailure("avcodec_receive_frame", r);
                av_frame_free(&fresh);
                return false;
            }
            // av_frame_move_ref overwrites its target without releasing it, so the old picture is
            // released first; afterwards `fresh` is blank and ready for another round.
            av_frame_unref(mFrame);
            av_frame_move_ref(mFrame, fresh);
            // Wide videos show the first frame after the seek point instead of the exact one.
            if (frameTimestamp(mFrame) >= o || mVideoStream->codecpar->width >= 1000) {
                found = true;
                break;
            }
        }
        av_frame_free(&fresh);
        if (found && !(mFrame->data[0] && mFrame->width > 0)) return false;
    }
    // Stored before the cancel check: a stopped request has already moved the reader, so the next
    // one is measured from it.
    mLastTime = m;
    if (!keepGoing()) return false;

    try {
        cv::Mat y, u, v;
        if (!framePlanes(y, u, v)) return false;
        if (forStrip) result.isStitched = arrangeForStrip(y, u, v, size);
        // Planes whose halves were truncated: keep Y at exactly twice the chroma size.
        y = y(cv::Rect(0, 0, u.cols * 2, u.rows * 2));
        // I420 is one single-channel image, Y rows first, then all of U, then all of V. For
        // 128x128 that is 192 rows of 128 bytes: 16384 + 4096 + 4096.
        cv::Mat i420(y.rows * 3 / 2, y.cols, CV_8UC1);
        uint8_t* out = i420.data;
        // Copied row by row because `y` may be a cropped view whose rows are further apart than
        // its width: size 129 gives 64-wide chroma, so 128 of every 129 luma bytes are taken.
        for (int r = 0; r < y.rows; ++r, out += y.cols) std::memcpy(out, y.ptr(r), size_t(y.cols));
        for (const cv::Mat* plane : {&u, &v}) {
            for (int r = 0; r < plane->rows; ++r, out += plane->cols)
                std::memcpy(out, plane->ptr(r), size_t(plane->cols));
        }
        cv::cvtColor(i420, result.image, cv::COLOR_YUV2RGB_I420);
    } catch (const cv::Exception& e) {
        logError("ThumbFrameExtractor::extract %s", e.what());
        return false;
    }
    // Reverses the offset added to the request, giving the caller media time again.
    result.frameTime = av_rescale_q(frameTimestamp(mFrame), tb, AVRational{1, 1000000}) - mTimeOffset;
    return true;
}

bool ThumbFrameExtractor::framePlanes(cv::Mat& y, cv::Mat& u, cv::Mat& v) {
    const AVFrame* f = mFrame;
    // Rounded down to even, so that chroma is exactly half: 1921 becomes 1920.
    const int w = f->width & ~1;
    const int h = f->height & ~1;
    if (w <= 0 || h <= 0) return false;
    AVFrame* converted = nullptr;
    if (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_YUVJ420P) {
        // 10-bit, 4:2:2 or semi-planar pictures would read as garbage taken as 8-bit planes.
        mSws = sws_getCachedContext(mSws, f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                    AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
        converted = av_frame_alloc();
        if (!mSws || !converted) {
            av_frame_free(&converted);
            logError("ThumbFrameExtractor cannot convert pixel format %d", f->format);
            return false;
        }
        // av_frame_get_buffer sizes its planes from these three fields, so they come first.
        converted->format = AV_PIX_FMT_YUV420P;
        converted->width = f->width;
        converted->height = f->height;
        if (av_frame_get_buffer(converted, 32) < 0) {
            av_frame_free(&converted);
            return false;
        }
        sws_scale(mSws, f->data, f->linesize, 0, f->height, converted->data, converted->linesize);
        f = converted;
    }
    // Line padding is dropped in every case: it would show as a stripe at the picture's right.
    y = cv::Mat(h, w, CV_8UC1, f->data[0], size_t(f->linesize[0])).clone();
    u = cv::Mat(h / 2, w / 2, CV_8UC1, f->data[1], size_t(f->linesize[1])).clone();
    v = cv::Mat(h / 2, w / 2, CV_8UC1, f->data[2], size_t(f->linesize[2])).clone();
    // The clones own their pixels, so the converted frame can go; mFrame stays untouched for reuse
    // by a later request.
    av_frame_free(&converted);
    return true;
}

}  // namespace Editor
