#pragma once
// A frame-index barcode for export tests: the top band of a picture holds kBarcodeBits cells
// across the width, most significant bit first, white for 1 and black for 0. Drawn by
// SceneView's shader; read back here from a decoded luma plane.
#include <cstdint>
#include <vector>

namespace orvex::test {

constexpr int kBarcodeBits = 12;
// The band's height as a share of the picture height (the top 1/kBarcodeBandShare).
constexpr int kBarcodeBandShare = 6;

// The index in the barcode of a luma plane (top row first, `stride` bytes a row), or -1 when a
// cell is neither clearly white nor clearly black.
int readBarcode(const uint8_t* luma, int width, int height, int stride);

}  // namespace orvex::test
