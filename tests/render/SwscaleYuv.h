#pragma once
// libswscale's BT.709 full-range conversions, the outside judge of the programs that sample YUV
// planes: YUV 4:4:4 to RGBA, and BGR pictures to the 4:2:0 frames a decoder hands over.
extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

namespace orvex::test {

// Three full-size planes of w x h bytes to RGBA rows in the same row order.
inline std::vector<uint8_t> swscaleYuv444ToRgba(const std::vector<uint8_t>& y, const std::vector<uint8_t>& u,
                                                const std::vector<uint8_t>& v, int w, int h) {
    SwsContext* ctx =
        sws_getContext(w, h, AV_PIX_FMT_YUV444P, w, h, AV_PIX_FMT_RGBA,
                       SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(ctx, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    const uint8_t* src[3] = {y.data(), u.data(), v.data()};
    const int srcStride[3] = {w, w, w};
    uint8_t* dst[1] = {rgba.data()};
    const int dstStride[1] = {w * 4};
    sws_scale(ctx, src, srcStride, 0, h, dst, dstStride);
    sws_freeContext(ctx);
    return rgba;
}

using FramePtr = std::unique_ptr<AVFrame, void (*)(AVFrame*)>;

// A BGR picture as a decoder's I420 (or NV12) frame in full-range BT.709.
inline FramePtr swscaleBgrToYuvFrame(const cv::Mat& bgr, bool nv12) {
    FramePtr f(av_frame_alloc(), [](AVFrame* p) { av_frame_free(&p); });
    f->format = nv12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
    f->width = bgr.cols;
    f->height = bgr.rows;
    av_frame_get_buffer(f.get(), 32);
    SwsContext* ctx =
        sws_getContext(bgr.cols, bgr.rows, AV_PIX_FMT_BGR24, bgr.cols, bgr.rows, AVPixelFormat(f->format),
                       SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(ctx, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
    const uint8_t* src[1] = {bgr.data};
    const int srcStride[1] = {int(bgr.step[0])};
    sws_scale(ctx, src, srcStride, 0, bgr.rows, f->data, f->linesize);
    sws_freeContext(ctx);
    return f;
}

}  // namespace orvex::test
