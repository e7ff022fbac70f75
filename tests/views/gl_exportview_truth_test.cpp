// The export view's stitch against known truth: the synthetic camera photographs its smooth
// scene with both lenses, its lens text reaches the view through the "p" option, and the frame
// sets the view stitches through the real meshes are judged against the true panorama
// (latitude-weighted PSNR) and against the CPU reference stitch of the same meshes. Also the lens
// protector's rebuild, "no_stitch", flat and large sets, and the off-screen flat drawing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <opencv2/imgcodecs.hpp>

#include "render/PanoRenderer.h"
#include "render/PanoramaPrograms.h"
#include "stitch/BlendMask.h"
#include "tests/support/ImageMetrics.h"
#include "tests/support/StitchReference.h"
#include "tests/views/ExportViewTestSupport.h"
#include "views/HudView.h"

using StitchVideo::DecodeToStitch;

namespace {

constexpr int kLens = 1024, kPanoW = 2048, kPanoH = 1024;

struct Photo {
    cv::Mat lenses[2];
    cv::Mat truth;
    std::string text;
    std::string dir;
};

// The synthetic camera's two lens pictures of a scene kind, the scene's panorama and the lens text.
Photo takePhoto(const std::string& kind, const std::filesystem::path& dir) {
    Photo out;
    const std::string tool = orvex::test::binaryPath("tools/orvex_synthcam").string();
    auto r = orvex::test::run(tool + " photo --kind " + kind + " --size 1024 --out-dir " + dir.string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    r = orvex::test::run(tool + " scene --kind " + kind + " --width 2048 --height 1024 --out " +
                         (dir / "scene.png").string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    out.lenses[0] = cv::imread((dir / "lens0.png").string());
    out.lenses[1] = cv::imread((dir / "lens1.png").string());
    out.truth = cv::imread((dir / "scene.png").string());
    std::getline(std::ifstream(dir / "param.txt"), out.text);
    out.dir = dir.string();
    return out;
}

const Photo& photo() {
    static Photo p = takePhoto("smooth", orvex::test::tempDir());
    return p;
}

// The same camera photographing the grid scene, whose sharp edges show every resampling.
const Photo& gridPhoto() {
    static Photo p = takePhoto("grid", orvex::test::tempDir() / "grid");
    return p;
}

void parseOptions(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    gCommandLine.parse(int(argv.size()), argv.data());
}

class ExportViewTruth : public exportview_test::ExportViewTest {
protected:
    void SetUp() override {
        ExportViewTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_FALSE(photo().lenses[0].empty());
        ASSERT_EQ(photo().truth.cols, kPanoW);
        // The media as the command line opens it: a lens folder with its text in "p".
        parseOptions({"Orvex", "-i", photo().dir, "-p", photo().text});
        mMedia = StitchVideo::stitchInfoFromCommandLine(gCommandLine);
        mMedia.width = mMedia.height = kLens;
        mMedia.fps = 30;
    }
    void TearDown() override {
        parseOptions({"Orvex"});
        ExportViewTest::TearDown();
    }

    // Draws one set of the layout made from the photo's lenses and reads the stitched frame.
    cv::Mat stitch(Editor::ExportView& view, int yuvType, const std::array<cv::Mat, 2>& lenses) {
        DecodeToStitch set;
        EXPECT_TRUE(set.beginFill());
        exportview_test::fillSet(set, yuvType, lenses);
        set.publish(0);
        view.drawLensCorrectionFrame(&set, mCtx);
        set.pts.store(DecodeToStitch::kFree);
        return exportview_test::readStitched(view);
    }
    std::array<cv::Mat, 2> lenses() const { return {photo().lenses[0], photo().lenses[1]}; }

    Editor::UIPrograme mCtx;
};

}  // namespace

TEST_F(ExportViewTruth, StitchedSetsMatchTheSceneAndTheReference) {
    Editor::ExportView view(nullptr, mMedia);
    view.setLensProtected(-1);
    EXPECT_EQ(gStitchParamText, photo().text) << "the text given with \"p\" is the one stitched with";

    const cv::Mat rgba = stitch(view, 0, lenses());
    ASSERT_EQ(rgba.cols, kPanoW);
    ASSERT_EQ(rgba.rows, kPanoH);
    cv::imwrite(photo().dir + "/view_rgba.png", rgba);
    const cv::Mat sources[2] = {photo().lenses[0], photo().lenses[1]};
    const orvex::test::ReferenceStitch reference =
        orvex::test::stitchReference(sources, photo().text, kPanoW, kPanoH, 0);

    // At 56 dB the smooth scene is near the 8-bit rounding floor: the GPU rounds lens 1 into the
    // frame before it blends lens 0 over it, the reference rounds once, which costs about 1.4 dB
    // here. The 0.5 dB bound therefore applies to the grid scene below, where a misplaced or
    // wrongly blended lens shows; on the smooth scene the gap may not pass 1.5 dB.
    const double toTruth = orvex::test::wsPsnr(rgba, photo().truth);
    const double referenceToTruth = orvex::test::wsPsnr(reference.image, photo().truth);
    EXPECT_GE(toTruth, 35.0);
    EXPECT_GE(toTruth, referenceToTruth - 1.5);

    // The seam band on its own: where both lenses are blended.
    const cv::Mat seam = ~reference.singleLens;
    double coverage = 0;
    const double seamDb = orvex::test::maskedPsnr(rgba, photo().truth, seam, &coverage);
    const double seamReferenceDb = orvex::test::maskedPsnr(reference.image, photo().truth, seam);
    EXPECT_GE(seamDb, 35.0);
    std::printf(
        "RGBA: %.2f dB to the scene (reference %.2f dB); seam band %.1f %% of the frame: %.2f dB "
        "(reference %.2f dB)\n",
        toTruth, referenceToTruth, 100 * coverage, seamDb, seamReferenceDb);
    RecordProperty("ws_psnr_rgba_db", std::to_string(toTruth));
    RecordProperty("ws_psnr_reference_db", std::to_string(referenceToTruth));
    RecordProperty("seam_band_psnr_db", std::to_string(seamDb));

    // I420 and NV12 sets. 4:2:0 keeps a quarter of the chroma samples, which a truth with full
    // chroma resolution punishes: these sets cannot come within 1 dB of the RGBA set. Their
    // figure is set beside the RGBA sets of the very pictures their planes hold: libswscale's
    // 4:2:0 conversion back, and the same planes with chroma interpolated from the block centres;
    // and the two plane layouts must agree with each other. The sets reach 50.6 dB here, 1.25 dB
    // below libswscale's conversion of their planes (5.4 dB below the RGBA set); a chroma zero
    // taken as 0.5 instead of 128 / 255 loses 3 dB more.
    double layoutDb[3] = {0, 0, 0};
    for (const int yuvType : {1, 2}) {
        std::array<cv::Mat, 2> decoded, centred;
        for (int i = 0; i < 2; ++i) {
            const auto frame = exportview_test::yuvFrame(photo().lenses[i], yuvType == 2);
            decoded[size_t(i)] = orvex::test::swscaleYuvFrameToBgr(*frame);
            centred[size_t(i)] = orvex::test::centredYuvFrameToBgr(*frame);
        }
        const double same = orvex::test::wsPsnr(stitch(view, 0, decoded), photo().truth);
        const double sameCentred = orvex::test::wsPsnr(stitch(view, 0, centred), photo().truth);
        const double db = orvex::test::wsPsnr(stitch(view, yuvType, lenses()), photo().truth);
        layoutDb[yuvType] = db;
        std::printf(
            "%s: %.2f dB to the scene (RGBA of the same planes: %.2f dB by libswscale, %.2f dB with "
            "centred chroma)\n",
            yuvType == 1 ? "I420" : "NV12", db, same, sameCentred);
        EXPECT_GE(db, same - 1.5) << "layout " << yuvType;
        RecordProperty(yuvType == 1 ? "ws_psnr_i420_db" : "ws_psnr_nv12_db", std::to_string(db));
    }
    EXPECT_NEAR(layoutDb[1], layoutDb[2], 0.2);
}

TEST_F(ExportViewTruth, GridSceneWithinHalfADecibelOfTheReference) {
    const Photo& g = gridPhoto();
    ASSERT_FALSE(g.lenses[0].empty());
    const cv::Mat grid[2] = {g.lenses[0], g.lenses[1]};
    const cv::Mat& truth = g.truth;
    Editor::ExportView view(nullptr, mMedia);
    view.setLensProtected(-1);
    const cv::Mat drawn = stitch(view, 0, {grid[0], grid[1]});
    const auto reference = orvex::test::stitchReference(grid, photo().text, kPanoW, kPanoH, 0);
    const double db = orvex::test::wsPsnr(drawn, truth),
                 referenceDb = orvex::test::wsPsnr(reference.image, truth);
    std::printf("grid: %.2f dB to the scene (reference %.2f dB)\n", db, referenceDb);
    EXPECT_GE(db, referenceDb - 0.5);
}

TEST_F(ExportViewTruth, LensProtectorRebuildsRenderersAndRowMap) {
    Editor::ExportView view(nullptr, mMedia);
    view.setLensProtected(0);
    const cv::Mat plain = stitch(view, 0, lenses());
    ASSERT_NE(view.mRenderers[0], nullptr);

    view.setLensProtected(1);
    EXPECT_EQ(gLensProtected, 1);
    EXPECT_EQ(view.mRenderers[0], nullptr) << "renderers are rebuilt with the protected meshes";
    const cv::Mat guarded = stitch(view, 0, lenses());

    const cv::Mat sources[2] = {photo().lenses[0], photo().lenses[1]};
    const auto protectedReference = orvex::test::stitchReference(sources, photo().text, kPanoW, kPanoH, 1);
    const auto plainReference = orvex::test::stitchReference(sources, photo().text, kPanoW, kPanoH, 0);
    const double toProtected = orvex::test::wsPsnr(guarded, protectedReference.image);
    const double plainToPlain = orvex::test::wsPsnr(plain, plainReference.image);
    const double toPlain = orvex::test::wsPsnr(guarded, plainReference.image);
    std::printf("protected stitch: %.2f dB to its reference, %.2f dB to the plain one (plain: %.2f dB)\n",
                toProtected, toPlain, plainToPlain);
    EXPECT_GE(toProtected, 45.0);
    EXPECT_GE(plainToPlain, 45.0);
    EXPECT_GT(toProtected, toPlain + 3.0);

    // The row map is the blend mask of the protected meshes.
    const gf::DrawablePano mesh0(20, 1, 0, false, false), mesh1(20, 1, 1, false, false);
    int w = 0, h = 0;
    getBlendMaskSize(&w, &h);
    std::vector<uint8_t> expected(size_t(w) * h * 4, 0);
    buildBlendMask({mesh0.mTexcoords, mesh1.mTexcoords}, expected.data());
    // The texture holds the mask's first row (the zenith's) at v = 1, its last.
    cv::Mat rows(h, w * 4, CV_8U, expected.data());
    cv::flip(rows, rows, 0);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, view.mRowMap, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(orvex::test::readPixels(0, 0, w, h), expected);
    std::vector<uint8_t> plainMask(expected.size(), 0);
    gLensProtected = 0;
    const gf::DrawablePano plain0(20, 1, 0, false, false), plain1(20, 1, 1, false, false);
    buildBlendMask({plain0.mTexcoords, plain1.mTexcoords}, plainMask.data());
    EXPECT_NE(plainMask, expected) << "the protector must change the mask, or the check proves nothing";
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
}

TEST_F(ExportViewTruth, NoStitchShowsEachLensInItsHalf) {
    parseOptions({"Orvex", "-i", photo().dir, "-p", photo().text, "--no_stitch"});
    Editor::ExportView view(nullptr, mMedia);
    ASSERT_TRUE(view.mNoStitch);
    EXPECT_EQ(view.getViewAspect(), 2.0f) << "a lens folder";
    Editor::ExportView video(nullptr, [] {
        StitchVideo::StitchInfo m;
        m.url = "/nowhere/clip.mp4";
        m.width = 1920;
        m.height = 1080;
        return m;
    }());
    EXPECT_FLOAT_EQ(video.getViewAspect(), 1920.0f / 1080.0f) << "the media's own aspect";

    const cv::Mat sideBySide = stitch(view, 0, lenses());
    ASSERT_EQ(sideBySide.cols, kPanoW);
    for (int lens = 0; lens < 2; ++lens) {
        cv::Mat expected, half;
        cv::resize(photo().lenses[lens], expected, cv::Size(kPanoW / 2, kPanoH), 0, 0, cv::INTER_AREA);
        half = sideBySide(cv::Rect(lens * kPanoW / 2, 0, kPanoW / 2, kPanoH));
        EXPECT_GE(cv::PSNR(half, expected), 30.0) << "lens " << lens;
    }
}

TEST_F(ExportViewTruth, FlatAndLargeSetsKeepTheirSize) {
    Editor::ExportView view(nullptr, mMedia);
    view.setLensProtected(-1);

    // A flat 1920 x 1080 picture is drawn as it is.
    cv::Mat flat(1080, 1920, CV_8UC3);
    cv::randu(flat, 0, 255);
    cv::GaussianBlur(flat, flat, cv::Size(0, 0), 3);
    DecodeToStitch set;
    ASSERT_TRUE(set.beginFill());
    exportview_test::fillFlatSet(set, flat);
    ASSERT_TRUE(set.isPano);
    set.publish(0);
    view.drawLensCorrectionFrame(&set, mCtx);
    set.pts.store(DecodeToStitch::kFree);
    cv::Mat drawn = exportview_test::readStitched(view);
    ASSERT_EQ(drawn.cols, 1920);
    ASSERT_EQ(drawn.rows, 1080);
    // Held top row first, as a stitched panorama is.
    EXPECT_LE(cv::norm(drawn, flat, cv::NORM_INF), 1.0);

    // A 3840 x 1920 dual-fisheye set: a 3840 x 1920 panorama of the scene.
    std::array<cv::Mat, 2> large;
    for (int i = 0; i < 2; ++i)
        cv::resize(photo().lenses[i], large[size_t(i)], cv::Size(1920, 1920), 0, 0, cv::INTER_CUBIC);
    const cv::Mat pano = stitch(view, 1, large);
    ASSERT_EQ(pano.cols, 3840);
    ASSERT_EQ(pano.rows, 1920);
    cv::Mat truth;
    cv::resize(photo().truth, truth, pano.size(), 0, 0, cv::INTER_CUBIC);
    EXPECT_GE(orvex::test::wsPsnr(pano, truth), 35.0);
}

TEST_F(ExportViewTruth, OffScreenFlatViewDrawsThePanoramaAndKeepsTheProjection) {
    Editor::ExportView view(nullptr, mMedia);
    view.setLensProtected(-1);
    const cv::Mat stitched = stitch(view, 0, lenses());

    view.setFlatView(true);
    EXPECT_FALSE(view.mHudView->mVisible);
    EXPECT_TRUE(view.mPanoViews[0]->mFlat);
    Matrix4 sentinel;
    sentinel.setOrtho(0, 123, 0, 45, -100, 100);
    gUIProjection = sentinel;

    FboBuffer target(GL_RGBA);
    const GLint previous = target.begin(1920, 960);
    glViewport(0, 0, 1920, 960);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    view.setRect(Editor::UIRect(0, 0, 0, 0), Editor::UIRect(0, 1920, 0, 960));
    EXPECT_EQ(view.mPanoViews[0]->mRect, Editor::UIRect(0, 1920, 0, 960));
    EXPECT_FALSE(view.mPanoViews[1]->mVisible);
    view.draw(mCtx);
    const auto pixels = orvex::test::readPixels(0, 0, 1920, 960);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(gUIProjection[size_t(i)], sentinel[size_t(i)]) << i;

    cv::Mat drawn;
    cv::cvtColor(cv::Mat(960, 1920, CV_8UC4, const_cast<uint8_t*>(pixels.data())), drawn, cv::COLOR_RGBA2BGR);
    cv::Mat expected, truth;
    cv::resize(stitched, expected, drawn.size(), 0, 0, cv::INTER_AREA);
    cv::resize(photo().truth, truth, drawn.size(), 0, 0, cv::INTER_AREA);
    cv::imwrite(photo().dir + "/offscreen_flat.png", drawn);
    cv::Mat flipped;
    cv::flip(drawn, flipped, 0);
    const double asIs = orvex::test::wsPsnr(drawn, expected),
                 upsideDown = orvex::test::wsPsnr(flipped, expected);
    std::printf(
        "off-screen flat view: %.2f dB to the stitched frame (%.2f dB flipped), %.2f dB to the scene\n", asIs,
        upsideDown, orvex::test::wsPsnr(drawn, truth));
    EXPECT_GE(std::max(asIs, upsideDown), 35.0);
}

// The folded view pass (the lenses sampled once, through their meshes, where each output
// direction turns to) against the CPU reference stitch evaluated at the turned directions, and
// the two-pass picture (the stitched frame resampled by the same rotation) beside it: the fold
// must come closer to the reference, since it skips the stitched frame's blur, which the grid
// scene's sharp lines show.
TEST_F(ExportViewTruth, FoldedViewIsTheReferenceStitchThroughTheSameRotation) {
    Editor::ExportView view(nullptr, mMedia);
    view.setLensProtected(-1);
    ASSERT_TRUE(view.mFoldViews);
    DecodeToStitch set;
    ASSERT_TRUE(set.beginFill());
    const Photo& grid = gridPhoto();
    ASSERT_FALSE(grid.lenses[0].empty());
    exportview_test::fillSet(set, 2, {grid.lenses[0], grid.lenses[1]});
    set.publish(0);
    view.drawLensCorrectionFrame(&set, mCtx);
    set.pts.store(DecodeToStitch::kFree);
    const gf::FoldedLenses* folded = view.foldedLenses();
    ASSERT_NE(folded, nullptr) << "an NV12 set of the lens grid is folded";

    // The reference reads the lenses as the GPU reads the NV12 planes: chroma interpolated
    // between the 2 x 2 blocks' centres.
    cv::Mat centred[2];
    for (int i = 0; i < 2; ++i)
        centred[i] = orvex::test::centredYuvFrameToBgr(*exportview_test::yuvFrame(grid.lenses[i], true));

    const auto turn = [](double yawDeg, double pitchDeg) {
        const double y = yawDeg * M_PI / 180, p = pitchDeg * M_PI / 180;
        const cv::Matx33d ry(std::cos(y), 0, std::sin(y), 0, 1, 0, -std::sin(y), 0, std::cos(y));
        const cv::Matx33d rx(1, 0, 0, 0, std::cos(p), -std::sin(p), 0, std::sin(p), std::cos(p));
        return cv::Matx33d(rx * ry);
    };
    // Unturned, the view pass reads the stitched frame at its own pixel centres, a copy: the fold
    // may only lose the rounding of its trigonometry. Turned, the stitched frame's resampling
    // costs 7 dB here.
    const struct {
        const char* name;
        cv::Matx33d rotation;
        double minGainDb;
    } cases[] = {{"unturned", cv::Matx33d::eye(), -1.5}, {"turned 25 / 15 degrees", turn(25, 15), 3.0}};

    const auto readTarget = [] { return exportview_test::readBgr(kPanoW, kPanoH); };
    FboBuffer target(GL_RGBA);
    const GLint previous = target.begin(kPanoW, kPanoH);
    glViewport(0, 0, kPanoW, kPanoH);
    const Matrix4 identity;
    for (const auto& c : cases) {
        float nine[9 * 9];
        for (int m = 0; m < 9; ++m)
            for (int k = 0; k < 9; ++k) nine[9 * m + k] = float(c.rotation.val[k]);
        // Pixel by pixel (the sphere's pass) and through the turned lens meshes (the flat pass).
        mCtx.mStabilizationProgram.drawFolded(identity.data(), nine, 9, *folded, view.rowMapTexture(), mCtx.mQuad);
        const cv::Mat once = readTarget();
        mCtx.mStabilizationProgram.drawFoldedFlat(1.0f, nine, 9, *folded, view.rowMapTexture(), mCtx.mQuad);
        const cv::Mat meshes = readTarget();
        {
            // Most triangles are drawn whole, once (near the poles and the seam they are not); the
            // pixels are those of every triangle drawn apart in the three copies. So too under
            // nine rotations a little apart, blended along the rows as a rolling shutter's.
            float spread[9 * 9];
            for (int m = 0; m < 9; ++m) {
                const cv::Matx33d r = turn(2.0 * m, 1.0 * m) * c.rotation;
                for (int k = 0; k < 9; ++k) spread[9 * m + k] = float(r.val[k]);
            }
            for (const float* rotations : {static_cast<const float*>(nine), static_cast<const float*>(spread)}) {
                mCtx.mStabilizationProgram.drawFoldedFlat(1.0f, rotations, 9, *folded, view.rowMapTexture(),
                                                          mCtx.mQuad);
                const cv::Mat split = readTarget();
                EXPECT_GT(folded->meshes[0]->whole().mIndexCount, 2 * folded->meshes[0]->apart().mIndexCount)
                    << c.name;
                for (gf::FoldedMesh* mesh : folded->meshes) mesh->setWholeMargin(M_PI);
                mCtx.mStabilizationProgram.drawFoldedFlat(1.0f, rotations, 9, *folded, view.rowMapTexture(),
                                                          mCtx.mQuad);
                EXPECT_EQ(folded->meshes[0]->whole().mIndexCount, 0) << c.name;
                EXPECT_EQ(cv::norm(readTarget(), split, cv::NORM_INF), 0.0) << c.name;
                for (gf::FoldedMesh* mesh : folded->meshes) mesh->setWholeMargin(gf::FoldedMesh::kWholeMargin);
                // Lens 1 is opaque and drawn first, unblended, without the triangles lens 0 covers
                // at full weight: the same pixels as every triangle of it blended.
                EXPECT_TRUE(folded->meshes[1]->opaque());
                const int hiddenFrom =
                    folded->meshes[1]->whole().mIndexCount + folded->meshes[1]->apart().mIndexCount;
                folded->meshes[1]->hideBeneath(nullptr);
                mCtx.mStabilizationProgram.mFirstLensUnblended = false;
                mCtx.mStabilizationProgram.drawFoldedFlat(1.0f, rotations, 9, *folded, view.rowMapTexture(),
                                                          mCtx.mQuad);
                mCtx.mStabilizationProgram.mFirstLensUnblended = true;
                const int all =
                    folded->meshes[1]->whole().mIndexCount + folded->meshes[1]->apart().mIndexCount;
                EXPECT_GT(all, hiddenFrom + hiddenFrom / 20) << c.name;
                EXPECT_EQ(cv::norm(readTarget(), split, cv::NORM_INF), 0.0) << c.name;
                folded->meshes[1]->hideBeneath(folded->meshes[0]);
            }
        }
        // Asking for the stitched frame stitches it (and binds the target again).
        const GLuint stitched = view.stitchedFrame()->mTexture;
        mCtx.mStabilizationProgram.draw(identity.data(), nine, 9, stitched, view.rowMapTexture(), mCtx.mQuad);
        const cv::Mat twice = readTarget();
        const cv::Mat reference =
            orvex::test::stitchReferenceTurned(centred, photo().text, kPanoW, kPanoH, c.rotation.val);
        const double onceDb = orvex::test::wsPsnr(once, reference), twiceDb = orvex::test::wsPsnr(twice, reference),
                     meshesDb = orvex::test::wsPsnr(meshes, reference);
        std::printf("%s: folded %.2f dB to the reference (through the turned meshes %.2f dB), stitched and "
                    "resampled %.2f dB\n",
                    c.name, onceDb, meshesDb, twiceDb);
        cv::imwrite(grid.dir + "/folded.png", once);
        cv::imwrite(grid.dir + "/folded_meshes.png", meshes);
        EXPECT_GE(onceDb, 45.0) << c.name;
        EXPECT_GE(onceDb, twiceDb + c.minGainDb) << c.name;
        EXPECT_GE(meshesDb, 45.0) << c.name;
        EXPECT_GE(meshesDb, twiceDb + c.minGainDb) << c.name;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    checkGlError("folded view test");
}
