#pragma once
// The reader of the frame-index mark that the synthetic camera paints over every frame of its
// recordings (tools/synthcam/FrameBarcode.h has the layout): 4 x 5 square cells centred in a
// picture region, the 16-bit index in rows 0 to 3 and a nibble-sum check in row 4. One reader
// for every test that needs to know which frame it sees.
#include <cstdint>
#include <string>
#include <vector>

namespace orvex::test {

// Where the mark's 4 x 5 cells sit in a width x height region: the grid's top-left corner and the
// cell's side, in pixels from the region's top-left corner. Shared by the reader and by the test
// views that paint the mark themselves.
struct FrameBarcodeGrid {
    int left = 0;
    int top = 0;
    int cell = 0;
};
FrameBarcodeGrid frameBarcodeGrid(int width, int height);

// The 20 bits of the mark for `index` (0 to 65535), row 0's first cell in bit 19 down to row 4's
// last cell in bit 0: the index, then its nibble-sum check.
int frameBarcodeBits(int index);

// The index of the mark centred in the width x height region of an 8-bit luma plane whose rows
// are `stride` bytes apart; -1 when the check row does not match (no mark, or a damaged one).
int readFrameBarcode(const uint8_t* luma, int stride, int width, int height);

// Every frame of a video as 8-bit luma planes (width x height bytes each, rows top first),
// decoded by the ffmpeg command line. Empty when ffmpeg fails.
std::vector<std::vector<uint8_t>> decodeLumaFrames(const std::string& path, int width, int height);

}  // namespace orvex::test
