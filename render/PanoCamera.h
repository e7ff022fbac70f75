#pragma once
// The camera of one panorama viewport. It looks at the inside of the panorama sphere (radius
// 400 about the origin) and holds yaw, pitch, roll and zoom, each with a target the current
// value eases toward once per drawn frame, plus a horizontal and vertical fling. The field of
// view and the eye's distance from the centre follow from the zoom through one of two tables.
// Each update rebuilds the projection, view and rotation matrices the sphere pass uploads.
//
// A plain record owned by its viewport (a pano view, a thumbnail strip, the tracking client);
// other code writes some fields directly. UI thread only, no locks.
#include <cstdint>
#include <utility>
#include <vector>

#include "render/Matrix4.h"

// Numeric property ids through which editors, export statistics and tracking read and set a
// camera.
enum PanoCameraProperty : int {
    PANO_CAMERA_YAW = 0,
    PANO_CAMERA_PITCH = 1,
    PANO_CAMERA_ROLL = 2,
    PANO_CAMERA_ZOOM = 3,
    PANO_CAMERA_TARGET_YAW = 10,
    PANO_CAMERA_TARGET_PITCH = 11,
    PANO_CAMERA_TARGET_ROLL = 12,
    PANO_CAMERA_TARGET_ZOOM = 13,
    PANO_CAMERA_FOV = 20,
    PANO_CAMERA_DISTANCE = 21,
    PANO_CAMERA_YAW_ENABLED = 30,
    PANO_CAMERA_PITCH_ENABLED = 31,
    PANO_CAMERA_ROLL_ENABLED = 32,
    PANO_CAMERA_ZOOM_ENABLED = 33,
    PANO_CAMERA_YAW_MIN = 40,
    PANO_CAMERA_YAW_MAX = 41,
    PANO_CAMERA_PITCH_MIN = 42,
    PANO_CAMERA_PITCH_MAX = 43,
    PANO_CAMERA_ROLL_MIN = 44,
    PANO_CAMERA_ROLL_MAX = 45,
    PANO_CAMERA_ZOOM_MIN = 46,
    PANO_CAMERA_ZOOM_MAX = 47,
    PANO_CAMERA_FLING_X = 50,
    PANO_CAMERA_FLING_Y = 51,
};

// Angles in degrees, sizes in pixels.
struct PanoCamera {
    explicit PanoCamera(float easing);

    // Stores the size, rebuilds the projection and returns its x scale (element 0).
    float setViewport(int width, int height);
    // Once per drawn frame: easing (skipped while holding), fling, zoom, rotation, view and
    // projection. Returns the projection's x scale.
    float update();
    // True once an update would change nothing: no fling, and (unless held) the angles and the
    // zoom have come within a hundredth of their targets.
    bool settled() const;
    // A zoom below -0.1 means fov and distance were set directly and stay; otherwise the zoom is
    // clamped to its range and fov and distance follow from it.
    void applyZoom();
    // (fov, distance) of a zoom by the normal or the distortion-correction table.
    std::pair<float, float> zoomToFovDistance(float zoom) const;
    // A pointer drag of (dx, dy) pixels; yaw and pitch are folded back by 720 degrees once when
    // they run more than 720 degrees from the reference angles.
    void rotateBy(float dx, float dy, float refYaw, float refPitch);
    // 0 for an unknown id.
    float getProperty(int id) const;
    // An unknown id changes nothing.
    void setProperty(int id, float value);
    // A point in view coordinates (x, y in 0..1 from the bottom left, z the normalised depth, -1
    // at the near plane and 1 at the far plane) to a world point. Needs a non-empty viewport.
    Float3 unproject(Float3 point) const;

    // The degrees one viewport pixel turns at the current fov and distance.
    float degreesPerPixel() const;

    bool mYawEnabled = true;
    bool mPitchEnabled = true;
    bool mRollEnabled = true;
    bool mZoomEnabled = true;
    Matrix4 mProjection;
    Matrix4 mView;
    Matrix4 mRotation;
    float mViewportWidth = 500;
    float mViewportHeight = 500;
    bool mHolding = false;  // a pointer holds the view: no easing
    float mDistance = 0;    // eye distance from the centre, 0 to 400
    float mFov = 0;
    float mZoom = 100;         // 0 to 200; -1: fov and distance were set directly
    int32_t mRefreshRate = 0;  // Hz, stored by the owner; the camera never reads it
    float mEasing = 0;         // fraction of the remaining way covered per update
    float mTargetYaw = 180;
    float mTargetPitch = 0;
    float mTargetRoll = 0;
    float mTargetZoom = 100;
    float mYaw = 180;  // never wrapped into a fixed range
    float mPitch = 0;
    float mRoll = 0;
    float mYawMin = -1000;  // the six angle limits are stored and reported only
    float mYawMax = 1000;
    float mPitchMin = -90;
    float mPitchMax = 90;
    float mRollMin = -1000;
    float mRollMax = 1000;
    float mZoomMin = 0;
    float mZoomMax = 200;
    float mFlingX = 0;  // pixels per update
    float mFlingY = 0;
    bool mMirror = false;                // reverses horizontal drag and fling
    bool mDistortionCorrection = false;  // selects the second zoom table
    bool mNoWrap = false;                // easing goes straight, not the short way across 0/360

private:
    void buildProjection();
};

// The points where a ray (origin x, y, z, then direction x, y, z of any length) meets the sphere
// of radius 400 about the origin: none, the one touching point, or the hits ahead of the origin
// (from outside, the far hit first).
std::vector<Float3> raySphereIntersections(const float ray[6]);
