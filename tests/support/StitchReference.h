#pragma once
// A CPU reference of the two-lens stitch for tests: the stitching library builds both lens
// meshes from a lens-parameter text, and every panorama pixel is found by barycentric
// interpolation over the mesh triangle that covers its centre, with the same split of each grid
// quad that the mesh's triangle list uses; lens 1 is drawn first and lens 0 over it by its
// blend weight, the fisheye images sampled bilinearly; the weights balanced as the renderer
// balances them (stitch/BlendCoverage.h). Any thread.
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace orvex::test {

// One lens mesh as the stitching library builds it (not balanced), with its drawn quads.
struct ReferenceMesh {
    std::vector<float> positions, texcoords;
    std::vector<int32_t> indices;
    std::vector<uint8_t> quadDrawn;  // per quad (row x 180 + column)
};
ReferenceMesh referenceMesh(const std::string& paramText, int lens, int lensProtected = 0);

struct ReferenceStitch {
    cv::Mat image;       // BGR, width x height
    cv::Mat singleLens;  // 8-bit: 255 where one lens alone has full weight
};

// lensImages: the two fisheye images (BGR) of lens 0 and lens 1; lensProtected: the meshes'
// lens-protector flag.
ReferenceStitch stitchReference(const cv::Mat lensImages[2], const std::string& paramText, int width,
                                int height, int lensProtected = 0);

// The reference stitch seen through a rotation, as the view pass turns a panorama: every pixel of
// a width x height equirectangular output (top row first) takes the stitch at the direction that
// `rotation` (row-major 3 x 3, acting on directions with y up) turns its own direction to,
// evaluated there on the meshes, not resampled from a stitched picture.
cv::Mat stitchReferenceTurned(const cv::Mat lensImages[2], const std::string& paramText, int width, int height,
                              const double rotation[9], int lensProtected = 0);

// The blend weight each panorama pixel receives through the two meshes, w0 + (1 - w0) w1 with
// the weight of a lens that does not cover the pixel taken as 0 (CV_32F, width x height); -1
// where neither lens covers it. balanced: with the weights as the renderer balances them.
cv::Mat blendWeightSum(const std::string& paramText, int width, int height, bool balanced,
                       int lensProtected = 0);

}  // namespace orvex::test
