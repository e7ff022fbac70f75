// Known truth for the two-lens mesh: the CPU reference of the stitch (tests/support) remaps
// fisheye images back to the equirectangular scene they were made from, and the result is
// compared with the true scene. Two independent sources of fisheyes: the project's synthetic
// camera (its own lens model, which shares no code with the mesh, inverted) and FFmpeg's v360
// filter (an ideal equidistant dual fisheye, described by the linear radius law g(e) = e / 100).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "stitch/BuiltinParamTexts.h"
#include "tests/support/ImageMetrics.h"
#include "tests/support/StitchReference.h"
#include "tests/support/TestSupport.h"

namespace {

using orvex::test::maskedPsnr;
using orvex::test::ReferenceStitch;
using orvex::test::stitchReference;

std::string tool() {
    return orvex::test::binaryPath("tools/orvex_synthcam").string();
}

std::string runOk(const std::string& cmd) {
    const auto r = orvex::test::run(cmd);
    EXPECT_EQ(r.exitCode, 0) << cmd << "\n" << r.output;
    return r.output;
}

std::string readFirstLine(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    return line;
}

constexpr int kWidth = 2048, kHeight = 1024;

// The camera's default record, enciphered by the camera itself, is the text the program falls
// back on: both describe one camera, and two ciphers agree on it.
TEST(StitchKnownTruth, SyntheticCameraIsTheBuiltInDeviceCamera) {
    EXPECT_EQ(runOk(tool() + " param"), std::string(builtinDeviceParamText()) + "\n");
}

TEST(StitchKnownTruth, SyntheticCameraReproducesTheSmoothScene) {
    const auto dir = orvex::test::tempDir();
    runOk(tool() + " scene --kind smooth --width 2048 --height 1024 --out " + (dir / "scene.png").string());
    runOk(tool() + " photo --kind smooth --size 1024 --out-dir " + (dir / "cam").string());
    const cv::Mat truth = cv::imread((dir / "scene.png").string());
    const cv::Mat lenses[2] = {cv::imread((dir / "cam/lens0.png").string()),
                               cv::imread((dir / "cam/lens1.png").string())};
    ASSERT_FALSE(truth.empty());
    ASSERT_FALSE(lenses[0].empty());
    // The camera's own param.txt, enciphered behind its header, is what the meshes read.
    const std::string text = readFirstLine(dir / "cam/param.txt");
    ASSERT_EQ(text.rfind("PE", 0), 0u);

    const ReferenceStitch s = stitchReference(lenses, text, kWidth, kHeight);
    double coverage = 0;
    const double psnr = maskedPsnr(s.image, truth, s.singleLens, &coverage);
    // 57 dB here. What limits it: the 8-bit rounding of both images (about 59 dB on its own),
    // the bilinear resampling of the fisheye, the box filter of the scene renderers and the
    // mesh's linear interpolation of the lens mapping over 2-degree triangles. The scene is
    // smooth, so the bound is close: a radius law off by one part in 200 (the image ring at 100
    // degrees two pixels out) brings it down to 48 dB.
    EXPECT_GE(psnr, 54.0) << "coverage " << coverage;
    EXPECT_GT(coverage, 0.85);
    // Everywhere, the seam band included, the panorama stays as close to the truth (57 dB).
    const cv::Mat all(kHeight, kWidth, CV_8U, cv::Scalar(255));
    const double psnrAll = maskedPsnr(s.image, truth, all, nullptr);
    EXPECT_GE(psnrAll, 54.0);
    RecordProperty("psnr_single_lens_db", std::to_string(psnr));
    RecordProperty("psnr_all_db", std::to_string(psnrAll));
    // Kept beside the fixtures for a look when a check fails.
    cv::imwrite((dir / "stitched.png").string(), s.image);
}

TEST(StitchKnownTruth, GridMarkersLandWhereTheSceneHasThem) {
    const auto dir = orvex::test::tempDir();
    runOk(tool() + " scene --kind grid --width 1024 --height 512 --out " + (dir / "grid.png").string() +
          " --markers " + (dir / "markers.csv").string());
    runOk(tool() + " photo --kind grid --size 512 --out-dir " + (dir / "gcam").string());
    const cv::Mat lenses[2] = {cv::imread((dir / "gcam/lens0.png").string()),
                               cv::imread((dir / "gcam/lens1.png").string())};
    const cv::Mat truth = cv::imread((dir / "grid.png").string());
    const ReferenceStitch s = stitchReference(lenses, readFirstLine(dir / "gcam/param.txt"), 1024, 512);

    std::ifstream in(dir / "markers.csv");
    std::string line;
    int markers = 0;
    while (std::getline(in, line)) {
        double lon, lat, radius, r, g, b;
        char sep;
        std::istringstream row(line);
        row >> lon >> sep >> lat >> sep >> radius >> sep >> r >> sep >> g >> sep >> b;
        // Centroid of the marker's colour around its true place, in the stitched and the true
        // panorama; the seam at longitude 0 is unwrapped by measuring offsets from the centre.
        const auto centroid = [&](const cv::Mat& img, double& cx, double& cy) {
            double sx = 0, sy = 0, n = 0;
            const int px = static_cast<int>(lon / 360 * img.cols),
                      py = static_cast<int>(lat / 180 * img.rows);
            for (int dy = -20; dy <= 20; ++dy)
                for (int dx = -40; dx <= 40; ++dx) {
                    const int y = py + dy, x = ((px + dx) % img.cols + img.cols) % img.cols;
                    if (y < 0 || y >= img.rows) continue;
                    const cv::Vec3b p = img.at<cv::Vec3b>(y, x);
                    if (std::abs(p[2] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[0] - b) < 40) {
                        sx += dx, sy += dy, n += 1;
                    }
                }
            cx = n ? sx / n : 1e9;
            cy = n ? sy / n : 1e9;
            return n;
        };
        double tx, ty, mx, my;
        ASSERT_GT(centroid(truth, tx, ty), 20) << line;
        ASSERT_GT(centroid(s.image, mx, my), 20) << line;
        EXPECT_NEAR(mx, tx, 0.5) << "marker " << line;
        EXPECT_NEAR(my, ty, 0.5) << "marker " << line;
        ++markers;
    }
    EXPECT_EQ(markers, 12);
}

TEST(StitchKnownTruth, FfmpegEquidistantFisheyesThroughTheLinearLaw) {
    // ffmpeg is a required test tool (scripts/packages.txt): without it this judge fails.
    ASSERT_EQ(orvex::test::run("command -v ffmpeg").exitCode, 0) << "ffmpeg not installed";
    const auto dir = orvex::test::tempDir();
    const auto scene = (dir / "v360scene.png").string(), dual = (dir / "dual.png").string();
    runOk(tool() + " scene --kind smooth --width 2048 --height 1024 --out " + scene);
    // An ideal equidistant dual fisheye of 200 degrees per lens, side by side.
    runOk("ffmpeg -v error -y -i " + scene +
          " -vf v360=input=e:output=dfisheye:h_fov=200:v_fov=200:interp=cubic:w=2048:h=1024 -frames:v 1 " +
          dual);
    const cv::Mat truth = cv::imread(scene), both = cv::imread(dual);
    ASSERT_EQ(both.cols, 2048);
    // v360 puts the view towards the panorama's centre (longitude 180, where lens 0 looks) in
    // the right half and the view towards its edges (longitude 0, lens 1) in the left half.
    const cv::Mat lenses[2] = {both(cv::Rect(1024, 0, 1024, 1024)).clone(),
                               both(cv::Rect(0, 0, 1024, 1024)).clone()};
    // g(e) = (B / 100) e / X = e / 100: the image edge at 100 degrees; cut at 100, lens 0 fades
    // over the last 10 degrees.
    const std::string text = "V200,H99,B100,X100,S100,T10;V200,H99,B100,X100,S100,T0,Y180";
    const ReferenceStitch s = stitchReference(lenses, text, kWidth, kHeight);
    double coverage = 0;
    const double psnr = maskedPsnr(s.image, truth, s.singleLens, &coverage);
    // 51 dB here: v360's cubic resampling of the scene into the fisheyes comes on top of the
    // limits above. A linear law off by one part in 100 gives 41 dB.
    EXPECT_GE(psnr, 48.0) << "coverage " << coverage;
    EXPECT_GT(coverage, 0.85);
    RecordProperty("psnr_v360_db", std::to_string(psnr));
    cv::imwrite((dir / "v360stitched.png").string(), s.image);

    // The synthetic camera photographs the same two lenses as v360 does: an outside judge of the
    // camera's own geometry (lens centre, image orientation, yaw and radius), inside the image
    // circle. 51 dB here, the two cubic and box-filtered resamplings of one scene.
    runOk(tool() + " photo --kind smooth --size 1024 --record '" + text + "' --out-dir " +
          (dir / "eqcam").string());
    cv::Mat circle(1024, 1024, CV_8U, cv::Scalar(0));
    cv::circle(circle, cv::Point(512, 512), 500, cv::Scalar(255), cv::FILLED);
    for (int i = 0; i < 2; ++i) {
        const cv::Mat own = cv::imread((dir / ("eqcam/lens" + std::to_string(i) + ".png")).string());
        ASSERT_EQ(own.size(), lenses[i].size());
        const double agreement = maskedPsnr(own, lenses[i], circle);
        EXPECT_GE(agreement, 48.0) << "lens " << i;
        RecordProperty("psnr_camera_v360_lens" + std::to_string(i) + "_db", std::to_string(agreement));
    }
}

}  // namespace

