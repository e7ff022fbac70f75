// The pano camera: its property ids, zoom tables, projection, easing, fling and drag rules in
// one table, then unprojection and the ray-sphere intersection against the forward projection.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "render/PanoCamera.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Multiplying by pi / 360 halves the angle and converts it to radians in one step.
double tanHalf(double fovDegrees) {
    return std::tan(fovDegrees * kPi / 360.0);
}

// One row of the table: `act` prepares a fresh camera, then one number is read back and compared.
// A row with property -1 must supply `read`, since calling an empty std::function throws.
struct CameraCase {
    const char* name;
    std::function<void(PanoCamera&)> act;
    int property;  // read back with getProperty; -1: `value` is computed by `read`
    float expected;
    float tolerance;
    std::function<float(const PanoCamera&)> read = nullptr;
};

// Goes through the property, so the value is clamped, negatives are ignored and the target zoom
// follows. Writing mZoom directly skips all of that.
void setZoom(PanoCamera& c, float zoom) {
    c.setProperty(PANO_CAMERA_ZOOM, zoom);
}
// The flag has to be set before the zoom, because setting the zoom already computes fov and
// distance from the table in force; the rows read them back without an update.
void corrected(PanoCamera& c, float zoom) {
    c.mDistortionCorrection = true;
    setZoom(c, zoom);
}
// Easing and fling advance by a fixed step per call, not by elapsed time, so the count alone
// determines the result.
void updates(PanoCamera& c, int n) {
    for (int i = 0; i < n; ++i) c.update();
}

