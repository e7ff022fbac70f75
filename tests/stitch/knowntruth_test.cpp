// Known truth for the two-lens mesh: a CPU reference of the stitch (barycentric over the mesh
// triangles, lens 1 first and lens 0 over it by the blend weights) remaps fisheye images back to
// the equirectangular scene they were made from, and the result is compared with the true scene.
// Two independent sources of fisheyes: the project's synthetic camera (its own lens model,
// inverted) and FFmpeg's v360 filter (an ideal equidistant dual fisheye, described by the
// linear radius law g(e) = e / 100).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include <opencv2/imgcodecs.hpp>

#include "stitch/MapPanoApi.h"
#include "stitch/MapPanoBase.h"
#include "tests/support/TestSupport.h"

namespace {

using algo::kGridColumns;

struct LensMesh {
    std::vector<float> positions, texcoords;
    std::vector<int32_t> indices;
    std::vector<uint8_t> quadDrawn;  // per quad (row x 180 + column): both triangles drawn
};

LensMesh buildMesh(const std::string& text, int lens) {
    LensMesh m;
    void* h = createMapPano(20, lens, text.c_str(), false);
    refreshMeshCopyToOpenGL(h, 0, &m.positions, &m.texcoords, &m.indices);
    relesaeMapPano(h);
    m.quadDrawn.assign(180 * 90, 0);
    for (size_t i = 0; i + 5 < m.indices.size(); i += 6) {
        const int a = m.indices[i];
        m.quadDrawn[(a / kGridColumns) * 180 + a % kGridColumns] = 1;
    }
    return m;
}

// The mesh's (u, v, weight) at a panorama position, interpolated over the triangle that covers
// it; false where no triangle of the mesh covers the position.
bool meshLookup(const LensMesh& m, double lon, double lat, double out[3]) {
    const double cx = std::min(lon / 2.0, 179.999999), cy = std::min(lat / 2.0, 89.999999);
    const int c = static_cast<int>(cx), r = static_cast<int>(cy);
    if (!m.quadDrawn[r * 180 + c]) return false;
    const double fx = cx - c, fy = cy - r;
    const int a = r * kGridColumns + c, b = a + 1, cc = a + kGridColumns, d = cc + 1;
    int v0, v1, v2;
    double w0, w1, w2;
    if (fy >= fx) {  // triangle (a, c, d)
        v0 = a, v1 = cc, v2 = d, w0 = 1 - fy, w1 = fy - fx, w2 = fx;
    } else {  // triangle (a, d, b)
        v0 = a, v1 = d, v2 = b, w0 = 1 - fx, w1 = fy, w2 = fx - fy;
    }
    for (int k = 0; k < 3; ++k)
        out[k] = w0 * m.texcoords[3 * v0 + k] + w1 * m.texcoords[3 * v1 + k] + w2 * m.texcoords[3 * v2 + k];
    return true;
}

cv::Vec3d sampleBilinear(const cv::Mat& img, double u, double v) {
    const double x = std::clamp(u * img.cols - 0.5, 0.0, img.cols - 1.0);
    const double y = std::clamp(v * img.rows - 0.5, 0.0, img.rows - 1.0);
    const int x0 = std::min(static_cast<int>(x), img.cols - 2),
              y0 = std::min(static_cast<int>(y), img.rows - 2);
    const double tx = x - x0, ty = y - y0;
    cv::Vec3d r;
    for (int k = 0; k < 3; ++k) {
        const double top = img.at<cv::Vec3b>(y0, x0)[k] * (1 - tx) + img.at<cv::Vec3b>(y0, x0 + 1)[k] * tx;
        const double bottom =
            img.at<cv::Vec3b>(y0 + 1, x0)[k] * (1 - tx) + img.at<cv::Vec3b>(y0 + 1, x0 + 1)[k] * tx;
        r[k] = top * (1 - ty) + bottom * ty;
    }
    return r;
}

struct Stitched {
    cv::Mat image;       // BGR
    cv::Mat singleLens;  // 255 where one lens alone has full weight
};

Stitched stitch(const cv::Mat lensImages[2], const std::string& text, int width, int height) {
    const LensMesh meshes[2] = {buildMesh(text, 0), buildMesh(text, 1)};
    Stitched s{cv::Mat(height, width, CV_8UC3), cv::Mat(height, width, CV_8U)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double lon = (x + 0.5) / width * 360.0, lat = (y + 0.5) / height * 180.0;
            double t0[3], t1[3];
            const bool in0 = meshLookup(meshes[0], lon, lat, t0), in1 = meshLookup(meshes[1], lon, lat, t1);
            cv::Vec3d c(0, 0, 0);
            if (in1) c = sampleBilinear(lensImages[1], t1[0], t1[1]) * t1[2];
            if (in0) c = sampleBilinear(lensImages[0], t0[0], t0[1]) * t0[2] + c * (1 - t0[2]);
            s.image.at<cv::Vec3b>(y, x) =
                cv::Vec3b(cv::saturate_cast<uchar>(c[0]), cv::saturate_cast<uchar>(c[1]),
                          cv::saturate_cast<uchar>(c[2]));
            const bool only0 = in0 && t0[2] >= 0.9999;
            const bool only1 = in1 && t1[2] >= 0.9999 && !(in0 && t0[2] > 0.0001);
            s.singleLens.at<uchar>(y, x) = (only0 || only1) ? 255 : 0;
        }
    }
    return s;
}

