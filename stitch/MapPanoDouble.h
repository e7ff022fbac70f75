#pragma once
// The mesh builder of the dual-fisheye camera (type 20), one per lens. The angle e between a
// ray and the lens axis (degrees) maps to an image radius g(e) through a fixed radius law chosen
// by the variant number round(H); a lens is cut at an outer angle m, and its blend weight fades
// from 1 at an inner angle o to 0 at o + 2/3 (m - o). A g of 1 reaches the image edge at the
// default image aspect of 1.
#include "stitch/MapPanoBase.h"

namespace algo {

// The numbers a radius law reads.
struct RadiusLawParams {
    float V = 0, A = 0, B = 0, C = 0, I = 0, J = 0, K = 0, X = 2.5f;
    int32_t lensProtected = 0;
};

class MapPanoDouble : public MapPanoBase {
public:
    MapPanoDouble() : MapPanoBase(1.0f) {}
    int32_t generateMesh(int32_t* indexCount) override;

    // The variant number of H: rounded to the nearest integer, halves away from zero. A value
    // that no integer holds (not finite, or beyond +-1e6) gives -1, a variant without a law.
    static int variantOf(float h);
    // Image radius g(e) of variant k at ray angle e (degrees); 0 for a variant without a law.
    static double radiusLaw(int variant, double e, const RadiusLawParams& p);
    // Outer angle S and lens-0 band T of a variant of the built-in table; false when the
    // variant is not in the table.
    static bool variantTable(int variant, float& s, float& t);

protected:
    void mapVertex(int n, float m, float o, int variant, const RadiusLawParams& law);
};

}  // namespace algo
