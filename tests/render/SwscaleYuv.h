#pragma once
// libswscale's BT.709 full-range conversions, the outside judge of the programs that sample YUV
// planes: YUV 4:4:4 to RGBA, BGR pictures to the 4:2:0 frames a decoder hands over, and such
// frames back to BGR.
//
// libswscale makes a chroma sample of a 2 x 2 block of the picture (box average: centred on the
// block), but its scaled 4:2:0-to-RGB path interpolates that sample as if it stood on the lower
// row of the block, half a picture row too low. swscaleYuvFrameToBgr keeps that conversion;
// centredYuvFrameToBgr interpolates the chroma bilinearly from the block centres (as a texture
// sampler does) and leaves the colour conversion to libswscale.
extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

namespace orvex::test {

// One same-size conversion by libswscale between pictures the caller lays out as it likes. The
// library's vector code reads and stores whole blocks past the last pixel of a row, so past the
// end of a tightly packed picture (a small one can end at an unmapped page); it works on copies
// in padded rows (av_image_alloc), and the result is copied out row by row.
inline void swscaleConvert(SwsContext* ctx, const uint8_t* const src[4], const int srcStride[4],
                           AVPixelFormat srcFormat, uint8_t* const dst[4], const int dstStride[4],
                           AVPixelFormat dstFormat, int w, int h) {
    uint8_t* in[4] = {};
    uint8_t* out[4] = {};
    int inStride[4] = {}, outStride[4] = {};
    if (av_image_alloc(in, inStride, w, h, srcFormat, 64) < 0 ||
        av_image_alloc(out, outStride, w, h, dstFormat, 64) < 0) {
        av_freep(&in[0]);
        std::abort();
    }
    av_image_copy(in, inStride, const_cast<const uint8_t**>(src), srcStride, srcFormat, w, h);
    sws_scale(ctx, in, inStride, 0, h, out, outStride);
    av_image_copy(const_cast<uint8_t**>(dst), const_cast<int*>(dstStride), const_cast<const uint8_t**>(out),
                  outStride, dstFormat, w, h);
    av_freep(&in[0]);
    av_freep(&out[0]);
}

// Three full-size planes of w x h bytes to RGBA rows in the same row order.
inline std::vector<uint8_t> swscaleYuv444ToRgba(const std::vector<uint8_t>& y, const std::vector<uint8_t>& u,
                                                const std::vector<uint8_t>& v, int w, int h) {
    SwsContext* ctx =
        sws_getContext(w, h, AV_PIX_FMT_YUV444P, w, h, AV_PIX_FMT_RGBA,
                       SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(ctx, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    const uint8_t* src[4] = {y.data(), u.data(), v.data()};
    const int srcStride[4] = {w, w, w};
    uint8_t* dst[4] = {rgba.data()};
    const int dstStride[4] = {w * 4};
    swscaleConvert(ctx, src, srcStride, AV_PIX_FMT_YUV444P, dst, dstStride, AV_PIX_FMT_RGBA, w, h);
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
    // Tagged as the camera's decoder tags its frames.
    f->color_range = AVCOL_RANGE_JPEG;
    f->colorspace = AVCOL_SPC_BT709;
    av_frame_get_buffer(f.get(), 32);
    SwsContext* ctx =
        sws_getContext(bgr.cols, bgr.rows, AV_PIX_FMT_BGR24, bgr.cols, bgr.rows, AVPixelFormat(f->format),
                       SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(ctx, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
    const uint8_t* src[4] = {bgr.data};
    const int srcStride[4] = {int(bgr.step[0])};
    swscaleConvert(ctx, src, srcStride, AV_PIX_FMT_BGR24, f->data, f->linesize, AVPixelFormat(f->format),
                   bgr.cols, bgr.rows);
    sws_freeContext(ctx);
    return f;
}

// A 4:2:0 frame of swscaleBgrToYuvFrame back to BGR by libswscale alone (bilinear chroma).
inline cv::Mat swscaleYuvFrameToBgr(const AVFrame& f) {
    SwsContext* ctx =
        sws_getContext(f.width, f.height, AVPixelFormat(f.format), f.width, f.height, AV_PIX_FMT_BGR24,
                       SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(ctx, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
    cv::Mat out(f.height, f.width, CV_8UC3);
    uint8_t* dst[4] = {out.data};
    const int dstStride[4] = {int(out.step[0])};
    swscaleConvert(ctx, f.data, f.linesize, AVPixelFormat(f.format), dst, dstStride, AV_PIX_FMT_BGR24, f.width,
                   f.height);
    sws_freeContext(ctx);
    return out;
}

// A 4:2:0 frame (I420 or NV12, even size) to BGR: chroma interpolated bilinearly between the
// centres of the 2 x 2 blocks (clamped at the edges), then libswscale's 4:4:4 conversion.
inline cv::Mat centredYuvFrameToBgr(const AVFrame& f) {
    const int w = f.width, h = f.height, cw = w / 2, ch = h / 2;
    const bool nv12 = f.format == AV_PIX_FMT_NV12;
    const auto chroma = [&](int plane, int x, int y) {
        x = std::clamp(x, 0, cw - 1);
        y = std::clamp(y, 0, ch - 1);
        return nv12 ? double(f.data[1][size_t(y) * f.linesize[1] + 2 * x + plane])
                    : double(f.data[1 + plane][size_t(y) * f.linesize[1 + plane] + x]);
    };
    std::vector<uint8_t> y(size_t(w) * h), u(y.size()), v(y.size());
    for (int row = 0; row < h; ++row) {
        const double cy = (row + 0.5) / 2 - 0.5;
        const int y0 = int(std::floor(cy));
        const double fy = cy - y0;
        for (int col = 0; col < w; ++col) {
            const double cx = (col + 0.5) / 2 - 0.5;
            const int x0 = int(std::floor(cx));
            const double fx = cx - x0;
            const size_t i = size_t(row) * w + col;
            y[i] = f.data[0][size_t(row) * f.linesize[0] + col];
            for (int plane = 0; plane < 2; ++plane) {
                const double top = (1 - fx) * chroma(plane, x0, y0) + fx * chroma(plane, x0 + 1, y0);
                const double bottom =
                    (1 - fx) * chroma(plane, x0, y0 + 1) + fx * chroma(plane, x0 + 1, y0 + 1);
                (plane == 0 ? u : v)[i] = uint8_t(std::lround((1 - fy) * top + fy * bottom));
            }
        }
    }
    const std::vector<uint8_t> rgba = swscaleYuv444ToRgba(y, u, v, w, h);
    cv::Mat out(h, w, CV_8UC3);
    for (size_t i = 0; i < y.size(); ++i)
        out.at<cv::Vec3b>(int(i) / w, int(i) % w) = cv::Vec3b(rgba[i * 4 + 2], rgba[i * 4 + 1], rgba[i * 4]);
    return out;
}

}  // namespace orvex::test
