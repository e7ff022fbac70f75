#pragma once
// The default mesh builder (any type but 3, 20, 25 and -1), for cameras with up to four lenses:
// coverage by lens index (mount flag set) or by the yaw Y, radial blend weights from the
// polynomial lens model, and seam fades for lenses 0, 1 and 2. Type 0 also pulls the rows near
// the top to latitude 0 where the lens above them sees nothing.
#include "stitch/MapPanoBase.h"

namespace algo {

class MapPanoKelvo : public MapPanoBase {
public:
    MapPanoKelvo() : MapPanoBase(0.625f) {}
    int32_t generateMesh(int32_t* indexCount) override;
};

}  // namespace algo