double maskedPsnr(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask, double* coverage) {
    double sum = 0;
    size_t n = 0;
    for (int y = 0; y < a.rows; ++y)
        for (int x = 0; x < a.cols; ++x) {
            if (!mask.at<uchar>(y, x)) continue;
            for (int k = 0; k < 3; ++k) {
                const double d = a.at<cv::Vec3b>(y, x)[k] - b.at<cv::Vec3b>(y, x)[k];
                sum += d * d;
            }
            n += 3;
        }
    if (coverage) *coverage = n / 3.0 / (a.rows * a.cols);
    return n ? 10 * std::log10(255.0 * 255.0 / (sum / n)) : 0.0;
}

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

    const Stitched s = stitch(lenses, text, kWidth, kHeight);
    double coverage = 0;
    const double psnr = maskedPsnr(s.image, truth, s.singleLens, &coverage);
    // 57 dB here. What limits it: the 8-bit rounding of both images (about 59 dB on its own),
    // the bilinear resampling of the fisheye, the box filter of the scene renderers and the
    // mesh's linear interpolation of the lens mapping over 2-degree triangles. A placement error
    // of a tenth of a pixel would already cost several dB on this scene.
    EXPECT_GE(psnr, 45.0) << "coverage " << coverage;
    EXPECT_GT(coverage, 0.85);
    // Everywhere, the seam band included, the panorama stays close to the truth.
    const cv::Mat all(kHeight, kWidth, CV_8U, cv::Scalar(255));
    EXPECT_GE(maskedPsnr(s.image, truth, all, nullptr), 30.0);
    RecordProperty("psnr_single_lens_db", std::to_string(psnr));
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
    const Stitched s = stitch(lenses, readFirstLine(dir / "gcam/param.txt"), 1024, 512);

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
    if (orvex::test::run("command -v ffmpeg").exitCode != 0) GTEST_SKIP() << "ffmpeg not installed";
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
    const Stitched s = stitch(lenses, text, kWidth, kHeight);
    double coverage = 0;
    const double psnr = maskedPsnr(s.image, truth, s.singleLens, &coverage);
    // 51 dB here: v360's cubic resampling of the scene into the fisheyes comes on top of the
    // limits above.
    EXPECT_GE(psnr, 45.0) << "coverage " << coverage;
    EXPECT_GT(coverage, 0.85);
    RecordProperty("psnr_v360_db", std::to_string(psnr));
    cv::imwrite((dir / "v360stitched.png").string(), s.image);
}

}  // namespace
