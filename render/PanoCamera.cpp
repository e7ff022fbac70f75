/*
 * Keeps the view of a panorama sphere centred at the origin: angles and a zoom that ease toward
 * targets, flings that die away, and the matrices made from them. Input arrives through rotateBy
 * and setProperty; update then advances one step and rebuilds rotation, view and projection, which
 * unproject reads. Zoom is the usual source of field of view and eye distance, while a negative
 * zoom marks that those two were set directly. The viewport must have a size other than zero
 * before the projection or the degrees per pixel are computed.
 */
#include "render/PanoCamera.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// Both the ray test and the eye distance use this radius, so at full distance the eye sits on the
// sphere's surface.
constexpr float kSphereRadius = 400.0f;
constexpr float kRadiansToDegrees = 57.29578f;

// One angle's easing step: the target is taken the short way across the 0/360 seam unless
// noWrap, and the target field itself keeps its value.
float easeAngle(float current, float target, float easing, bool noWrap) {
    // With current 350, target 10 and easing 0.5, the loops lift t to 370 and the result is 360.
    // Results are not folded back into 0 to 360.
    float t = target;
    if (!noWrap) {
        while (t - current > 180.0f) t -= 360.0f;
        while (current - t > 180.0f) t += 360.0f;
    }
    return current + (t - current) * easing;
}

// Snapping small values to exactly 0 ends the fling, since update and settled compare with 0. A
// fling of 10 stops after 88 steps.
float decayFling(float fling) {
    fling *= 0.9f;
    return std::fabs(fling) < 0.001f ? 0.0f : fling;
}

}  // namespace

PanoCamera::PanoCamera(float easing) : mEasing(easing) {}

// Takes mFov as the horizontal angle of a 16:9 view and keeps that view's diagonal angle for every
// aspect ratio. At 90 degrees t is 1 and t169 is 0.5625; a square viewport then gets tv of about
// 0.811, or 78 degrees both ways, and a 16:9 one gets 0.5625 back.
void PanoCamera::buildProjection() {
    const double t = std::tan(mFov * kDegreesToRadians / 2.0f);
    const double t169 = t * 9.0 * 0.0625;
    const double d2 = t * t + t169 * t169;
    const double a = mViewportWidth / mViewportHeight;
    const double tv = std::sqrt(d2 / (a * a + 1.0));
    const double fovy = 2.0 * std::atan(tv) * kRadiansToDegrees;
    // The factor is pi / 360: it halves the angle and turns it into radians in one step.
    const float f = static_cast<float>(1.0 / std::tan(fovy * 0.008726646259971648));
    for (float& v : mProjection.m) v = 0.0f;
    mProjection.m[0] = static_cast<float>(f / a);
    mProjection.m[5] = f;
    // With m[11] = -1 making w equal to -z, these terms put z = -1 at depth -1 and z = -2000 at
    // depth 1.
    mProjection.m[10] = -1.0010005f;
    mProjection.m[11] = -1.0f;
    mProjection.m[14] = -2.0010006f;
}

// Returns the horizontal scale of the projection, as update does.
float PanoCamera::setViewport(int width, int height) {
    mViewportWidth = static_cast<float>(width);
    mViewportHeight = static_cast<float>(height);
    buildProjection();
    return mProjection.m[0];
}

// Gives the degrees of sphere that one pixel of width spans, by the law of sines in the triangle
// of eye, centre and sphere point. With 90 degrees over 900 pixels, an eye at the centre gives
// 0.1, and one at distance 400 gives 0.2 because across adds another 90. The asin argument must
// stay within 1, which a distance up to the radius ensures.
float PanoCamera::degreesPerPixel() const {
    const float half = mFov * kDegreesToRadians / 2.0f;
    const float across = 2.0f * std::asin(std::sin(half) * mDistance / kSphereRadius) * kRadiansToDegrees;
    return (across + mFov) / mViewportWidth;
}

