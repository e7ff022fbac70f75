// The stitching renderer over frame sets of the synthetic camera's two fisheye images: the lens
// masks, RGBA with one texture per lens against one side-by-side texture, I420 and NV12 planes
// made by libswscale against the RGBA result, the seam strips read back against the band they
// come from, the depth-pass schedule, the row map against the blend mask of the meshes, the
// blend weights summing to 1 where a text's lenses fade without the other lens, and the seam
// depth bringing a near object in the lenses' overlap closer to the truth seen from the rig centre.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "render/OpticalFlowDepth.h"
#include "render/PanoRenderer.h"
#include "stitch/BlendMask.h"
#include "stitch/ParamSource.h"
#include "tests/render/RenderTestUtil.h"
#include "tests/render/SwscaleYuv.h"
#include "tests/support/ImageMetrics.h"
#include "tests/support/TestSupport.h"

using orvex::test::GlTest;
using StitchVideo::DecodeToStitch;
using StitchVideo::TexMatrix;

namespace {

constexpr int kLens = 1024, kPanoW = 1024, kPanoH = 512;

struct Camera {
    cv::Mat lenses[2];  // BGR, top row first
    std::string param;
};

// One synthetic photo for the whole suite: the camera tool is the slow part.
const Camera& camera() {
    static Camera cam = [] {
        Camera c;
        const auto dir = orvex::test::tempDir();
        const auto r = orvex::test::run(orvex::test::binaryPath("tools/orvex_synthcam").string() +
                                        " photo --kind smooth --size 1024 --out-dir " + dir.string());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        c.lenses[0] = cv::imread((dir / "lens0.png").string());
        c.lenses[1] = cv::imread((dir / "lens1.png").string());
        std::getline(std::ifstream(dir / "param.txt"), c.param);
        return c;
    }();
    return cam;
}

// The synthetic camera's smooth scene with a textured ball kNear (longitude, latitude,
// distance, radius in metres) on the seam at the horizon, photographed by the two lenses from
// their own positions (back to back, kBaseline metres apart), and the truth: the same scene seen
// from the rig centre.
constexpr char kNear[] = "90,90,0.5,0.12";
constexpr char kBaseline[] = "0.03";

struct NearCamera {
    cv::Mat lenses[2];
    cv::Mat truth;
    std::string param;
};

const NearCamera& nearCamera() {
    static NearCamera cam = [] {
        NearCamera c;
        const auto dir = orvex::test::tempDir();
        const std::string tool = orvex::test::binaryPath("tools/orvex_synthcam").string();
        auto r = orvex::test::run(tool + " photo --kind smooth --size 1024 --near " + kNear + " --baseline " +
                                  kBaseline + " --out-dir " + dir.string());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        r = orvex::test::run(tool + " scene --kind smooth --width " + std::to_string(kPanoW) + " --height " +
                             std::to_string(kPanoH) + " --near " + kNear + " --out " +
                             (dir / "truth.png").string());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        c.lenses[0] = cv::imread((dir / "lens0.png").string());
        c.lenses[1] = cv::imread((dir / "lens1.png").string());
        c.truth = cv::imread((dir / "truth.png").string());
        std::getline(std::ifstream(dir / "param.txt"), c.param);
        return c;
    }();
    return cam;
}

std::vector<uint8_t> rgbaBytes(const cv::Mat& bgr) {
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    return std::vector<uint8_t>(rgba.data, rgba.data + rgba.total() * 4);
}

GLuint rgbaTexture(const cv::Mat& bgr) {
    return orvex::test::makeTexture(bgr.cols, bgr.rows, rgbaBytes(bgr), GL_RGBA, GL_LINEAR);
}

// The frame set's textures are the test's; the set must not delete them.
struct FrameSet {
    DecodeToStitch set;
    std::vector<GLuint> owned;
    ~FrameSet() {
        for (GLuint& t : owned) glDeleteTextures(1, &t);
        set.textures.assign(3, 0);
    }
};

TexMatrix identityMatrix() {
    TexMatrix m{};
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return m;
}

// Lens `lens` of a side-by-side picture, rows as uploaded.
TexMatrix halfMatrix(int lens) {
    TexMatrix m = identityMatrix();
    m[0] = 0.5f;
    m[12] = 0.5f * float(lens);
    return m;
}

cv::Mat sideBySide() {
    cv::Mat both;
    cv::hconcat(camera().lenses[0], camera().lenses[1], both);
    return both;
}

cv::Mat readBgr(int w, int h) {
    const auto pixels = orvex::test::readPixels(0, 0, w, h);
    cv::Mat bgr;
    cv::cvtColor(cv::Mat(h, w, CV_8UC4, const_cast<uint8_t*>(pixels.data())), bgr, cv::COLOR_RGBA2BGR);
    return bgr;
}

double psnr(const cv::Mat& a, const cv::Mat& b) {
    return cv::PSNR(a, b);
}

}  // namespace

class PanoRendererTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_FALSE(camera().lenses[0].empty());
        gStitchParamText = camera().param;
    }
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gStitchParamText.clear();
        GlTest::TearDown();
    }

    // Per-lens RGBA textures, identity matrices (lens images uploaded top row first).
    void perLens(FrameSet& f, const cv::Mat* lenses = camera().lenses) {
        for (int lens = 0; lens < 2; ++lens) f.owned.push_back(rgbaTexture(lenses[lens]));
        f.set.textures = {f.owned[0], f.owned[1], 0};
        mIdentity = {identityMatrix(), identityMatrix()};
    }

    cv::Mat draw(PanoRenderer& renderer, int mask, const DecodeToStitch& set, const std::vector<TexMatrix>* m,
                 GLuint depth = 0) {
        orvex::test::beginPass(mTarget, kPanoW, kPanoH);
        renderer.draw(mask, &set, depth, m);
        return readBgr(kPanoW, kPanoH);
    }

    FboBuffer mTarget{GL_RGBA};
    std::vector<TexMatrix> mIdentity;
};

TEST_F(PanoRendererTest, LensMasks) {
    PanoRenderer renderer(gf::YUV_TYPE_RGBA, false, false);
    FrameSet f;
    perLens(f);
    const cv::Mat both = draw(renderer, 0x11, f.set, &mIdentity);
    const cv::Mat lens1 = draw(renderer, 0x10, f.set, &mIdentity);
    const cv::Mat lens0 = draw(renderer, 0x01, f.set, &mIdentity);

    // The upper nibbles name lenses that do not exist.
    EXPECT_EQ(cv::norm(draw(renderer, 0x1111, f.set, &mIdentity), both, cv::NORM_INF), 0.0);
    // Any non-zero value other than 2 stitches.
    EXPECT_EQ(cv::norm(draw(renderer, 0x37, f.set, &mIdentity), both, cv::NORM_INF), 0.0);

    // Each lens alone covers about its half of the sphere; where only one lens sees the scene
    // the stitch is that lens.
    cv::Mat sees0, sees1;
    cv::cvtColor(lens0, sees0, cv::COLOR_BGR2GRAY);
    cv::cvtColor(lens1, sees1, cv::COLOR_BGR2GRAY);
    sees0 = sees0 > 0;
    sees1 = sees1 > 0;
    const double area = double(kPanoW) * kPanoH;
    EXPECT_GT(cv::countNonZero(sees0) / area, 0.4);
    EXPECT_LT(cv::countNonZero(sees0) / area, 0.75);
    EXPECT_GT(cv::countNonZero(sees1) / area, 0.4);
    EXPECT_LT(cv::countNonZero(sees1) / area, 0.75);
    const cv::Mat only0 = sees0 & ~sees1, only1 = sees1 & ~sees0;
    EXPECT_GT(cv::countNonZero(only0) / area, 0.2);
    EXPECT_GT(cv::countNonZero(only1) / area, 0.2);
    cv::Mat diff;
    cv::absdiff(both, lens0, diff);
    EXPECT_LE(cv::norm(diff, cv::NORM_INF, only0), 1.0);
    cv::absdiff(both, lens1, diff);
    EXPECT_LE(cv::norm(diff, cv::NORM_INF, only1), 1.0);

    // Opaque (post-process) meshes show the lens drawn last where both see: lens 0.
    PanoRenderer opaque(gf::YUV_TYPE_RGBA, true, false);
    const cv::Mat opaqueBoth = draw(opaque, 0x11, f.set, &mIdentity);
    const cv::Mat opaque0 = draw(opaque, 0x01, f.set, &mIdentity);
    cv::Mat gray0, gray1;
    cv::cvtColor(opaque0, gray0, cv::COLOR_BGR2GRAY);
    cv::cvtColor(draw(opaque, 0x10, f.set, &mIdentity), gray1, cv::COLOR_BGR2GRAY);
    const cv::Mat overlap = (gray0 > 0) & (gray1 > 0);
    ASSERT_GT(cv::countNonZero(overlap) / area, 0.02);
    cv::absdiff(opaqueBoth, opaque0, diff);
    EXPECT_LE(cv::norm(diff, cv::NORM_INF, overlap), 1.0);

    // Flat: lens 0's image in the left half, lens 1's in the right, unstitched.
    const cv::Mat flat = draw(renderer, 0x22, f.set, &mIdentity);
    for (int lens = 0; lens < 2; ++lens) {
        cv::Mat expected;
        cv::resize(camera().lenses[lens], expected, cv::Size(kPanoW / 2, kPanoH), 0, 0, cv::INTER_AREA);
        const cv::Mat half = flat(cv::Rect(lens * kPanoW / 2, 0, kPanoW / 2, kPanoH));
        EXPECT_GE(psnr(half, expected), 30.0) << "lens " << lens;
    }
    // One lens flat and the other skipped leaves the other half black.
    const cv::Mat right = draw(renderer, 0x20, f.set, &mIdentity);
    EXPECT_EQ(cv::countNonZero(right(cv::Rect(0, 0, kPanoW / 2, kPanoH)).reshape(1)), 0);
    EXPECT_GT(cv::countNonZero(right(cv::Rect(kPanoW / 2, 0, kPanoW / 2, kPanoH)).reshape(1)), 0);
}

