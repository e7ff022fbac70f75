#pragma once
// The frame-index mark the synthetic camera paints over every video frame, so that a test can
// read which frame time it is looking at after encoding, decoding and 4:2:0 subsampling.
//
// Layout, for a picture region of width W and height H (a lens image, or one half of a
// side-by-side preview): square cells of c = max(8, H / 32 rounded down to even) pixels in a grid
// of 4 columns by 5 rows, the grid's top-left corner at (W / 2 - 2c, H / 2 - 5c / 2), both
// rounded down to even. Rows 0 to 3 hold the 16-bit index, most significant bit first, row by
// row; row 4 holds the sum of the index's four nibbles modulo 16, most significant bit first.
// A set bit is white, a clear bit black.
#include <opencv2/core.hpp>

namespace synthcam {

// Paints `index` (0 to 65535) into the region of a BGR image.
void paintFrameBarcode(cv::Mat& bgr, const cv::Rect& region, int index);

}  // namespace synthcam
