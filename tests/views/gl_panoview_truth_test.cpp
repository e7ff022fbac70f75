// Known truth through the pano view: the synthetic camera's equirectangular scenes drawn by
// `renderFrame` in the sphere pass and the flat pass, against the CPU reprojection of
// PanoReprojection.h, on the mesh and on the ideal sphere (what the 40 x 80 facets cost).
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <filesystem>

#include "SynthScene.h"
#include "render/UIPrograme.h"
#include "tests/render/RenderTestUtil.h"
#include "tests/support/ImageMetrics.h"
#include "tests/views/PanoReprojection.h"
#include "tests/views/PanoViewTestSupport.h"
#include "views/PanoView.h"

using namespace panoview_test;

namespace {

constexpr int kSourceWidth = 1024, kSourceHeight = 512;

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
    // The source holds the scene's top row at v = 1, as a stitched frame does; the flat pass shows
    // it upright, so GL row y (counted from the bottom) holds the scene's row y from the bottom.
    cv::Mat upright, diff;
    cv::flip(gpu, upright, 0);
    cv::absdiff(upright, scene, diff);
    double worst = 0;
    cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
    EXPECT_LE(worst, 1.0);
}

}  // namespace