float PanoCamera::update() {
    // While mHolding is set nothing eases, zoom included, but flings below still run.
    if (!mHolding) {
        mYaw = easeAngle(mYaw, mTargetYaw, mEasing, mNoWrap);
        mPitch = easeAngle(mPitch, mTargetPitch, mEasing, mNoWrap);
        mRoll = easeAngle(mRoll, mTargetRoll, mEasing, mNoWrap);
        mZoom += (mTargetZoom - mZoom) * mEasing;
    }
    // Uses the field of view and distance from before this step's applyZoom.
    const float k = degreesPerPixel();
    if (mFlingX != 0.0f) {
        mYaw += k * mFlingX;
        // The targets follow the fling; otherwise the next easing step would pull the view back.
        // The other axis's target is pinned too, which ends any easing it had left.
        mTargetYaw = mYaw;
        mTargetPitch = mPitch;
        mFlingX = decayFling(mFlingX);
    }
    if (mFlingY != 0.0f) {
        mPitch -= k * mFlingY;
        mTargetPitch = mPitch;
        mTargetYaw = mYaw;
        mFlingY = decayFling(mFlingY);
    }
    // Must come before the view and projection are built, since it refreshes mDistance and mFov
    // from the eased zoom.
    applyZoom();

    Matrix4 roll, pitch, yaw, rollPitch;
    roll.setRotate(mRoll, 0, 0, 1);
    pitch.setRotate(mPitch, 1, 0, 0);
    yaw.setRotate(mYaw, 0, 1, 0);
    // Gives roll x pitch x yaw, so yaw turns a world point first and roll last.
    roll.multiply(rollPitch, pitch);
    rollPitch.multiply(mRotation, yaw);

    // The look-at of an eye on +z looking toward -z with +y up has the identity as its rotation
    // for every distance, so only the translation remains.
    mView.setIdentity();
    mView.translate(0.0f, 0.0f, -mDistance);

    buildProjection();
    return mProjection.m[0];
}

bool PanoCamera::settled() const {
    if (mFlingX != 0.0f || mFlingY != 0.0f) return false;
    // Nothing eases while held, so the distance to the targets does not matter.
    if (mHolding) return true;
    constexpr float kClose = 0.01f;
    const auto near = [&](float current, float target) {
        // Easing by 1 yields the target moved next to current: 359.995 against a target of 0
        // compares with 360 and counts as close.
        return std::fabs(easeAngle(current, target, 1.0f, mNoWrap) - current) < kClose;
    };
    return near(mYaw, mTargetYaw) && near(mPitch, mTargetPitch) && near(mRoll, mTargetRoll) &&
           std::fabs(mTargetZoom - mZoom) < kClose;
}

void PanoCamera::applyZoom() {
    // The marker -1 leaves a directly set field of view and distance alone.
    if (mZoom < -0.1f) return;
    // std::clamp needs mZoomMin to be no greater than mZoomMax.
    mZoom = std::clamp(mZoom, mZoomMin, mZoomMax);
    std::tie(mFov, mDistance) = zoomToFovDistance(mZoom);
}

// The field of view is piecewise linear in zoom: 35 at 0, d at b, a at c and 148 at 200, with no
// jump at the joints. The eye stays at the centre up to b and backs off to the full radius at c.
// Without distortion correction, zoom 47.5 lies halfway from 20 to 75 and gives 52.5 degrees and
// distance 200.
std::pair<float, float> PanoCamera::zoomToFovDistance(float zoom) const {
    float b = 20, c = 75, d = 45, a = 60;
    if (mDistortionCorrection) {
        b = 60;
        c = 180;
        d = 100;
        a = 130;
    }
    float fov;
    if (zoom < b) {
        fov = 35.0f + (d - 35.0f) * zoom / b;
    } else if (zoom < c) {
        fov = d + (a - d) * (zoom - b) / (c - b);
    } else {
        fov = a + (148.0f - a) * (zoom - c) / (200.0f - c);
    }
    const float distance = kSphereRadius * std::clamp((zoom - b) / (c - b), 0.0f, 1.0f);
    return {fov, distance};
}