// The near ball of the seam-depth fixtures: seen from the rig centre it sits where it was put,
// with the angular radius asin(radius / distance); lenses at the rig centre see what the centre
// sees (their stitch is the scene with the ball). Refused: a ball over the rig, a baseline
// that would put a lens into it.
TEST(StitchKnownTruth, NearBallSeenFromTheRigCentre) {
    const auto dir = orvex::test::tempDir();
    const std::string near = " --near 90,90,0.5,0.12";
    runOk(tool() + " scene --kind smooth --width 1440 --height 720 --out " + (dir / "far.png").string());
    runOk(tool() + " scene --kind smooth --width 1440 --height 720" + near + " --out " +
          (dir / "near.png").string());
    const cv::Mat far = cv::imread((dir / "far.png").string()),
                  withBall = cv::imread((dir / "near.png").string());
    ASSERT_FALSE(withBall.empty());
    int first = -1, last = -1;
    for (int x = 0; x < far.cols; ++x)
        if (cv::norm(far.at<cv::Vec3b>(360, x), withBall.at<cv::Vec3b>(360, x), cv::NORM_INF) > 0) {
            if (first < 0) first = x;
            last = x;
        }
    const double halfWidth = std::asin(0.12 / 0.5) * 180.0 / M_PI;  // 13.89 degrees
    EXPECT_NEAR(first / 4.0, 90 - halfWidth, 0.5);
    EXPECT_NEAR((last + 1) / 4.0, 90 + halfWidth, 0.5);

    runOk(tool() + " photo --kind smooth --size 1024 --baseline 0" + near + " --out-dir " +
          (dir / "cam").string());
    const cv::Mat lenses[2] = {cv::imread((dir / "cam/lens0.png").string()),
                               cv::imread((dir / "cam/lens1.png").string())};
    ASSERT_FALSE(lenses[0].empty());
    const ReferenceStitch s = stitchReference(lenses, readFirstLine(dir / "cam/param.txt"), 1440, 720);
    const cv::Mat all(720, 1440, CV_8U, cv::Scalar(255));
    // 56 dB here; lenses 3 cm apart give 32 dB, the ball doubled at the seam.
    const double psnr = maskedPsnr(s.image, withBall, all);
    EXPECT_GE(psnr, 50.0);
    RecordProperty("psnr_near_ball_db", std::to_string(psnr));

    for (const std::string bad :
         {" --near 90,90,0.2,0.12", " --near 90,90,0.5", " --near 90,90,0.5,0.12 --baseline 0.3",
          " --near 90,90,0.5,0.12 --baseline -0.01", " --near 90,90,0.5,0.12 --baseline x"}) {
        const auto r = orvex::test::run(tool() + " photo --kind smooth --size 64" + bad + " --out-dir " +
                                        (dir / "bad").string());
        EXPECT_EQ(r.exitCode, 2) << bad << "\n" << r.output;
    }
}
