#pragma once
// The box that crosses the tracking library's C interface: fractions of the 2:1 equirectangular
// panorama, top-left corner first. A box may run past the right border (x + w > 1); it then goes
// on at the left border.
#include <cstdint>

namespace gf::Detection {

struct ObjectInfo {
    float x = 0;        // left edge, fraction of the panorama width (0 = left border)
    float y = 0;        // top edge, fraction of the panorama height (0 = top border)
    float w = 0;        // width, fraction of the panorama width
    float h = 0;        // height, fraction of the panorama height
    int32_t label = 0;  // object class; 1 = person, the only class the library produces
};

}  // namespace gf::Detection