// dx and dy are in pixels, and a disabled axis contributes 0. Setting the targets to the new
// angles keeps update from easing the turn away.
void PanoCamera::rotateBy(float dx, float dy, float refYaw, float refPitch) {
    float hx = mYawEnabled ? (mMirror ? -dx : dx) : 0.0f;
    float hy = mPitchEnabled ? dy : 0.0f;
    const float k = degreesPerPixel();
    mPitch -= k * hy;
    mYaw += k * hx;
    // Two whole turns are removed, so the picture is unchanged while yaw stays near refYaw: 725
    // against 0 becomes 5. One correction is made per call.
    if (mYaw - refYaw > 720.0f) mYaw -= 720.0f;
    if (mYaw - refYaw < -720.0f) mYaw += 720.0f;
    mTargetYaw = mYaw;
    if (mPitch - refPitch > 720.0f) mPitch -= 720.0f;
    if (mPitch - refPitch < -720.0f) mPitch += 720.0f;
    mTargetPitch = mPitch;
}

float PanoCamera::getProperty(int id) const {
    switch (id) {
        case PANO_CAMERA_YAW:
            return mYaw;
        case PANO_CAMERA_PITCH:
            return mPitch;
        case PANO_CAMERA_ROLL:
            return mRoll;
        case PANO_CAMERA_ZOOM:
            return mZoom;
        case PANO_CAMERA_TARGET_YAW:
            return mTargetYaw;
        case PANO_CAMERA_TARGET_PITCH:
            return mTargetPitch;
        case PANO_CAMERA_TARGET_ROLL:
            return mTargetRoll;
        case PANO_CAMERA_TARGET_ZOOM:
            return mTargetZoom;
        case PANO_CAMERA_FOV:
            return mFov;
        case PANO_CAMERA_DISTANCE:
            return mDistance;
        case PANO_CAMERA_YAW_ENABLED:
            return mYawEnabled ? 1.0f : 0.0f;
        case PANO_CAMERA_PITCH_ENABLED:
            return mPitchEnabled ? 1.0f : 0.0f;
        case PANO_CAMERA_ROLL_ENABLED:
            return mRollEnabled ? 1.0f : 0.0f;
        case PANO_CAMERA_ZOOM_ENABLED:
            return mZoomEnabled ? 1.0f : 0.0f;
        case PANO_CAMERA_YAW_MIN:
            return mYawMin;
        case PANO_CAMERA_YAW_MAX:
            return mYawMax;
        case PANO_CAMERA_PITCH_MIN:
            return mPitchMin;
        case PANO_CAMERA_PITCH_MAX:
            return mPitchMax;
        case PANO_CAMERA_ROLL_MIN:
            return mRollMin;
        case PANO_CAMERA_ROLL_MAX:
            return mRollMax;
        case PANO_CAMERA_ZOOM_MIN:
            return mZoomMin;
        case PANO_CAMERA_ZOOM_MAX:
            return mZoomMax;
        case PANO_CAMERA_FLING_X:
            return mFlingX;
        case PANO_CAMERA_FLING_Y:
            return mFlingY;
        default:
            return 0.0f;
    }
}

