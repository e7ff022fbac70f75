#pragma once
// One fisheye lens of the synthetic camera. The lens looks at longitude 180 + Y, turned by
// pitch P about its horizontal axis and roll R about its axis; the ray at angle e (degrees) from
// the axis lands at image radius g(e) half image heights from the lens centre, g one of the
// fixed radius laws chosen by the variant H (or the polynomial law of variant 99), then sheared
// by M and N and offset by D and E; a square image, no mount rotation. The camera traces each
// image position back to the panorama direction seen there. This model is the camera's own: a
// mesh that places the lenses correctly must agree with it, and one that does not will not.
#include <vector>

#include <opencv2/core.hpp>

#include "LensRecord.h"
#include "SynthScene.h"

namespace synthcam {

class SynthLens {
public:
    // lensProtected: 1 = a lens protector is fitted (variant 2 only).
    bool init(const LensRecord& record, int lensIndex, int lensProtected);

    // The panorama direction at lens-image position (u, v) (0..1, v from the top); false where
    // the lens sees nothing (beyond the rising part of its radius law).
    bool direction(double u, double v, Vec3& out) const;

    // The lens image (BGR, size x size), each pixel the mean of ss x ss samples; black where
    // nothing is seen. A near ball is seen from the lens's position.
    cv::Mat render(SceneKind kind, int size, int ss, const NearObject* near = nullptr) const;

    // The lens axis in the panorama frame (the direction at the lens centre).
    Vec3 axis() const;
    // Where the lens sits (metres from the rig centre); the rig centre until set.
    void setPosition(const Vec3& position) { mPosition = position; }
    const Vec3& position() const { return mPosition; }

    double maxAngle() const { return mMaxAngle; }

    // The image radius g at ray angle e (degrees), in half image heights, of a variant's law;
    // 0 for a variant without one.
    static double imageRadius(int variant, double e, const LensRecord& record, int lensProtected);

private:
    double mYaw = 0;
    double mCentreX = 0, mCentreY = 0, mM = 0, mN = 0;
    double mRot[3][3] = {};       // lens frame to panorama frame
    double mMaxAngle = 0;         // degrees: where g(e) stops rising
    std::vector<double> mGTable;  // g at e = i * mStep, increasing
    double mStep = 0;
    Vec3 mPosition = {0, 0, 0};
};

}  // namespace synthcam
