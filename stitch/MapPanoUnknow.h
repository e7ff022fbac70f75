#pragma once
// The mesh of any single lens (type -1): the polynomial lens model with radial blend weights.
#include "stitch/MapPanoBase.h"

namespace algo {

class MapPanoUnknow : public MapPanoBase {
public:
    MapPanoUnknow() : MapPanoBase(1.0f) {}
    int32_t generateMesh(int32_t* indexCount) override;
};

}  // namespace algo