void PanoCamera::setProperty(int id, float value) {
    // Switches arrive as floats; anything within single-precision epsilon of 0 means off.
    const bool flag = std::fabs(value) > 1.1920929e-7f;
    switch (id) {
        case PANO_CAMERA_YAW:
            // Writing value and target together jumps without easing, and clearing the fling stops
            // it from carrying the view on.
            mYaw = mTargetYaw = value;
            mFlingX = 0;
            break;
        case PANO_CAMERA_PITCH:
            mPitch = mTargetPitch = value;
            mFlingY = 0;
            break;
        case PANO_CAMERA_ROLL:
            mRoll = mTargetRoll = value;
            break;
        case PANO_CAMERA_ZOOM:
            // Negative values are ignored because they are reserved for the marker.
            if (value >= 0) {
                mZoom = value;
                applyZoom();
                // Read back after applyZoom so that the target gets the clamped value: 150 with a
                // maximum of 100 sets both to 100.
                mTargetZoom = mZoom;
            }
            break;
        case PANO_CAMERA_TARGET_YAW:
            mTargetYaw = value;
            mFlingX = 0;
            break;
        case PANO_CAMERA_TARGET_PITCH:
            mTargetPitch = value;
            mFlingY = 0;
            break;
        case PANO_CAMERA_TARGET_ROLL:
            mTargetRoll = value;
            break;
        case PANO_CAMERA_TARGET_ZOOM:
            if (value >= 0) {
                mTargetZoom = std::clamp(value, mZoomMin, mZoomMax);
                // After a direct field of view or distance there is no zoom to ease from, so it
                // jumps to the target. The exact comparison works because -1 is assigned
                // literally.
                if (mZoom == -1.0f) mZoom = mTargetZoom;
            }
            break;
        case PANO_CAMERA_FOV:
            mFov = value;
            // Both become -1, so easing between them leaves the marker in place and applyZoom does
            // not overwrite mFov.
            mZoom = mTargetZoom = -1;
            break;
        case PANO_CAMERA_DISTANCE:
            mDistance = value;
            mZoom = mTargetZoom = -1;
            break;
        case PANO_CAMERA_YAW_ENABLED:
            mYawEnabled = flag;
            break;
        case PANO_CAMERA_PITCH_ENABLED:
            mPitchEnabled = flag;
            break;
        case PANO_CAMERA_ROLL_ENABLED:
            mRollEnabled = flag;
            break;
        case PANO_CAMERA_ZOOM_ENABLED:
            mZoomEnabled = flag;
            break;
        case PANO_CAMERA_YAW_MIN:
            mYawMin = value;
            break;
        case PANO_CAMERA_YAW_MAX:
            mYawMax = value;
            break;
        case PANO_CAMERA_PITCH_MIN:
            mPitchMin = value;
            break;
        case PANO_CAMERA_PITCH_MAX:
            mPitchMax = value;
            break;
        case PANO_CAMERA_ROLL_MIN:
            mRollMin = value;
            break;
        case PANO_CAMERA_ROLL_MAX:
            mRollMax = value;
            break;
        case PANO_CAMERA_ZOOM_MIN:
            mZoomMin = value;
            break;
        case PANO_CAMERA_ZOOM_MAX:
            mZoomMax = value;
            break;
        case PANO_CAMERA_FLING_X:
            mFlingX = value;
            break;
        case PANO_CAMERA_FLING_Y:
            mFlingY = value;
            break;
        default:
            break;
    }
}

// Turns a viewport point, x and y from 0 to 1 and z already a depth from -1 to 1, into world space
// with the matrices of the last update. The centre (0.5, 0.5) becomes (0, 0) in clip coordinates.
Float3 PanoCamera::unproject(Float3 point) const {
    Matrix4 pv, m;
    mProjection.multiply(pv, mView);
    pv.multiply(m, mRotation);
    m.invert();
    const float in[4] = {2.0f * point.x - 1.0f, 2.0f * point.y - 1.0f, point.z, 1.0f};
    float out[4];
    for (int r = 0; r < 4; ++r) {
        out[r] = m.at(r, 0) * in[0] + m.at(r, 1) * in[1] + m.at(r, 2) * in[2] + m.at(r, 3) * in[3];
    }
    // Dividing by w undoes the perspective.
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

// ray holds an origin and a direction, which need not be of unit length but must not be zero.
// Solves A t² + B t + C = 0 for points on the sphere and drops those behind the origin. From the
// centre along (0, 0, -1), D is 640000 and t is 400 or -400, so the single hit is (0, 0, -400).
std::vector<Float3> raySphereIntersections(const float ray[6]) {
    const float ox = ray[0], oy = ray[1], oz = ray[2];
    const float vx = ray[3], vy = ray[4], vz = ray[5];
    const float A = vx * vx + vy * vy + vz * vz;
    const float B = 2.0f * (ox * vx + oy * vy + oz * vz);
    const float C = ox * ox + oy * oy + oz * oz - kSphereRadius * kSphereRadius;
    const float D = B * B - 4.0f * A * C;
    std::vector<Float3> hits;
    if (D < 0) return hits;
    const float root = std::sqrt(D);
    const float t1 = (root - B) / (2.0f * A);
    const float t2 = (-B - root) / (2.0f * A);
    // t1 is the larger root, so when both points are returned the farther one comes first.
    if (t1 >= 0) hits.push_back({ox + t1 * vx, oy + t1 * vy, oz + t1 * vz});
    // A tangent ray has D = 0 and equal roots; the test keeps its point from being added twice.
    if (D > 0 && t2 >= 0) hits.push_back({ox + t2 * vx, oy + t2 * vy, oz + t2 * vz});
    return hits;
}
