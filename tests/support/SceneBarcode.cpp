/*
 * Recovers a frame number from a decoded picture by averaging nine pixels around the centre of
 * each barcode cell.
 */
#include "tests/support/SceneBarcode.h"

namespace orvex::test {

int readBarcode(const uint8_t* luma, int width, int height, int stride) {
    const int band = height / kBarcodeBandShare;
    int value = 0;
    for (int bit = 0; bit < kBarcodeBits; ++bit) {
        const int cx = (2 * bit + 1) * width / (2 * kBarcodeBits);
        const int cy = band / 2;
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) sum += luma[(cy + dy) * stride + cx + dx];
        }
        const int mean = sum / 9;
        // One doubtful cell, mean 81 to 175, rejects the whole index: 80 still reads as 0, 176 as
        // 1.
        if (mean > 80 && mean < 176) return -1;
        value = (value << 1) | (mean >= 176 ? 1 : 0);
    }
    return value;
}

}  // namespace orvex::test