// The numbers in the row names are property ids: 3 is the zoom, 13 the target zoom, 20 the fov and
// 21 the distance. Rows write fields directly where they need a state that setProperty would
// clamp, ignore or copy to a target. A tolerance of 0 asks for the exact float.
const CameraCase kCases[] = {
    // Initial values.
    {"initial yaw", [](PanoCamera&) {}, PANO_CAMERA_YAW, 180, 0},
    {"initial zoom", [](PanoCamera&) {}, PANO_CAMERA_ZOOM, 100, 0},
    {"initial pitch max", [](PanoCamera&) {}, PANO_CAMERA_PITCH_MAX, 90, 0},
    {"initial zoom max", [](PanoCamera&) {}, PANO_CAMERA_ZOOM_MAX, 200, 0},
    {"unknown id reads 0", [](PanoCamera&) {}, 99, 0, 0},
    {"unknown id changes nothing", [](PanoCamera& c) { c.setProperty(99, 5); }, PANO_CAMERA_YAW, 180, 0},
    // Zoom tables and their sample values.
    {"zoom 0 fov", [](PanoCamera& c) { setZoom(c, 0); }, PANO_CAMERA_FOV, 35, 1e-4f},
    {"zoom 200 fov", [](PanoCamera& c) { setZoom(c, 200); }, PANO_CAMERA_FOV, 148, 1e-4f},
    {"zoom 50 fov", [](PanoCamera& c) { setZoom(c, 50); }, PANO_CAMERA_FOV, 53.18f, 0.01f},
    {"zoom 50 distance", [](PanoCamera& c) { setZoom(c, 50); }, PANO_CAMERA_DISTANCE, 218.2f, 0.05f},
    {"zoom 100 fov", [](PanoCamera& c) { setZoom(c, 100); }, PANO_CAMERA_FOV, 77.6f, 0.01f},
    {"zoom 100 distance", [](PanoCamera& c) { setZoom(c, 100); }, PANO_CAMERA_DISTANCE, 400, 1e-3f},
    {"corrected zoom 50 fov", [](PanoCamera& c) { corrected(c, 50); }, PANO_CAMERA_FOV, 89.17f, 0.01f},
    {"corrected zoom 50 distance", [](PanoCamera& c) { corrected(c, 50); }, PANO_CAMERA_DISTANCE, 0, 0},
    {"corrected zoom 100 fov", [](PanoCamera& c) { corrected(c, 100); }, PANO_CAMERA_FOV, 110, 1e-3f},
    {"corrected zoom 100 distance", [](PanoCamera& c) { corrected(c, 100); }, PANO_CAMERA_DISTANCE, 133.3f,
     0.05f},
    {"corrected zoom 200 fov", [](PanoCamera& c) { corrected(c, 200); }, PANO_CAMERA_FOV, 148, 1e-4f},
    {"zoom clamped to the maximum", [](PanoCamera& c) { setZoom(c, 250); }, PANO_CAMERA_ZOOM, 200, 0},
    {"target zoom follows property 3", [](PanoCamera& c) { setZoom(c, 250); }, PANO_CAMERA_TARGET_ZOOM, 200,
     0},
    // Fov and distance set directly stay until a zoom is set again.
    {"property 20 clears zoom", [](PanoCamera& c) { c.setProperty(PANO_CAMERA_FOV, 70); }, PANO_CAMERA_ZOOM,
     -1, 0},
    {"property 20 clears target zoom", [](PanoCamera& c) { c.setProperty(PANO_CAMERA_FOV, 70); },
     PANO_CAMERA_TARGET_ZOOM, -1, 0},
    {"fov kept through updates",
     [](PanoCamera& c) {
         // Setting the fov puts the zoom at -1, which means no zoom is in force, so later updates
         // must not recompute the fov from the table.
         c.setProperty(PANO_CAMERA_FOV, 70);
         updates(c, 3);
     },
     PANO_CAMERA_FOV, 70, 0},
    {"distance kept through updates",
     [](PanoCamera& c) {
         c.setProperty(PANO_CAMERA_DISTANCE, 123);
         updates(c, 3);
     },
     PANO_CAMERA_DISTANCE, 123, 0},
    {"property 13 after 21 sets the zoom too",
     [](PanoCamera& c) {
         // The distance also takes the zoom out of force. With no current zoom to ease from, the
         // target 50 becomes the zoom at once; in the next row, where zoom 100 is still in force,
         // only the target changes.
         c.setProperty(PANO_CAMERA_DISTANCE, 123);
         c.setProperty(PANO_CAMERA_TARGET_ZOOM, 50);
     },
     PANO_CAMERA_ZOOM, 50, 0},
    {"property 13 alone leaves the zoom", [](PanoCamera& c) { c.setProperty(PANO_CAMERA_TARGET_ZOOM, 50); },
     PANO_CAMERA_ZOOM, 100, 0},
    {"property 13 clamps", [](PanoCamera& c) { c.setProperty(PANO_CAMERA_TARGET_ZOOM, 300); },
     PANO_CAMERA_TARGET_ZOOM, 200, 0},
    {"zoom -0.05 clamped to zoom min",
     [](PanoCamera& c) {
         // Written directly because the property ignores negatives. A value this close to zero
         // still counts as a zoom and is raised to the minimum, whereas -0.5 in the next row
         // counts as no zoom.
         c.mZoom = -0.05f;
         c.applyZoom();
     },
     PANO_CAMERA_ZOOM, 0, 0},
    {"zoom -0.5 left alone",
     [](PanoCamera& c) {
         // 61 is a marker: had the zoom been applied, the table would have replaced it, for
         // instance with 35 at zoom 0.
         c.mFov = 61;
         c.mZoom = -0.5f;
         c.applyZoom();
     },
     PANO_CAMERA_FOV, 61, 0},
    {"negative property 3 ignored", [](PanoCamera& c) { setZoom(c, -5); }, PANO_CAMERA_ZOOM, 100, 0},
    {"negative property 13 ignored", [](PanoCamera& c) { c.setProperty(PANO_CAMERA_TARGET_ZOOM, -5); },
     PANO_CAMERA_TARGET_ZOOM, 100, 0},
    // Enabled flags.
    {"flag set by 0.5", [](PanoCamera& c) { c.setProperty(PANO_CAMERA_YAW_ENABLED, 0.5f); },
     PANO_CAMERA_YAW_ENABLED, 1, 0},
    {"flag cleared by 1e-8", [](PanoCamera& c) { c.setProperty(PANO_CAMERA_YAW_ENABLED, 1e-8f); },
     PANO_CAMERA_YAW_ENABLED, 0, 0},
    {"flag set by -1", [](PanoCamera& c) { c.setProperty(PANO_CAMERA_ZOOM_ENABLED, -1); },
     PANO_CAMERA_ZOOM_ENABLED, 1, 0},
    // Easing takes the short way across the seam unless no wrap is set.
    {"easing 350 from 10 goes through 0",
     [](PanoCamera& c) {
         // The plain difference is 340 degrees, the short way is -20. Half of that is -10, so one
         // update goes from 10 to 0.
         c.mEasing = 0.5f;
         c.mYaw = 10;
         c.setProperty(PANO_CAMERA_TARGET_YAW, 350);
         c.update();
     },
     PANO_CAMERA_YAW, 0, 1e-4f},
    {"easing converges on -10",
     [](PanoCamera& c) {
         // The yaw is not brought back into 0..360, so it settles on -10, the same direction as
         // 350. After 40 halvings the remaining part of the 20 degrees is far below the tolerance.
         c.mEasing = 0.5f;
         c.mYaw = 10;
         c.setProperty(PANO_CAMERA_TARGET_YAW, 350);
         updates(c, 40);
     },
     PANO_CAMERA_YAW, -10, 1e-3f},
    {"easing keeps the target",
     [](PanoCamera& c) {
         c.mEasing = 0.5f;
         c.mYaw = 10;
         c.setProperty(PANO_CAMERA_TARGET_YAW, 350);
         c.update();
     },
     PANO_CAMERA_TARGET_YAW, 350, 0},
    {"no wrap eases straight",
     [](PanoCamera& c) {
         // Without the wrap the step is half of 340, so 10 + 170 = 180. That is the midpoint, not
         // the initial yaw, which was overwritten with 10.
         c.mEasing = 0.5f;
         c.mNoWrap = true;
         c.mYaw = 10;
         c.setProperty(PANO_CAMERA_TARGET_YAW, 350);
         c.update();
     },
     PANO_CAMERA_YAW, 180, 1e-4f},
    {"holding skips easing",
     [](PanoCamera& c) {
         // Without the hold, one update would bring the yaw from 180 to 140.
         c.mEasing = 0.5f;
         c.mHolding = true;
         c.setProperty(PANO_CAMERA_TARGET_YAW, 100);
         c.update();
     },
     PANO_CAMERA_YAW, 180, 0},
    {"zoom eases without wrap",
     [](PanoCamera& c) {
         // A quarter of the way from 100 to 0 gives 75.
         c.mEasing = 0.25f;
         c.mTargetZoom = 0;
         c.update();
     },
     PANO_CAMERA_ZOOM, 75, 1e-4f},
    // Fling: decays by 0.9 per update, zeroed below 0.001, targets follow.
    {"fling decays",
     [](PanoCamera& c) {
         c.setViewport(500, 500);
         c.mFlingX = 10;
         c.update();
     },
     PANO_CAMERA_FLING_X, 9, 1e-5f},
    {"fling alive after 87 updates",
     [](PanoCamera& c) {
         // 10 x 0.9^87 is about 0.00104, just above the cutoff of 0.001. One more decay gives
         // about 0.00094, which the next row expects to read as exactly 0.
         c.mFlingX = 10;
         updates(c, 87);
     },
     -1, 1, 0, [](const PanoCamera& c) { return c.mFlingX > 0.001f ? 1.0f : 0.0f; }},
    {"fling zeroed at update 88",
     [](PanoCamera& c) {
         c.mFlingX = 10;
         updates(c, 88);
     },
     PANO_CAMERA_FLING_X, 0, 0},
    {"fling moves yaw by k per pixel",
     [](PanoCamera& c) {
         // With no easing the yaw can change only through the fling.
         c.mEasing = 0;
         c.update();  // fov and distance from zoom 100
         c.mFlingX = 10;
         c.update();
     },
     -1, 0, 1e-3f,
     [](const PanoCamera& c) {
         // The distance at zoom 100 equals the sphere radius of 400, so their ratio drops out and
         // the arcsine returns half the fov. That makes k = (77.6 + 77.6) / 500 = 0.3104 degrees
         // per pixel, and the yaw moves by 3.104. The move uses the fling before its decay, since
         // 9 pixels would give only 2.794.
         const float k = (2 * std::asin(std::sin(77.6 * kPi / 360.0)) * 180 / kPi + 77.6) / 500;
         return c.mYaw - (180 + 10 * k);
     }},
    {"fling carries the target yaw",
     [](PanoCamera& c) {
         // The target has to move by exactly the same amount, or easing would pull the yaw back
         // towards the old target.
         c.mFlingX = 10;
         c.update();
     },
     -1, 0, 0, [](const PanoCamera& c) { return c.mTargetYaw - c.mYaw; }},
    {"vertical fling carries the target pitch",
     [](PanoCamera& c) {
         c.update();  // fov 0 until the first zoom: no turn
         c.mFlingY = 10;
         c.update();
     },
     -1, 1, 0, [](const PanoCamera& c) { return c.mPitch < 0 && c.mTargetPitch == c.mPitch ? 1.0f : 0.0f; }},
    // Drag.
    {"mirror turns a rightward drag into a decreasing yaw",
     [](PanoCamera& c) {
         // The update fills in the fov from the zoom. While the fov is 0 a pixel is worth no
         // degrees and the drag would turn nothing.
         c.update();
         c.mMirror = true;
         // The arguments are the x and y movement in pixels, then the reference yaw and pitch used
         // for folding.
         c.rotateBy(20, 0, 180, 0);
     },
     -1, 1, 0, [](const PanoCamera& c) { return c.mYaw < 180 ? 1.0f : 0.0f; }},
    {"rightward drag increases yaw",
     [](PanoCamera& c) {
         c.update();
         c.rotateBy(20, 0, 180, 0);
     },
     -1, 1, 0, [](const PanoCamera& c) { return c.mYaw > 180 ? 1.0f : 0.0f; }},
    {"yaw disabled ignores horizontal drags",
     [](PanoCamera& c) {
         c.update();
         c.mYawEnabled = false;
         c.rotateBy(20, 0, 180, 0);
     },
     PANO_CAMERA_YAW, 180, 0},
    {"downward drag lowers pitch",
     [](PanoCamera& c) {
         // Pitch falls as y grows, and the target is set along with it so that no easing follows
         // the drag.
         c.update();
         c.rotateBy(0, 20, 180, 0);
     },
     -1, 1, 0, [](const PanoCamera& c) { return c.mPitch < 0 && c.mTargetPitch == c.mPitch ? 1.0f : 0.0f; }},
    {"yaw folded once by 720",
     [](PanoCamera& c) {
         // 1700 is 1520 away from the reference 180, so 720 is taken off. The result 980 is still
         // 800 away, which shows that the fold happens once per call and is not repeated until the
         // yaw is in range.
         c.mYaw = 1700;
         c.rotateBy(0, 0, 180, 0);
     },
     PANO_CAMERA_YAW, 980, 0},
    {"yaw 720 from the reference is kept",
     [](PanoCamera& c) {
         // 900 - 180 is exactly 720, and only a larger difference is folded.
         c.mYaw = 900;
         c.rotateBy(0, 0, 180, 0);
     },
     PANO_CAMERA_YAW, 900, 0},
    {"pitch folded against its reference",
     [](PanoCamera& c) {
         // -800 is 810 below the reference 10, so 720 is added. Reading the target shows that it
         // takes the folded value too.
         c.mPitch = -800;
         c.rotateBy(0, 0, 180, 10);
     },
     PANO_CAMERA_TARGET_PITCH, -80, 0},
    // Projection.
    {"16:9 shows fov horizontally",
     [](PanoCamera& c) {
         // Element 0 is 1 / tan(half the horizontal angle), so its product with tanHalf(fov) is 1
         // exactly when the fov spans the width.
         setZoom(c, 100);
         c.setViewport(1280, 720);
     },
     -1, 1, 1e-5f, [](const PanoCamera& c) { return float(c.mProjection[0] * tanHalf(c.mFov)); }},
    {"16:9 of another size too",
     [](PanoCamera& c) {
         setZoom(c, 30);
         c.setViewport(320, 180);
     },
     -1, 1, 1e-5f, [](const PanoCamera& c) { return float(c.mProjection[0] * tanHalf(c.mFov)); }},
    {"1:1 keeps the 16:9 diagonal",
     [](PanoCamera& c) {
         // With T = tanHalf(fov), a 16:9 view has half-sides T and 9T/16, hence a half-diagonal of
         // T x sqrt(337/256). A square with that diagonal has half-sides of T x sqrt(337/512),
         // about 0.811 T.
         setZoom(c, 100);
         c.setViewport(500, 500);
     },
     -1, float(std::sqrt(337.0 / 512.0)), 1e-5f,
     [](const PanoCamera& c) { return float(1.0 / (c.mProjection[0] * tanHalf(c.mFov))); }},
    {"1:1 vertical the same",
     [](PanoCamera& c) {
         // Element 5 is the vertical scale, which must equal the horizontal one in a square view.
         setZoom(c, 100);
         c.setViewport(500, 500);
     },
     -1, float(std::sqrt(337.0 / 512.0)), 1e-5f,
     [](const PanoCamera& c) { return float(1.0 / (c.mProjection[5] * tanHalf(c.mFov))); }},
    {"setViewport returns the x scale",
     [](PanoCamera& c) {
         setZoom(c, 100);
         c.mZoomMin = c.setViewport(800, 400);  // stash the return value in a read-back field
     },
     -1, 0, 0, [](const PanoCamera& c) { return c.mZoomMin - c.mProjection[0]; }},
    {"projection element 10", [](PanoCamera& c) { c.setViewport(800, 400); }, -1, -1.0010005f, 0,
     [](const PanoCamera& c) { return c.mProjection[10]; }},
    {"projection element 14", [](PanoCamera& c) { c.setViewport(800, 400); }, -1, -2.0010006f, 0,
     [](const PanoCamera& c) { return c.mProjection[14]; }},
    {"projection element 11", [](PanoCamera& c) { c.setViewport(800, 400); }, -1, -1, 0,
     [](const PanoCamera& c) { return c.mProjection[11]; }},
    {"projection element 15", [](PanoCamera& c) { c.setViewport(800, 400); }, -1, 0, 0,
     [](const PanoCamera& c) { return c.mProjection[15]; }},
    // View and rotation.
    {"view is a translation by -distance",
     [](PanoCamera& c) {
         // Element 14 is the z translation, the negated distance of about 218.18 that belongs to
         // zoom 50. The update is needed to write the distance into the view matrix.
         setZoom(c, 50);
         c.update();
     },
     -1, -218.18f, 0.05f, [](const PanoCamera& c) { return c.mView[14]; }},
    {"yaw 90 turns +x onto +z",
     [](PanoCamera& c) {
         c.setProperty(PANO_CAMERA_YAW, 90);
         c.update();
     },
     -1, -1, 1e-6f, [](const PanoCamera& c) { return c.mRotation.at(2, 0); }},
};

