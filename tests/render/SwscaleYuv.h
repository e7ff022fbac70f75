#pragma once
// libswscale's BT.709 full-range YUV 4:4:4 to RGBA conversion, the outside judge of the programs
// that sample YUV planes.
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <vector>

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

}  // namespace orvex::test
