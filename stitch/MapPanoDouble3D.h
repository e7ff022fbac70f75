#pragma once
// The mesh of a stereo camera (type 25): lens 0 covers longitudes up to 180, lens 1 from 180 on;
// the polynomial lens model projects, and a radius test against (S / V)^2 cuts the image circle.
#include "stitch/MapPanoBase.h"

namespace algo {

class MapPanoDouble3D : public MapPanoBase {
public:
    MapPanoDouble3D() : MapPanoBase(1.1881188f) {}
    int32_t generateMesh(int32_t* indexCount) override;
};

}  // namespace algo
