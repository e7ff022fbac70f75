// The two-lens stitch drawn on the GPU the way the program draws it: the stitching library
// builds both lens meshes (gf::DrawablePano) from the synthetic camera's own param.txt, and
// gf::MakePanoProgram draws lens 1 and then lens 0 blended over it by its weights into a
// 2048 x 1024 panorama. The frame is judged against the true panorama of the scene the camera
// photographed (latitude-weighted PSNR), and against the CPU reference of the stitch, which
// reads the same meshes: the first catches misplaced lenses, the second a draw that departs
// from the meshes (triangles, interpolation, blending, orientation).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "render/DrawablePano.h"
#include "render/Matrix4.h"
#include "render/PanoramaPrograms.h"
#include "stitch/ParamSource.h"
#include "tests/render/RenderTestUtil.h"
#include "tests/support/ImageMetrics.h"
#include "tests/support/StitchReference.h"
#include "tests/support/TestSupport.h"

using orvex::test::GlTest;

namespace {

constexpr int kWidth = 2048, kHeight = 1024, kLensSize = 1024;

std::string tool() {
    return orvex::test::binaryPath("tools/orvex_synthcam").string();
}

bool runTool(const std::string& arguments) {
    const auto r = orvex::test::run(tool() + " " + arguments);
    EXPECT_EQ(r.exitCode, 0) << arguments << "\n" << r.output;
    return r.exitCode == 0;
}

// A lens image as a texture whose first row (t = 0) is the image's top row, where the mesh's
// v = 0 points.
GLuint lensTexture(const cv::Mat& bgr) {
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    return orvex::test::makeTexture(rgba.cols, rgba.rows,
                                    std::vector<uint8_t>(rgba.data, rgba.data + rgba.total() * 4), GL_RGBA,
                                    GL_LINEAR);
}

}  // namespace

class GlStitchTest : public GlTest {
protected:
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gStitchParamText.clear();
        gLensProtected = 0;
        GlTest::TearDown();
    }
};

TEST_F(GlStitchTest, TwoLensMeshesDrawTheSceneTheCameraSaw) {
    const auto dir = orvex::test::tempDir();
    ASSERT_TRUE(
        runTool("scene --kind smooth --width 2048 --height 1024 --out " + (dir / "scene.png").string()));
    const cv::Mat truth = cv::imread((dir / "scene.png").string());
    ASSERT_EQ(truth.cols, kWidth);

    // Without and with the lens protector: the flag reaches the meshes through gLensProtected
    // and changes the radius law the camera photographs with.
    for (const int lensProtected : {0, 1}) {
        SCOPED_TRACE("lens protector " + std::to_string(lensProtected));
        const auto cam = dir / ("cam" + std::to_string(lensProtected));
        ASSERT_TRUE(runTool("photo --kind smooth --size 1024 --lens-protected " +
                            std::to_string(lensProtected) + " --out-dir " + cam.string()));
        const cv::Mat lenses[2] = {cv::imread((cam / "lens0.png").string()),
                                   cv::imread((cam / "lens1.png").string())};
        ASSERT_EQ(lenses[0].cols, kLensSize);
        ASSERT_EQ(lenses[1].cols, kLensSize);
        std::string text;
        std::getline(std::ifstream(cam / "param.txt"), text);
        ASSERT_EQ(text.rfind("PE", 0), 0u) << "the camera stores its text enciphered";

        gStitchParamText = text;
        gLensProtected = lensProtected;
        const gf::DrawablePano mesh0(20, 1, 0, false, false), mesh1(20, 1, 1, false, false);
        ASSERT_GT(mesh0.mIndexCount, 0);
        ASSERT_GT(mesh1.mIndexCount, 0);
        gf::MakePanoProgram program(gf::YUV_TYPE_RGBA, false);
        ASSERT_NE(program.mProgram, 0u);
        FboBuffer target(GL_RGBA);
        // The panorama of two lens images, drawn as the program draws it: lens 1, then lens 0
        // over it.
        const auto draw = [&](const cv::Mat images[2]) {
            const GLuint textures[2] = {lensTexture(images[0]), lensTexture(images[1])};
            orvex::test::beginPass(target, kWidth, kHeight);
            const Matrix4 identity;
            program.draw(identity.data(), identity.data(), textures[1], 0, 0, 0, mesh1);
            program.draw(identity.data(), identity.data(), textures[0], 0, 0, 0, mesh0);
            // The meshes put latitude 0 at clip y = -1, which GL reads back first: the rows come
            // top first, as in the scene's image.
            const auto pixels = orvex::test::readPixels(0, 0, kWidth, kHeight);
            for (const GLuint t : textures) glDeleteTextures(1, &t);
            cv::Mat frame;
            cv::cvtColor(cv::Mat(kHeight, kWidth, CV_8UC4, const_cast<uint8_t*>(pixels.data())), frame,
                         cv::COLOR_RGBA2BGR);
            return frame;
        };

        const cv::Mat frame = draw(lenses);
        cv::imwrite((cam / "gl_stitched.png").string(), frame);
        // 56 dB here, over the whole sphere, the seam band included where the two lenses' 8-bit
        // images of one scene are blended. A radius law off by one part in 200 (the image ring
        // at 100 degrees two pixels out) brings it down to 49 dB.
        const double toTruth = orvex::test::wsPsnr(frame, truth);
        EXPECT_GE(toTruth, 53.0);

        // Against the CPU reference the lenses must differ where they overlap, or a draw that
        // ignored the blend weights would pass: lens 1 shows the negative of its image.
        cv::Mat negative;
        cv::bitwise_not(lenses[1], negative);
        const cv::Mat contrasting[2] = {lenses[0], negative};
        const cv::Mat contrastFrame = draw(contrasting);
        cv::imwrite((cam / "gl_contrast.png").string(), contrastFrame);
        const orvex::test::ReferenceStitch reference =
            orvex::test::stitchReference(contrasting, text, kWidth, kHeight, lensProtected);
        // 58 dB here: the GPU samples the lens with fixed-point bilinear weights and blends in
        // 8 bits, the reference in double precision. Lens 0 drawn without its blend weights
        // gives 23 dB.
        const double toReference = orvex::test::wsPsnr(contrastFrame, reference.image);
        EXPECT_GE(toReference, 56.0);
        RecordProperty("ws_psnr_truth_db_" + std::to_string(lensProtected), std::to_string(toTruth));
        RecordProperty("ws_psnr_reference_db_" + std::to_string(lensProtected), std::to_string(toReference));
    }
}
