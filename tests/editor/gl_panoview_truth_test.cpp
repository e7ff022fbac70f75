// Known truth through the pano view: the synthetic camera's equirectangular scenes drawn by
// `renderFrame` in the sphere pass and the flat pass, against a CPU reprojection built from the
// camera's formulas (perspective keeping the 16:9 diagonal, roll-pitch-yaw rotation, eye on +z)
// and the sphere mesh's texture coordinates. The reference follows the ray of each pixel to the
// mesh facet it meets and interpolates the facet's texture coordinates there, as the GPU does;
// the same reference on the ideal sphere shows what the 40 x 80 facets cost.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <array>
#include <cmath>
#include <filesystem>
#include <optional>

#include "SynthScene.h"
#include "editor/PanoView.h"
#include "render/UIPrograme.h"
#include "tests/editor/PanoViewTestSupport.h"
#include "tests/render/RenderTestUtil.h"
#include "tests/support/ImageMetrics.h"

using panoview_test::fillSource;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr int kSourceWidth = 1024, kSourceHeight = 512;

using Vec3d = cv::Vec3d;

// The CPU model of one sphere-pass draw.
struct Reference {
    cv::Matx44d inverse;  // of projection x view x model x rotation

    Reference(double yaw, double pitch, double roll, double fov, double distance, int width, int height) {
        // Projection: the horizontal fov of a 16:9 frame, its diagonal kept at this aspect.
        const double t = std::tan(fov * kDeg / 2), a = double(width) / height;
        const double d2 = t * t + std::pow(t * 9.0 / 16.0, 2);
        const double tv = std::sqrt(d2 / (a * a + 1));
        const double f = 1 / tv, n = 1, far = 2000;
        cv::Matx44d p = cv::Matx44d::zeros();
        p(0, 0) = f / a;
        p(1, 1) = f;
        p(2, 2) = -(far + n) / (far - n);
        p(2, 3) = -2 * far * n / (far - n);
        p(3, 2) = -1;
        cv::Matx44d view = cv::Matx44d::eye();
        view(2, 3) = -distance;
        // A source frame buffer is drawn with y flipped, so its top row shows upright.
        cv::Matx44d model = cv::Matx44d::eye();
        model(1, 1) = -1;
        const cv::Matx44d r = rotation(roll, 0, 0, 1) * rotation(pitch, 1, 0, 0) * rotation(yaw, 0, 1, 0);
        inverse = (p * view * model * r).inv();
    }

    static cv::Matx44d rotation(double degrees, int x, int y, int z) {
        const double c = std::cos(degrees * kDeg), s = std::sin(degrees * kDeg);
        cv::Matx44d m = cv::Matx44d::eye();
        if (x) m = {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1};
        if (y) m = {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1};
        if (z) m = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        return m;
    }

    Vec3d unproject(double nx, double ny, double nz) const {
        const cv::Vec4d w = inverse * cv::Vec4d(nx, ny, nz, 1);
        return {w[0] / w[3], w[1] / w[3], w[2] / w[3]};
    }
};

// Vertex of ring r (0 north pole .. 40 south pole), column s of the sphere mesh.
Vec3d meshPosition(int r, int s) {
    const double t = r * 4.5 * kDeg, f = s * 4.5 * kDeg;
    return {400 * std::sin(t) * std::sin(f), 400 * std::cos(t), -400 * std::sin(t) * std::cos(f)};
}
cv::Vec2d meshTexcoord(int r, int s) {
    return {s / 80.0, 1 - r / 40.0};
}

struct Triangle {
    std::array<std::pair<int, int>, 3> v;  // (ring, column)
};

// The triangles of one cell of the grid, as the mesh lists them.
std::vector<Triangle> cellTriangles(int r, int s) {
    if (r == 0) return {{{{{0, s}, {1, s}, {1, s + 1}}}}};
    if (r == 39) return {{{{{39, s}, {40, s}, {39, s + 1}}}}};
    return {{{{{r, s}, {r + 1, s}, {r + 1, s + 1}}}}, {{{{r, s}, {r + 1, s + 1}, {r, s + 1}}}}};
}

