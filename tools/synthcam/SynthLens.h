#pragma once
// One fisheye lens of the synthetic camera under the two-lens mesh model (radius law by the
// variant H, lens centre D/E, shears M/N, yaw/pitch/roll Y/P/R, square image of aspect 1, mount
// flag off): the inverse of the mapping the mesh performs, from a lens-image position back to
// the panorama direction seen there.
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "SynthScene.h"
#include "stitch/LensParams.h"
#include "stitch/MapPanoDouble.h"
#include "stitch/MeshGeometry.h"

namespace synthcam {

class SynthLens {
public:
    // text: a lens-parameter text in plain or stored form (with or without the "PE" header).
    bool init(const std::string& text, int lensIndex, int lensProtected);

    // The panorama direction at lens-image position (u, v) (0..1, v from the top); false where
    // the lens sees nothing (beyond the rising part of its radius law).
    bool direction(double u, double v, Vec3& out) const;

    // The lens image (BGR, size x size), each pixel the mean of ss x ss samples; black where
    // nothing is seen.
    cv::Mat render(SceneKind kind, int size, int ss) const;

    const LensParams& params() const { return mParams; }
    double maxAngle() const { return mMaxAngle; }

private:
    LensParams mParams;
    int mVariant = 0;
    algo::RadiusLawParams mLaw;
    double mCentreX = 0, mCentreY = 0, mM = 0, mN = 0;
    algo::Mat3d mRot;
    double mMaxAngle = 0;         // degrees: where g(e) stops rising
    std::vector<double> mGTable;  // g at e = i * mStep, increasing
    double mStep = 0;
};

}  // namespace synthcam