TEST(PanoCamera, PropertiesTablesAndRules) {
    for (const CameraCase& row : kCases) {
        SCOPED_TRACE(row.name);
        // A new camera for every row keeps zoom, targets and fling from leaking into the next one.
        PanoCamera camera(0.25f);
        row.act(camera);
        const float got = row.property >= 0 ? camera.getProperty(row.property) : row.read(camera);
        EXPECT_NEAR(got, row.expected, row.tolerance);
    }
}

// x, y, z of the column vector M x (p, 1) divided by its w.
Float3 project(const Matrix4& m, Float3 p) {
    // The division needs a non-zero w, so the point must not lie in the plane through the eye at
    // right angles to the view direction.
    float out[4];
    for (int r = 0; r < 4; ++r) out[r] = m.at(r, 0) * p.x + m.at(r, 1) * p.y + m.at(r, 2) * p.z + m.at(r, 3);
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

// Read from right to left: the scene is rotated, moved away by the distance, then projected. The
// matrices are taken as they stand, so the camera must have been updated first.
Matrix4 viewProjection(const PanoCamera& c) {
    Matrix4 pv, m;
    c.mProjection.multiply(pv, c.mView);
    pv.multiply(m, c.mRotation);
    return m;
}

struct CameraPose {
    float yaw, pitch, roll, zoom;
    int width, height;
};
// The poses cover both ends of the zoom range, square, wide and tall views, a pitch near the pole
// and a yaw outside 0..360.
const CameraPose kPoses[] = {
    {180, 0, 0, 100, 500, 500}, {30, 20, 0, 0, 1280, 720},    {300, -45, 10, 50, 720, 1280},
    {0, 80, 0, 200, 640, 480},  {-200, -10, 5, 20, 320, 180}, {90, 0, 0, 75, 1000, 1000},
};

TEST(PanoCamera, UnprojectedPointsProjectBackOntoThemselves) {
    for (const CameraPose& pose : kPoses) {
        PanoCamera camera(0.2f);
        camera.setViewport(pose.width, pose.height);
        camera.setProperty(PANO_CAMERA_YAW, pose.yaw);
        camera.setProperty(PANO_CAMERA_PITCH, pose.pitch);
        camera.setProperty(PANO_CAMERA_ROLL, pose.roll);
        camera.setProperty(PANO_CAMERA_ZOOM, pose.zoom);
        // Brings the matrices in line with the properties just set. Nothing below changes the
        // camera, so one forward matrix serves all sample points.
        camera.update();
        const Matrix4 forward = viewProjection(camera);
        // The samples include the view's edges, and x and y mostly differ so that swapped axes
        // would show.
        for (float sx : {0.0f, 0.1f, 0.5f, 0.77f, 1.0f}) {
            for (float sy : {0.0f, 0.3f, 0.5f, 1.0f}) {
                SCOPED_TRACE(testing::Message() << "yaw " << pose.yaw << " pitch " << pose.pitch << " zoom "
                                                << pose.zoom << " point " << sx << "," << sy);
                // Two depths on the pixel's line of sight, as the tracking mode does.
                const Float3 nearPoint = camera.unproject({sx, sy, 0.0f});
                // Any second depth on the same line of sight will do; the two points only have to
                // differ to give a direction.
                const Float3 farPoint = camera.unproject({sx, sy, 1.0f});
                const Float3 back = project(forward, nearPoint);
                // Input x and y run over 0..1 and come back as -1..1, so 0.77 returns as 0.54,
                // with y not flipped. Depth is not rescaled: an input z of 0 projects back to 0.
                EXPECT_NEAR(back.x, 2 * sx - 1, 1e-3);
                EXPECT_NEAR(back.y, 2 * sy - 1, 1e-3);
                EXPECT_NEAR(back.z, 0.0, 1e-3);

                Float3 dir{farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
                dir.normalize();
                // The ray holds the origin in its first three numbers and the direction in the
                // last three, both in the sphere's own space because unproject also undoes the
                // rotation.
                const float ray[6] = {nearPoint.x, nearPoint.y, nearPoint.z, dir.x, dir.y, dir.z};
                const std::vector<Float3> hits = raySphereIntersections(ray);
                // Has to be an ASSERT, since front() on an empty vector is undefined behaviour. A
                // failure ends the whole test, including the remaining poses.
                ASSERT_FALSE(hits.empty());
                const Float3 h = hits.front();
                // The sphere is centred on the origin with radius 400, so every hit must have that
                // length.
                EXPECT_NEAR(std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z), 400.0, 0.05);
                const Float3 onScreen = project(forward, h);
                EXPECT_NEAR(onScreen.x, 2 * sx - 1, 2e-3);
                EXPECT_NEAR(onScreen.y, 2 * sy - 1, 2e-3);
            }
        }
    }
}

TEST(PanoCamera, RaySphereIntersections) {
    struct RayCase {
        const char* name;
        float ray[6];
        std::vector<Float3> hits;
    };
    // The direction need not have unit length: (0, 0, -2) from the centre still hits at 400.
    // Starting 300 off centre, the hit lies sqrt(400 x 400 - 300 x 300) = sqrt(70000), about
    // 264.6, along x. Offsets of 400 and 401 sit on either side of the boundary between touching
    // and missing.
    const RayCase cases[] = {
        {"from the centre: the forward hit only", {0, 0, 0, 0, 0, -2}, {{0, 0, -400}}},
        {"from inside, off centre", {0, 300, 0, 1, 0, 0}, {{float(std::sqrt(70000.0)), 300, 0}}},
        {"from outside toward the sphere: far hit first",
         {0, 0, 1000, 0, 0, -1},
         {{0, 0, -400}, {0, 0, 400}}},
        {"from outside away from it: none", {0, 0, 1000, 0, 0, 1}, {}},
        {"tangent: one point", {400, 0, 1000, 0, 0, -1}, {{400, 0, 0}}},
        {"miss: none", {401, 0, 1000, 0, 0, -1}, {}},
    };
    for (const RayCase& row : cases) {
        SCOPED_TRACE(row.name);
        const std::vector<Float3> got = raySphereIntersections(row.ray);
        // The counts must match before the loop indexes both lists. Hits are compared position by
        // position, so their order is checked as well.
        ASSERT_EQ(got.size(), row.hits.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, row.hits[i].x, 0.01);
            EXPECT_NEAR(got[i].y, row.hits[i].y, 0.01);
            EXPECT_NEAR(got[i].z, row.hits[i].z, 0.01);
        }
    }
}

}  // namespace