// Ray origin o, direction d: the texture coordinate where the ray meets the mesh (the farthest
// facet hit, so an eye on the sphere's surface sees the far side), or none.
std::optional<cv::Vec2d> meshTexcoordAlong(const Vec3d& o, const Vec3d& d) {
    // The ideal sphere hit tells which cells to try.
    const double A = d.dot(d), B = 2 * o.dot(d), C = o.dot(o) - 160000;
    const double D = B * B - 4 * A * C;
    if (D < 0) return std::nullopt;
    const double th = (std::sqrt(D) - B) / (2 * A);
    const Vec3d h = o + th * d;
    const double polar = std::acos(std::clamp(h[1] / 400, -1.0, 1.0)) / kDeg;
    double lon = std::atan2(h[0], -h[2]) / kDeg;
    if (lon < 0) lon += 360;
    const int rc = std::clamp(int(polar / 4.5), 0, 39), sc = int(lon / 4.5) % 80;
    double bestT = -1;
    cv::Vec2d best;
    for (int dr = -1; dr <= 1; ++dr) {
        for (int ds = -1; ds <= 1; ++ds) {
            const int r = rc + dr;
            if (r < 0 || r > 39) continue;
            const int s = (sc + ds + 80) % 80;
            for (const Triangle& tri : cellTriangles(r, s)) {
                const Vec3d p0 = meshPosition(tri.v[0].first, tri.v[0].second);
                const Vec3d e1 = meshPosition(tri.v[1].first, tri.v[1].second) - p0;
                const Vec3d e2 = meshPosition(tri.v[2].first, tri.v[2].second) - p0;
                const Vec3d pv = d.cross(e2);
                const double det = e1.dot(pv);
                if (std::fabs(det) < 1e-12) continue;
                const Vec3d tv = o - p0;
                const double u = tv.dot(pv) / det;
                const Vec3d qv = tv.cross(e1);
                const double v = d.dot(qv) / det;
                const double t = e2.dot(qv) / det;
                const double eps = 1e-9;
                if (u < -eps || v < -eps || u + v > 1 + eps || t <= 0 || t < bestT) continue;
                bestT = t;
                const cv::Vec2d t0 = meshTexcoord(tri.v[0].first, tri.v[0].second);
                const cv::Vec2d t1 = meshTexcoord(tri.v[1].first, tri.v[1].second);
                const cv::Vec2d t2 = meshTexcoord(tri.v[2].first, tri.v[2].second);
                best = t0 * (1 - u - v) + t1 * u + t2 * v;
            }
        }
    }
    if (bestT < 0) return std::nullopt;
    return best;
}

// The same on the ideal sphere: the texture coordinate of the direction it meets.
std::optional<cv::Vec2d> sphereTexcoordAlong(const Vec3d& o, const Vec3d& d) {
    const double A = d.dot(d), B = 2 * o.dot(d), C = o.dot(o) - 160000;
    const double D = B * B - 4 * A * C;
    if (D < 0) return std::nullopt;
    const Vec3d h = o + (std::sqrt(D) - B) / (2 * A) * d;
    const double polar = std::acos(std::clamp(h[1] / 400, -1.0, 1.0)) / kDeg;
    double lon = std::atan2(h[0], -h[2]) / kDeg;
    if (lon < 0) lon += 360;
    return cv::Vec2d(lon / 360, 1 - polar / 180);
}

// Bilinear sample of the texture (rows in GL order) at (u, v): repeat in u, clamp in v.
cv::Vec3d sampleBilinear(const cv::Mat& rgb, cv::Vec2d uv) {
    const double x = uv[0] * rgb.cols - 0.5, y = std::clamp(uv[1] * rgb.rows - 0.5, 0.0, rgb.rows - 1.0);
    const int x0 = int(std::floor(x)), y0 = std::min(int(std::floor(y)), rgb.rows - 1);
    const double fx = x - x0, fy = y - y0;
    auto at = [&](int xi, int yi) {
        xi = ((xi % rgb.cols) + rgb.cols) % rgb.cols;
        yi = std::clamp(yi, 0, rgb.rows - 1);
        const cv::Vec3b p = rgb.at<cv::Vec3b>(yi, xi);
        return cv::Vec3d(p[0], p[1], p[2]);
    };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

enum class Surface { Mesh, Sphere };

// The reference picture of a texture picture (row i = texture row i), rows in GL order (row 0 at
// the bottom of the view), channels as the texture picture's.
cv::Mat reproject(const cv::Mat& source, const Reference& ref, int width, int height, Surface surface) {
    cv::Mat out(height, width, CV_8UC3, cv::Scalar(0, 0, 0));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double nx = (x + 0.5) / width * 2 - 1, ny = (y + 0.5) / height * 2 - 1;
            const Vec3d a = ref.unproject(nx, ny, -1), b = ref.unproject(nx, ny, 1);
            const auto uv =
                surface == Surface::Mesh ? meshTexcoordAlong(a, b - a) : sphereTexcoordAlong(a, b - a);
            if (!uv) continue;
            const cv::Vec3d c = sampleBilinear(source, *uv);
            out.at<cv::Vec3b>(y, x) =
                cv::Vec3b(cv::saturate_cast<uchar>(c[0]), cv::saturate_cast<uchar>(c[1]),
                          cv::saturate_cast<uchar>(c[2]));
        }
    }
    return out;
}

