#pragma once
// The reader of the frame-index mark that the synthetic camera paints over every frame of its
// recordings (tools/synthcam/FrameBarcode.h has the layout): 4 x 5 square cells centred in a
// picture region, the 16-bit index in rows 0 to 3 and a nibble-sum check in row 4. One reader
// for every test that needs to know which frame it sees.
#include <cstdint>
#include <string>
#include <vector>

namespace orvex::test {

// The index of the mark centred in the width x height region of an 8-bit luma plane whose rows
// are `stride` bytes apart; -1 when the check row does not match (no mark, or a damaged one).
int readFrameBarcode(const uint8_t* luma, int stride, int width, int height);

// Every frame of a video as 8-bit luma planes (width x height bytes each, rows top first),
// decoded by the ffmpeg command line. Empty when ffmpeg fails.
std::vector<std::vector<uint8_t>> decodeLumaFrames(const std::string& path, int width, int height);

}  // namespace orvex::test
