/*
 * Places, encodes and reads a frame-index mark, and fetches the luma planes to read it from. The
 * reader takes its geometry from the same grid function as the painters, averages each cell, and
 * returns an index only if the check nibble agrees. Decoded frames are tightly packed, so their
 * stride equals their width.
 */
#include "tests/support/FrameBarcode.h"

#include <algorithm>
#include <cstdio>

namespace orvex::test {

FrameBarcodeGrid frameBarcodeGrid(int width, int height) {
    FrameBarcodeGrid grid;
    // Sizes and offsets are kept even. A 1920 x 1080 region gives 1080 / 32 = 33, rounded down to
    // 32, with left 896 and top 460.
    grid.cell = std::max(8, (height / 32) & ~1);
    grid.left = (width / 2 - 2 * grid.cell) & ~1;
    grid.top = (height / 2 - 5 * grid.cell / 2) & ~1;
    return grid;
}

int frameBarcodeBits(int index) {
    const int value = index & 0xFFFF;
    // For index 0x1234 the nibbles add up to 10, giving the bits 0x1234A.
    const int check = ((value >> 12) + ((value >> 8) & 0xF) + ((value >> 4) & 0xF) + (value & 0xF)) & 0xF;
    return (value << 4) | check;
}

int readFrameBarcode(const uint8_t* luma, int stride, int width, int height) {
    const auto [left, top, cell] = frameBarcodeGrid(width, height);
    // Cells never shrink below 8 pixels, so a small region may not hold the grid; leaving here
    // keeps the reads inside it.
    if (left < 0 || top < 0 || left + 4 * cell > width || top + 5 * cell > height) return -1;
    int bits[5] = {};
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 4; ++col) {
            // The inner half of the cell: its edges are where the encoder smears.
            const int x0 = left + col * cell + cell / 4, y0 = top + row * cell + cell / 4;
            int sum = 0, count = 0;
            for (int y = y0; y < y0 + cell / 2; ++y)
                for (int x = x0; x < x0 + cell / 2; ++x, ++count) sum += luma[size_t(y) * stride + x];
            bits[row] = (bits[row] << 1) | (sum > 128 * count ? 1 : 0);
        }
    const int value = (bits[0] << 12) | (bits[1] << 8) | (bits[2] << 4) | bits[3];
    const int check = (bits[0] + bits[1] + bits[2] + bits[3]) & 0xF;
    return check == bits[4] ? value : -1;
}

std::vector<std::vector<uint8_t>> decodeLumaFrames(const std::string& path, int width, int height) {
    std::vector<std::vector<uint8_t>> frames;
    const std::string command = "ffmpeg -nostdin -v error -i '" + path + "' -f rawvideo -pix_fmt gray pipe:1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return frames;
    const size_t bytes = size_t(width) * size_t(height);
    for (;;) {
        std::vector<uint8_t> frame(bytes);
        // A short read ends the loop, and a partial last frame is dropped.
        if (std::fread(frame.data(), 1, bytes, pipe) != bytes) break;
        frames.push_back(std::move(frame));
    }
    if (pclose(pipe) != 0) frames.clear();
    return frames;
}

}  // namespace orvex::test