// The largest distance, in source pixels, between where the mesh and the ideal sphere sample the
// source for the same view pixel: what the 40 x 80 facets move the picture by.
double largestFacetShift(const Reference& ref, int width, int height) {
    double worst = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double nx = (x + 0.5) / width * 2 - 1, ny = (y + 0.5) / height * 2 - 1;
            const Vec3d a = ref.unproject(nx, ny, -1), b = ref.unproject(nx, ny, 1);
            const auto m = meshTexcoordAlong(a, b - a), s = sphereTexcoordAlong(a, b - a);
            if (!m || !s) continue;
            double du = (*m)[0] - (*s)[0];
            du -= std::round(du);
            const double dv = (*m)[1] - (*s)[1];
            worst = std::max(worst, std::hypot(du * kSourceWidth, dv * kSourceHeight));
        }
    }
    return worst;
}

// Read-back RGBA (rows bottom first) as BGR rows in GL order.
cv::Mat toBgr(const std::vector<uint8_t>& rgba, int width, int height) {
    cv::Mat out(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgba[size_t(y * width + x) * 4];
            out.at<cv::Vec3b>(y, x) = cv::Vec3b(p[2], p[1], p[0]);
        }
    }
    return out;
}

// RGBA pixels of a BGR scene picture, top row first (which becomes texture row 0).
std::vector<uint8_t> toRgba(const cv::Mat& bgr) {
    std::vector<uint8_t> rgba(size_t(bgr.cols) * bgr.rows * 4);
    for (int y = 0; y < bgr.rows; ++y) {
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            uint8_t* q = &rgba[size_t(y * bgr.cols + x) * 4];
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            q[3] = 255;
        }
    }
    return rgba;
}

struct Pose {
    float yaw, pitch, roll, zoom;
    int width, height;
};
// Eye at the centre for zoom up to 20, off it beyond (218 at zoom 50, on the surface from 75).
const Pose kPoses[] = {
    {180, 0, 0, 100, 256, 144},  {180, 0, 0, 0, 256, 144},  {30, 25, 0, 10, 200, 200},
    {300, -40, 8, 50, 256, 144}, {90, 60, 0, 20, 144, 256}, {240, -15, -5, 75, 256, 144},
    {0, 0, 0, 150, 256, 144},
};

class PanoViewTruth : public orvex::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) return;
        gKeyFrameManager.clear();
        ctx = std::make_unique<Editor::UIPrograme>();
    }
    void TearDown() override {
        ctx.reset();
        GlTest::TearDown();
    }
    // The GPU picture of a scene through the pano view at a pose; the scene picture in sourceBgr.
    cv::Mat render(synthcam::SceneKind kind, const Pose& pose, cv::Mat& sourceBgr, bool flat = false) {
        sourceBgr = synthcam::renderEquirect(kind, kSourceWidth, kSourceHeight, 2);
        FboBuffer source{GL_RGBA};
        fillSource(source, kSourceWidth, kSourceHeight, toRgba(sourceBgr));
        Editor::PanoView view(nullptr, 0);
        view.mFlat = flat;
        PanoCamera& camera = view.mCamera;
        camera.setViewport(pose.width, pose.height);
        camera.setProperty(PANO_CAMERA_YAW, pose.yaw);
        camera.setProperty(PANO_CAMERA_PITCH, pose.pitch);
        camera.setProperty(PANO_CAMERA_ROLL, pose.roll);
        camera.setProperty(PANO_CAMERA_ZOOM, pose.zoom);
        FboBuffer target{GL_RGBA};
        orvex::test::beginPass(target, pose.width, pose.height);
        view.renderFrame(false, 0, &camera, &source, *ctx);
        const auto pixels = orvex::test::readPixels(0, 0, pose.width, pose.height);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return toBgr(pixels, pose.width, pose.height);
    }
    std::unique_ptr<Editor::UIPrograme> ctx;
};

void keep(const std::string& name, const cv::Mat& glRows) {
    const char* dir = std::getenv("ORVEX_BINARY_DIR");
    if (!dir) return;
    const std::filesystem::path out = std::filesystem::path(dir) / "screenshots";
    std::filesystem::create_directories(out);
    cv::Mat flipped;
    cv::flip(glRows, flipped, 0);
    cv::imwrite((out / name).string(), flipped);
}

