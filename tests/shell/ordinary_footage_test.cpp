// Ordinary footage: the synthetic camera's still scene re-encoded by ffmpeg as any other program
// writes H.264 (limited range, BT.709 or BT.601, tagged or not, no camera metadata). The
// window-less panorama export of it reads as 360-degree media in ffprobe and exiftool and matches
// the scene as closely as FFmpeg's own v360 stitch of the same lens files (WS-PSNR against the
// scene's truth).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "LensRecord.h"
#include "SynthCamera.h"
#include "SynthScene.h"
#include "tests/shell/OrvexProcess.h"
#include "tests/support/PanoJudge.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using orvex::test::OrvexProcess;

namespace {

std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string output(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
    return text;
}

constexpr int kLens = 256, kW = 512, kH = 256, kFrames = 6;

}  // namespace

TEST(OrdinaryFootage, AnExportOfLimitedRangeLensFilesIsTaggedAndMatchesV360) {
    const fs::path dir = orvex::test::tempDir() / "ordinary";
    const fs::path rec = dir / "camera";
    const std::string binary = std::getenv("ORVEX_BINARY_DIR");
    ASSERT_EQ(std::system((quote(binary + "/tools/orvex_synthcam") + " recording --still --out-dir " +
                           quote(rec.string()) + " --tools " + quote(orvex::test::sourcePath("tools").string()) +
                           " --size " + std::to_string(kLens) + " --frames " + std::to_string(kFrames) +
                           " --audio none")
                              .c_str()),
              0);
    synthcam::SynthCamera camera;
    ASSERT_TRUE(camera.init("", 0));
    synthcam::LensRecord lensText;
    ASSERT_TRUE(lensText.parse(camera.plainText(), 0));
    char fov[32];
    std::snprintf(fov, sizeof fov, "%g", lensText.V);
    const cv::Mat truth = synthcam::renderEquirect(synthcam::SceneKind::Smooth, kW, kH, 2);
    const cv::Mat mask = orvex::test::measureMask(camera, kLens, kW, kH);
    const std::vector<int> judged = {1, kFrames / 2, kFrames - 2};

    // "camera" first: the synthetic camera's own files, as they are (tagged). Every other kind
    // holds the same pictures and must come out as close to the scene.
    double cameraDb = 0;
    for (const char* kind : {"camera", "tv709", "tv601", "untagged"}) {
        SCOPED_TRACE(kind);
        fs::path lenses = rec;
        if (std::string(kind) != "camera") {
            lenses = dir / kind;
            ASSERT_EQ(std::system((quote(orvex::test::sourcePath("tools/ordinaryfootage/make_ordinary_footage.sh")
                                             .string()) +
                                   " " + quote(rec.string()) + " " + quote(lenses.string()) + " " + kind)
                                      .c_str()),
                      0);
        }
        const fs::path pano = dir / (std::string(kind) + "_pano.mp4");
        OrvexProcess orvex({"--console", "--export_pano", "-w", std::to_string(kW), "-h", std::to_string(kH),
                            "-i", lenses.string(), "-o", pano.string()},
                           {"SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=offscreen"}, std::string("ordinary_") + kind);
        ASSERT_EQ(orvex.wait(300), 0) << orvex.output();
        const std::string streams = output("ffprobe -v error -show_streams -select_streams v:0 " + quote(pano.string()));
        EXPECT_NE(streams.find("side_data_type=Spherical Mapping"), std::string::npos) << streams;
        EXPECT_NE(streams.find("color_range=pc"), std::string::npos) << "the output is tagged as what it holds";
        const std::string exif = output("exiftool -s -XMP-GSpherical:all " + quote(pano.string()));
        EXPECT_NE(exif.find("ProjectionType"), std::string::npos) << exif;
        EXPECT_NE(exif.find("equirectangular"), std::string::npos) << exif;

        const fs::path v360 = dir / (std::string(kind) + "_v360.mp4");
        ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -i " + quote((lenses / "0.mp4").string()) + " -i " +
                               quote((lenses / "1.mp4").string()) + " -filter_complex " +
                               quote("[0:v][1:v]hstack=inputs=2,v360=input=dfisheye:output=e:ih_fov=" +
                                     std::string(fov) + ":iv_fov=" + fov + ":w=" + std::to_string(kW) +
                                     ":h=" + std::to_string(kH)) +
                               " -an -c:v libx264 -preset ultrafast -crf 28 " + quote(v360.string()))
                                  .c_str()),
                  0);
        const auto ours = orvex::test::judge(
            orvex::test::decodeFrames(pano, judged, kW, kH, dir / "judged.bgr"), truth, mask);
        const auto theirs = orvex::test::judge(
            orvex::test::decodeFrames(v360, judged, kW, kH, dir / "judged.bgr"), truth, mask);
        ASSERT_EQ(ours.judged, int(judged.size()));
        ASSERT_EQ(theirs.judged, int(judged.size()));
        std::printf("%s: WS-PSNR against the scene: export %.2f dB, v360 %.2f dB\n", kind, ours.db, theirs.db);
        RecordProperty(std::string(kind) + "_export_db", std::to_string(ours.db));
        RecordProperty(std::string(kind) + "_v360_db", std::to_string(theirs.db));
        EXPECT_GT(ours.db, theirs.db - 1.0);
        if (std::string(kind) == "camera") cameraDb = ours.db;
        // The re-encoding loses a little by itself (BT.601 more: its lens files are 42 dB from the
        // camera's where BT.709's are 46 dB); read with the camera's full-range BT.709, the
        // contrast is squeezed and the scene is 3.4 dB further.
        EXPECT_GT(ours.db, cameraDb - 2.0) << "read with the camera's full-range BT.709, the contrast is squeezed";
    }
}
