// The explorer's tile of a two-lens recording against the true scene: a synthetic recording
// whose camera differs from the built-in lens text (its rear lens turned a few degrees) is
// stitched with its own "param.txt", as the player stitches it, and the tile
// then shows the scene as the tile of the same scene recorded by the built-in camera does;
// stitched with the built-in text it would show a torn seam. The tile lends its text to the lens meshes and
// gives the player's back.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "camera/FileItemThumb.h"
#include "camera/FileItemThumbCache.h"
#include "camera/FileItemThumbMaker.h"
#include "gl/ProgramBase.h"
#include "panels/ExplorerThumbRender.h"
#include "render/UIPrograme.h"
#include "stitch/BuiltinParamTexts.h"
#include "stitch/ParamSource.h"
#include "tests/render/RenderTestUtil.h"
#include "tests/support/TestSupport.h"
#include "tests/views/PanoReprojection.h"

using namespace Editor;
namespace fs = std::filesystem;

namespace {

// Lens 1 turned 4 degrees further round than the built-in camera's.
constexpr char kOwnCamera[] = "V210,H2,D0,E0,P0,R0;V210,Y184,H2,D0,E0,P0,R0";
// The camera of the built-in thumbnail text (tools/paramtexts/records.txt).
constexpr char kBuiltinCamera[] = "V210,H2,D0,E0,P0,R0;V210,Y180,H2,D0,E0,P0,R0";
constexpr int kTile = 200;

// A holder of an RGB picture uploaded row 0 first, as the worker and the cache upload theirs.
std::unique_ptr<FileItemThumb> holderOf(const cv::Mat& rgb, const std::string& param) {
    auto holder = std::make_unique<FileItemThumb>();
    holder->texture = createTextureObject(GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, rgb.cols, rgb.rows, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data);
    glBindTexture(GL_TEXTURE_2D, 0);
    holder->width = rgb.cols;
    holder->height = rgb.rows;
    holder->paramText = param;
    return holder;
}

// The tile's picture (RGB, rows in GL order).
cv::Mat tileOf(UIPrograme& ctx, const FileItemThumb& holder) {
    const GLuint texture = renderExplorerThumb(ctx, holder, kTile, kTile);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    cv::Mat rgba(kTile, kTile, CV_8UC4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kTile, kTile, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
    cv::Mat rgb;
    cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
    return rgb;
}

void keep(const std::string& name, const cv::Mat& rgb) {
    const fs::path dir = fs::path(std::getenv("ORVEX_BINARY_DIR")) / "screenshots";
    fs::create_directories(dir);
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    cv::flip(bgr, bgr, 0);
    cv::imwrite((dir / name).string(), bgr);
}

// How far the tile's grid markers lie from where the truth's are: the largest distance in
// pixels over the markers the truth shows whole, and how many those are. A marker gone from the
// tile is as far off as it gets.
std::pair<double, int> markerError(const cv::Mat& rgbTile, const cv::Mat& rgbTruth) {
    cv::Mat tile, truth;
    cv::cvtColor(rgbTile, tile, cv::COLOR_RGB2BGR);
    cv::cvtColor(rgbTruth, truth, cv::COLOR_RGB2BGR);
    double worst = 0;
    int markers = 0;
    for (const synthcam::Marker& m : synthcam::gridMarkers()) {
        const panoview_test::Blob expected = panoview_test::findBlob(truth, m.colour);
        if (expected.count < 12 || expected.touchesEdge) continue;
        const panoview_test::Blob got = panoview_test::findBlob(tile, m.colour);
        ++markers;
        worst = std::max(worst,
                         got.count < 6 ? double(kTile) : std::hypot(got.x - expected.x, got.y - expected.y));
    }
    return {worst, markers};
}

class ExplorerThumbGl : public orvex::test::GlTest {};

// A still synthetic recording of the grid scene by the camera `record` describes.
fs::path recording(const std::string& name, const std::string& record) {
    const fs::path dir = orvex::test::tempDir() / name;
    const auto made = orvex::test::run(orvex::test::binaryPath("tools/orvex_synthcam").string() +
                                       " recording --kind grid --size 256 --frames 10 --still --audio none"
                                       " --record '" +
                                       record + "' --tools " + std::string(ORVEX_SOURCE_DIR) +
                                       "/tools --out-dir " + dir.string());
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return dir;
}

TEST_F(ExplorerThumbGl, ARecordingTileIsStitchedWithItsOwnLensText) {
    // The truth: the same scene recorded by the camera the built-in text describes.
    const fs::path ideal = recording("ideal_camera", kBuiltinCamera);
    const fs::path dir = recording("own_camera", kOwnCamera);
    ASSERT_FALSE(HasFailure());

    // The worker takes the folder's own text; a folder without one, or with no lens text in it,
    // leaves the tile to the built-in text.
    std::string stored;
    std::getline(std::ifstream(dir / "param.txt"), stored);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(FileItemThumbMaker::recordingParamText(dir.string()), stored);
    const fs::path bare = orvex::test::tempDir() / "bare";
    fs::create_directories(bare);
    EXPECT_EQ(FileItemThumbMaker::recordingParamText(bare.string()), "");
    std::ofstream(bare / "param.txt") << "not-a-lens-text\n";
    EXPECT_EQ(FileItemThumbMaker::recordingParamText(bare.string()), "");

    ThumbMediaValues values;
    const cv::Mat pair = FileItemThumbMaker::makeRecordingThumb(dir.string(), nullptr, values);
    ASSERT_EQ(pair.size(), cv::Size(640, 320));
    const cv::Mat idealPair = FileItemThumbMaker::makeRecordingThumb(ideal.string(), nullptr, values);
    ASSERT_EQ(idealPair.size(), cv::Size(640, 320));

    UIPrograme ctx;
    gStitchParamText = "PE-the-player's-own-text";
    const cv::Mat truth = tileOf(ctx, *holderOf(idealPair, ""));
    const cv::Mat own = tileOf(ctx, *holderOf(pair, stored));
    EXPECT_EQ(gStitchParamText, "PE-the-player's-own-text") << "the player's text is given back";
    EXPECT_EQ(ctx.mPanoListText, stored);
    const cv::Mat builtin = tileOf(ctx, *holderOf(pair, ""));
    EXPECT_EQ(ctx.mPanoListText, builtinThumbnailParamText()) << "the meshes follow the text";
    gStitchParamText.clear();
    keep("explorer_tile_truth.png", truth);
    keep("explorer_tile_own_lens_text.png", own);
    keep("explorer_tile_builtin_lens_text.png", builtin);

    const auto [ownError, markers] = markerError(own, truth);
    const double builtinError = markerError(builtin, truth).first;
    std::printf(
        "tile markers against the true scene's (%d markers): own lens text within %.2f px, "
        "built-in text within %.2f px\n",
        markers, ownError, builtinError);
    EXPECT_GE(markers, 4);
    EXPECT_LE(ownError, 1.5);
    EXPECT_GE(builtinError, 3.0);
}

}  // namespace
