#pragma once
// A CPU reference of the two-lens stitch for tests: the stitching library builds both lens
// meshes from a lens-parameter text, and every panorama pixel is found by barycentric
// interpolation over the mesh triangle that covers its centre, with the same split of each grid
// quad that the mesh's triangle list uses; lens 1 is drawn first and lens 0 over it by its
// blend weight, the fisheye images sampled bilinearly. Any thread.
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace orvex::test {

struct ReferenceStitch {
    cv::Mat image;       // BGR, width x height
    cv::Mat singleLens;  // 8-bit: 255 where one lens alone has full weight
};

// lensImages: the two fisheye images (BGR) of lens 0 and lens 1; lensProtected: the meshes'
// lens-protector flag.
ReferenceStitch stitchReference(const cv::Mat lensImages[2], const std::string& paramText, int width,
                                int height, int lensProtected = 0);

}  // namespace orvex::test