TEST_F(PanoViewTruth, SmoothSceneOnTheSphereMatchesTheReprojection) {
    for (const Pose& pose : kPoses) {
        SCOPED_TRACE(testing::Message() << "yaw " << pose.yaw << " pitch " << pose.pitch << " roll "
                                        << pose.roll << " zoom " << pose.zoom);
        cv::Mat scene;
        const cv::Mat gpu = render(synthcam::SceneKind::Smooth, pose, scene);
        PanoCamera camera(0.2f);
        camera.setProperty(PANO_CAMERA_ZOOM, pose.zoom);
        const Reference ref(pose.yaw, pose.pitch, pose.roll, camera.mFov, camera.mDistance, pose.width,
                            pose.height);
        // Texture row i is scene row i (top first), so the scene picture is the texture.
        const cv::Mat refMesh = reproject(scene, ref, pose.width, pose.height, Surface::Mesh);
        const cv::Mat refSphere = reproject(scene, ref, pose.width, pose.height, Surface::Sphere);
        const cv::Mat all(gpu.size(), CV_8U, cv::Scalar(255));
        const double psnr = orvex::test::maskedPsnr(gpu, refMesh, all);
        const double facets = orvex::test::maskedPsnr(gpu, refSphere, all);
        std::printf(
            "pose yaw %.0f pitch %.0f zoom %.0f: %.1f dB against the mesh, %.1f dB against the ideal "
            "sphere, facets shift the source by up to %.2f source pixels\n",
            pose.yaw, pose.pitch, pose.zoom, psnr, facets, largestFacetShift(ref, pose.width, pose.height));
        EXPECT_GE(psnr, 35.0);
        keep("panoview_smooth_" + std::to_string(int(pose.zoom)) + "_" + std::to_string(int(pose.yaw)) +
                 ".png",
             gpu);
    }
}

// Centroid of the pixels near a colour, and their count.
struct Blob {
    double x = 0, y = 0;
    int count = 0;
    bool touchesEdge = false;
};
Blob findBlob(const cv::Mat& bgr, const synthcam::Rgb& colour) {
    Blob b;
    for (int y = 0; y < bgr.rows; ++y) {
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            if (std::abs(p[2] - colour[0]) > 40 || std::abs(p[1] - colour[1]) > 40 ||
                std::abs(p[0] - colour[2]) > 40)
                continue;
            b.x += x;
            b.y += y;
            ++b.count;
            if (x == 0 || y == 0 || x == bgr.cols - 1 || y == bgr.rows - 1) b.touchesEdge = true;
        }
    }
    if (b.count) {
        b.x /= b.count;
        b.y /= b.count;
    }
    return b;
}

TEST_F(PanoViewTruth, GridMarkersLandWhereTheReprojectionPutsThem) {
    int compared = 0;
    for (const Pose& pose : kPoses) {
        SCOPED_TRACE(testing::Message()
                     << "yaw " << pose.yaw << " pitch " << pose.pitch << " zoom " << pose.zoom);
        cv::Mat scene;
        const cv::Mat gpu = render(synthcam::SceneKind::Grid, pose, scene);
        PanoCamera camera(0.2f);
        camera.setProperty(PANO_CAMERA_ZOOM, pose.zoom);
        const Reference ref(pose.yaw, pose.pitch, pose.roll, camera.mFov, camera.mDistance, pose.width,
                            pose.height);
        const cv::Mat refMesh = reproject(scene, ref, pose.width, pose.height, Surface::Mesh);
        keep("panoview_grid_" + std::to_string(int(pose.zoom)) + "_" + std::to_string(int(pose.yaw)) + ".png",
             gpu);
        for (const synthcam::Marker& m : synthcam::gridMarkers()) {
            const Blob want = findBlob(refMesh, m.colour);
            const Blob got = findBlob(gpu, m.colour);
            if (want.count < 12 || want.touchesEdge) continue;
            SCOPED_TRACE(testing::Message() << "marker at " << m.longitude << ", " << m.latitude);
            ++compared;
            EXPECT_FALSE(got.touchesEdge);
            EXPECT_NEAR(got.count, want.count, 0.1 * want.count + 4);
            EXPECT_NEAR(got.x, want.x, 1.0);
            EXPECT_NEAR(got.y, want.y, 1.0);
        }
    }
    // Enough markers were in view to mean something.
    EXPECT_GE(compared, 8);
}

TEST_F(PanoViewTruth, FlatPassWithIdentityRotationsReturnsTheSource) {
    const Pose pose{123, 45, 6, 70, kSourceWidth, kSourceHeight};  // the camera plays no part
    cv::Mat scene;
    const cv::Mat gpu = render(synthcam::SceneKind::Smooth, pose, scene, true);
    // The flat quad shows texture v = 1 at the top, so GL row y holds texture row y: the scene's
    // row y from the top.
    cv::Mat diff;
    cv::absdiff(gpu, scene, diff);
    double worst = 0;
    cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
    EXPECT_LE(worst, 1.0);
}

}  // namespace
