#pragma once
// The blend mask: one byte per grid vertex, laid out as a 181 x 91 RGBA image over the
// panorama (row by row from the top), mixing the texture triples of one camera's lens meshes.
// Only the first byte of each pixel is written; the caller zero-fills the buffer.
#include <cstdint>
#include <vector>

void getBlendMaskSize(int* width, int* height);

// lensTexcoords: per lens in lens order, either empty (no such lens) or 16,471 (u, v, weight)
// triples as the mesh copy delivers them. Two arrays mix both lenses by 1 - v; any other count
// takes the four-lens rule, for which a missing array counts as empty. rgba holds 181 x 91 x 4
// bytes.
void buildBlendMask(const std::vector<std::vector<float>>& lensTexcoords, uint8_t* rgba);
