#pragma once
// The mesh of the watermark logo drawn over the panorama (type 3, lens 0): the polynomial lens
// model projects the logo image; every row below the last row seen along longitude 180 is
// cleared so the logo never wraps round the panorama.
#include "stitch/MapPanoBase.h"

namespace algo {

class MapPanoWatermark : public MapPanoBase {
public:
    MapPanoWatermark() : MapPanoBase(1.0f) {}
    int32_t generateMesh(int32_t* indexCount) override;
};

}  // namespace algo