TEST_F(PanoRendererTest, OneSideBySideTextureMatchesOneTexturePerLens) {
    PanoRenderer renderer(gf::YUV_TYPE_RGBA, false, false);
    FrameSet per;
    perLens(per);
    const cv::Mat reference = draw(renderer, 0x11, per.set, &mIdentity);

    // The default matrices read the left and right half of a picture whose rows are flipped.
    cv::Mat flipped;
    cv::flip(sideBySide(), flipped, 0);
    FrameSet one;
    one.owned.push_back(rgbaTexture(flipped));
    one.set.textures = {one.owned[0], 0, 0};
    const std::vector<TexMatrix> none;
    const cv::Mat fromOne = draw(renderer, 0x11, one.set, &none);
    const cv::Mat fromNull = draw(renderer, 0x11, one.set, nullptr);
    EXPECT_GE(psnr(fromOne, reference), 40.0);
    EXPECT_EQ(cv::norm(fromOne, fromNull, cv::NORM_INF), 0.0);
}

TEST_F(PanoRendererTest, YuvPlanesMatchTheRgbaStitch) {
    const cv::Mat both = sideBySide();
    const int w = both.cols, h = both.rows;
    const std::vector<TexMatrix> halves = {halfMatrix(0), halfMatrix(1)};
    PanoRenderer rgba(gf::YUV_TYPE_RGBA, false, false);
    FrameSet one;
    one.owned.push_back(rgbaTexture(both));
    one.set.textures = {one.owned[0], 0, 0};
    const cv::Mat reference = draw(rgba, 0x11, one.set, &halves);

    const auto bytes = rgbaBytes(both);
    for (const bool nv12 : {false, true}) {
        SCOPED_TRACE(nv12 ? "NV12" : "I420");
        SwsContext* ctx =
            sws_getContext(w, h, AV_PIX_FMT_RGBA, w, h, nv12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P,
                           SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
        ASSERT_NE(ctx, nullptr);
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(ctx, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
        std::vector<uint8_t> y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size()), uv(u.size() * 2);
        uint8_t* dst[4] = {y.data(), nv12 ? uv.data() : u.data(), v.data()};
        const int dstStride[4] = {w, nv12 ? w : w / 2, w / 2};
        const uint8_t* src[4] = {bytes.data()};
        const int srcStride[4] = {w * 4};
        orvex::test::swscaleConvert(ctx, src, srcStride, AV_PIX_FMT_RGBA, dst, dstStride,
                                    nv12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P, w, h);
        sws_freeContext(ctx);

        FrameSet f;
        f.owned.push_back(orvex::test::makeTexture(w, h, y, GL_RED, GL_LINEAR));
        if (nv12) {
            f.owned.push_back(orvex::test::makeTexture(w / 2, h / 2, uv, GL_RG, GL_LINEAR));
            f.set.textures = {f.owned[0], f.owned[1], 0};
        } else {
            f.owned.push_back(orvex::test::makeTexture(w / 2, h / 2, u, GL_RED, GL_LINEAR));
            f.owned.push_back(orvex::test::makeTexture(w / 2, h / 2, v, GL_RED, GL_LINEAR));
            f.set.textures = {f.owned[0], f.owned[1], f.owned[2]};
        }
        PanoRenderer yuv(nv12 ? gf::YUV_TYPE_NV12 : gf::YUV_TYPE_I420, false, false);
        const cv::Mat stitched = draw(yuv, 0x11, f.set, &halves);
        // The smooth scene loses little to 4:2:0 chroma; swapped U and V give about 20 dB.
        const double db = psnr(stitched, reference);
        EXPECT_GE(db, 38.0);
        RecordProperty(nv12 ? "psnr_nv12_db" : "psnr_i420_db", std::to_string(db));
    }
}

TEST_F(PanoRendererTest, StripsAreTheSeamBandOfEachLens) {
    struct Case {
        int width, y0, h, x0;
    };
    for (const Case c : {Case{2048, 460, 104, 163}, Case{320, 72, 16, 25}}) {
        SCOPED_TRACE("width " + std::to_string(c.width));
        OpticalFlowDepth depth(c.width, gf::YUV_TYPE_RGBA, 30);
        EXPECT_EQ(depth.stripTop(), c.y0);
        EXPECT_EQ(depth.stripHeight(), c.h);
        EXPECT_EQ(depth.stripLeft(), c.x0);
        FrameSet f;
        perLens(f);
        depth.updateStrips(&f.set, 0, &mIdentity);
        ASSERT_NE(depth.mStripA, 0u);
        ASSERT_NE(depth.mStripB, 0u);

        const int H = c.width / 2;
        FboBuffer panorama(GL_RGBA);
        GLuint readFbo = 0;
        glGenFramebuffers(1, &readFbo);
        for (const auto& [mask, strip] : {std::pair{0x10, depth.mStripA}, std::pair{0x01, depth.mStripB}}) {
            orvex::test::beginPass(panorama, c.width, H);
            depth.mRenderer.draw(mask, &f.set, 0, &mIdentity);
            const auto full = orvex::test::readPixels(0, 0, c.width, H);
            glBindFramebuffer(GL_FRAMEBUFFER, readFbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, strip, 0);
            ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
            const auto band = orvex::test::readPixels(0, 0, c.width, c.h);
            size_t mismatches = 0, lit = 0;
            for (int row = 0; row < c.h; ++row)
                for (int x = c.x0; x < c.width - c.x0; ++x)
                    for (int k = 0; k < 4; ++k) {
                        const uint8_t got = band[(size_t(row) * c.width + x) * 4 + k];
                        const uint8_t want = full[(size_t(row + c.y0) * c.width + x) * 4 + k];
                        mismatches += got != want;
                        lit += k == 0 && got > 0;
                    }
            EXPECT_EQ(mismatches, 0u) << "mask " << mask;
            EXPECT_GT(lit, size_t(c.h) * (c.width - 2 * c.x0) / 4) << "mask " << mask;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &readFbo);
    }
}

TEST_F(PanoRendererTest, DepthPassSchedule) {
    OpticalFlowDepth depth(320, gf::YUV_TYPE_RGBA, 30);
    FrameSet f;
    perLens(f);
    FrameSet skip;
    perLens(skip);
    skip.set.skipDepth = true;

    std::vector<int> field, base;
    for (int frame = 0; frame < 1000; ++frame) {
        depth.depthForFrame(&f.set, &mIdentity, false);
        if (depth.mRanField) field.push_back(frame);
        if (depth.mRanBase) base.push_back(frame);
        // A skip-depth set between two counted frames runs nothing and moves nothing.
        if (frame % 97 == 5) {
            EXPECT_EQ(depth.depthForFrame(&skip.set, &mIdentity, false), 0u);
            EXPECT_FALSE(depth.mRanField || depth.mRanBase);
        }
    }
    std::vector<int> expectedField;
    for (int frame = 0; frame < 1000; frame += 30) expectedField.push_back(frame);
    EXPECT_EQ(field, expectedField);
    EXPECT_EQ(base, (std::vector<int>{0, 900}));
    EXPECT_EQ(depth.mFieldCounter, 1000);
    EXPECT_EQ(depth.mBaseCounter, 1000);

    for (int frame = 0; frame < 3; ++frame) {
        const GLuint texture = depth.depthForFrame(&f.set, &mIdentity, true);
        EXPECT_TRUE(depth.mRanField && depth.mRanBase) << "paused frame " << frame;
        EXPECT_NE(texture, 0u);
    }
    EXPECT_EQ(depth.depthForFrame(&skip.set, &mIdentity, true), 0u);
    EXPECT_FALSE(depth.mRanField || depth.mRanBase);

    // A negative interval runs the field depth on every frame.
    OpticalFlowDepth every(320, gf::YUV_TYPE_RGBA, -1);
    for (int frame = 0; frame < 3; ++frame) {
        every.depthForFrame(&f.set, &mIdentity, false);
        EXPECT_TRUE(every.mRanField);
    }

    OpticalFlowDepth* slot = new OpticalFlowDepth(320, gf::YUV_TYPE_RGBA, 30);
    resetOpticalFlowDepth(&slot, nullptr);
    EXPECT_EQ(slot, nullptr);
}

TEST_F(PanoRendererTest, RowMapIsTheBlendMaskOfTheMeshes) {
    PanoRenderer renderer(gf::YUV_TYPE_RGBA, false, false);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    uploadBlendMaskTexture({renderer.mMeshes[0].get(), renderer.mMeshes[1].get()}, texture);
    int w = 0, h = 0;
    getBlendMaskSize(&w, &h);
    std::vector<uint8_t> expected(size_t(w) * h * 4, 0);
    buildBlendMask({renderer.mMeshes[0]->mTexcoords, renderer.mMeshes[1]->mTexcoords}, expected.data());
    // The mask's rows run from the zenith down; the texture holds the zenith at v = 1, like the
    // stitched frame it goes with, so its first row is the mask's last.
    cv::Mat rows(h, w * 4, CV_8U, expected.data());
    cv::flip(rows, rows, 0);

    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    const auto got = orvex::test::readPixels(0, 0, w, h);
    EXPECT_EQ(got, expected);
    // The two lenses must not give one flat map, or a swapped lens order would pass.
    size_t distinct = 0;
    for (size_t i = 4; i < got.size(); i += 4) distinct += got[i] != got[0];
    EXPECT_GT(distinct, got.size() / 16);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
}

TEST_F(PanoRendererTest, BlendWeightsOfThePresentLensesSumToOne) {
    // White lenses: the stitch is the weight sum. The first text has full coverage; in the
    // others the lenses are cut at half their 190-degree field and lens 0 (then both) fades over
    // 10 degrees from 80 where the other lens has no quad: unbalanced, a ring down to 0.35 of
    // the weight, and a black line at the seam where both fade.
    const cv::Mat white(256, 256, CV_8UC3, cv::Scalar(255, 255, 255));
    const cv::Mat lenses[2] = {white, white};
    for (const std::string text :
         {camera().param, std::string("V190,H99,B100,X95,S95,T15;V190,H99,B100,X95,S95,T0,Y180"),
          std::string("V190,H99,B100,X95,S95,T15;V190,H99,B100,X95,S95,T15,Y180")}) {
        SCOPED_TRACE(text);
        gStitchParamText = text;
        FrameSet f;
        perLens(f, lenses);
        PanoRenderer blended(gf::YUV_TYPE_RGBA, false, false), opaque(gf::YUV_TYPE_RGBA, true, false);
        cv::Mat sum, inside;
        cv::cvtColor(draw(blended, 0x11, f.set, &mIdentity), sum, cv::COLOR_BGR2GRAY);
        // Opaque meshes light every pixel some lens draws.
        cv::cvtColor(draw(opaque, 0x11, f.set, &mIdentity), inside, cv::COLOR_BGR2GRAY);
        inside = inside > 0;
        ASSERT_GT(cv::countNonZero(inside), kPanoW * kPanoH * 9 / 10);
        double minimum = 0;
        cv::minMaxLoc(sum, &minimum, nullptr, nullptr, nullptr, inside);
        EXPECT_GE(minimum, 254.0);
        RecordProperty("weight_sum_min", std::to_string(minimum / 255.0));
    }
}

TEST_F(PanoRendererTest, SeamDepthBringsANearObjectCloserToTheTruth) {
    const NearCamera& cam = nearCamera();
    ASSERT_FALSE(cam.lenses[0].empty());
    ASSERT_FALSE(cam.truth.empty());
    gStitchParamText = cam.param;
    FrameSet f;
    perLens(f, cam.lenses);
    // Paused: the base and the field depth of this one frame; the first merge is the field depth.
    OpticalFlowDepth depth(2048, gf::YUV_TYPE_RGBA, 30);
    const GLuint depthTexture = depth.depthForFrame(&f.set, &mIdentity, true);
    ASSERT_NE(depthTexture, 0u);
    PanoRenderer renderer(gf::YUV_TYPE_RGBA, false, false);
    // The stitched frame holds the zenith in its last row; the truth is top row first.
    cv::Mat off, on;
    cv::flip(draw(renderer, 0x11, f.set, &mIdentity), off, 0);
    cv::flip(draw(renderer, 0x11, f.set, &mIdentity, depthTexture), on, 0);

    // The seam band: 20 degrees either side of the seam meridians, 30 degrees either side of the
    // horizon; the ball fills the middle of the band at longitude 90, nothing near is at 270.
    const auto band = [](double longitude) {
        cv::Mat mask(kPanoH, kPanoW, CV_8U, cv::Scalar(0));
        const int x0 = int((longitude - 20) / 360 * kPanoW), x1 = int((longitude + 20) / 360 * kPanoW);
        mask(cv::Rect(x0, kPanoH / 2 - kPanoH / 6, x1 - x0, kPanoH / 3)).setTo(255);
        return mask;
    };
    const cv::Mat nearBand = band(90), farBand = band(270);
    const double nearOff = orvex::test::maskedPsnr(off, cam.truth, nearBand);
    const double nearOn = orvex::test::maskedPsnr(on, cam.truth, nearBand);
    const double farOff = orvex::test::maskedPsnr(off, cam.truth, farBand);
    const double farOn = orvex::test::maskedPsnr(on, cam.truth, farBand);
    RecordProperty("near_seam_psnr_off_db", std::to_string(nearOff));
    RecordProperty("near_seam_psnr_on_db", std::to_string(nearOn));
    RecordProperty("far_seam_psnr_off_db", std::to_string(farOff));
    RecordProperty("far_seam_psnr_on_db", std::to_string(farOn));
    // Without depth the ball is doubled across the seam (about 18 dB); the depth pushes both
    // lenses' coordinates outward there and gains about 10 dB.
    EXPECT_LT(nearOff, 22.0);
    EXPECT_GE(nearOn - nearOff, 5.0);
    // The base depth moves every seam a little (about -0.0013 everywhere): the far seam, where
    // nothing is near, stays close to the truth.
    EXPECT_GE(farOn, 45.0);
}
