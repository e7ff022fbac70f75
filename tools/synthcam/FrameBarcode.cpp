/*
 * Turns the low 16 bits of a frame index and a nibble checksum into filled squares drawn straight
 * into the caller's image.
 */
#include "FrameBarcode.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace synthcam {

void paintFrameBarcode(cv::Mat& bgr, const cv::Rect& region, int index) {
    const int cell = std::max(8, (region.height / 32) & ~1);
    const int left = region.x + ((region.width / 2 - 2 * cell) & ~1);
    const int top = region.y + ((region.height / 2 - 5 * cell / 2) & ~1);
    const int value = index & 0xFFFF;
    // Index 0x1234 gives 1 + 2 + 3 + 4 = 10, binary 1010, so row 4 reads white, black, white,
    // black.
    const int check = ((value >> 12) + ((value >> 8) & 0xF) + ((value >> 4) & 0xF) + (value & 0xF)) & 0xF;
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 4; ++col) {
            const int bit = row < 4 ? (value >> (15 - (row * 4 + col))) & 1 : (check >> (3 - col)) & 1;
            const cv::Scalar colour = bit ? cv::Scalar(255, 255, 255) : cv::Scalar(0, 0, 0);
            cv::rectangle(bgr, cv::Rect(left + col * cell, top + row * cell, cell, cell), colour, cv::FILLED);
        }
}

}  // namespace synthcam
