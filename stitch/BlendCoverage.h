#pragma once
// Blend coverage of the two-lens stitch. The stitch draws lens 1 first and lens 0 over it, each
// by its blend weight, so a panorama position receives w0 + (1 - w0) w1 of the two lens
// pictures. Each lens mesh keeps only the grid quads wholly inside its cut-off, so its edge is
// ragged by up to a quad; where one lens fades while the other has no quad there, that sum
// falls below 1 and the picture darkens toward black. balanceTwoLensWeights mends the weights
// so that the lenses present always sum to 1, and changes nothing for meshes whose sum is
// already 1 wherever a lens is present. Plain data, any thread.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace algo {

// Per grid quad (row x 180 + column), 1 where the triangle list draws the quad. A triangle
// belongs to the quad of its smallest vertex index (the quad's top-left corner); indices outside
// the grid are ignored.
std::vector<uint8_t> drawnQuads(const int32_t* indices, size_t count);
std::vector<uint8_t> drawnQuads(const uint32_t* indices, size_t count);

// texcoords: (u, v, weight) per grid vertex of lens 0 and lens 1 (16,471 triples each);
// quads: drawnQuads of each lens. Lens 1 lies below: its weight shows only where lens 0's is
// below 1, so it becomes 1 on every quad it draws. Lens 0 becomes 1 on the quads it draws and
// lens 1 does not. Returns the number of weights changed; arrays of the wrong size change
// nothing.
size_t balanceTwoLensWeights(std::vector<float>& lens0Texcoords, const std::vector<uint8_t>& lens0Quads,
                             std::vector<float>& lens1Texcoords, const std::vector<uint8_t>& lens1Quads);

}  // namespace algo
