// The export job end to end: the scene view with its frame-index mark pushed at known times
// through the GPU slots, RGBA to YUV, the read-back, the encoder and the muxer; judged by ffprobe,
// ffmpeg, the mark of every decoded frame and its PSNR against libswscale's conversion of the view.
#include "tests/export/ExportTestUtil.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>

#include "export/ExportPaths.h"
#include "stitch/SpatialMedia.h"

using namespace export_test;
namespace fs = std::filesystem;

// Every glFinish of this program passes here on its way to the driver: the calls made on the
// job's encoder thread are counted.
std::atomic<int> gEncoderFinishes{0};

extern "C" void glFinish() {
    using Finish = void (*)();
    static const Finish driver = reinterpret_cast<Finish>(dlsym(RTLD_NEXT, "glFinish"));
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    if (std::strcmp(name, "encodeRun") == 0) ++gEncoderFinishes;
    if (driver) driver();
}

namespace {

struct SizeCase {
    const char* codec;
    const char* codecName;
    int width, height;
};

class ExportJobSizes : public ExportJob, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ExportJobSizes, EveryPushedFrameArrivesInOrderAndClose) {
    const SizeCase c = GetParam();
    constexpr int kFrames = 36;
    const auto info = exportInfo(std::string("job_") + c.codec + "_" + std::to_string(c.width) + ".mp4",
                                 c.codec, c.width, c.height);
    Outcome outcome;
    runExport(info, evenTimes(kFrames), outcome);
    EXPECT_TRUE(outcome.success);
    EXPECT_GT(outcome.cost, 0);
    EXPECT_EQ(outcome.lastProgress, 1.0f);

    const std::string video = probeStream(info.outputPath, "v:0");
    EXPECT_EQ(probeValue(video, "codec_name"), c.codecName);
    EXPECT_EQ(probeValue(video, "r_frame_rate"), "30/1");
    // Frames are 33,333 us apart, so the mean rate is a hair above 30.
    const std::string avg = probeValue(video, "avg_frame_rate");
    ASSERT_NE(avg.find('/'), std::string::npos) << avg;
    EXPECT_NEAR(std::stod(avg.substr(0, avg.find('/'))) / std::stod(avg.substr(avg.find('/') + 1)), 30.0,
                0.01);
    EXPECT_EQ(probeValue(video, "nb_frames"), std::to_string(kFrames));
    EXPECT_EQ(probeValue(video, "width"), std::to_string(c.width));
    EXPECT_EQ(probeValue(video, "height"), std::to_string(c.height & ~1));
    EXPECT_NEAR(std::stod(probeValue(probeFormat(info.outputPath), "duration")), kFrames / 30.0, 0.04);
    const auto times = packetTimes(info.outputPath, "v:0");
    ASSERT_EQ(times.size(), size_t(kFrames));
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << i;
    expectDecodesClean(info.outputPath);

    const int w = c.width, h = c.height & ~1;
    const auto frames = decodeFrames(info.outputPath, w, h);
    ASSERT_EQ(frames.size(), size_t(kFrames));
    double worst = 99;
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(orvex::test::readFrameBarcode(frames[i].data(), w, w, h), i) << "frame " << i;
        if (i % 7 == 0)
            worst = std::min(worst, scenePsnr(frames[i], referenceYuv(*mView, *mCtx, i, w, h), w, h));
    }
    // The smooth scene at crf 28 ultrafast (the mark's hard-edged cells, judged above, left out).
    EXPECT_GE(worst, 35.0) << c.codec << " " << w << "x" << h;
    RecordProperty("worst_psnr_db", std::to_string(worst));
    std::printf("PSNR %s %dx%d: worst %.2f dB\n", c.codec, w, h, worst);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ExportJobSizes,
                         ::testing::Values(SizeCase{"h264", "h264", 256, 128},
                                           SizeCase{"h264", "h264", 320, 180},
                                           SizeCase{"h265", "hevc", 256, 128},
                                           SizeCase{"h265", "hevc", 320, 181}),
                         [](const auto& info) {
                             return std::string(info.param.codec) + "_" + std::to_string(info.param.width) +
                                    "x" + std::to_string(info.param.height);
                         });

// The file at the target is the user's until an export is complete: a stop half-way reports
// false and leaves it as it was, with no partial file beside it.
TEST_F(ExportJob, AStopHalfWayReportsFalseAndLeavesTheTargetAsItWas) {
    const auto info = exportInfo("job_stopped.mp4", "h264", 256, 128);
    const std::string old = "the user's earlier export";
    std::ofstream(info.outputPath) << old;
    Outcome outcome;
    runExport(info, evenTimes(40), outcome, nullptr, 20);
    EXPECT_FALSE(outcome.success);
    std::ifstream in(info.outputPath);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, old);
    EXPECT_FALSE(fs::exists(Editor::partialOutputPath(info.outputPath)));
}

// A complete export replaces the file at the target and leaves no partial file.
TEST_F(ExportJob, ACompleteExportReplacesTheTarget) {
    const auto info = exportInfo("job_replaced.mp4", "h264", 256, 128);
    std::ofstream(info.outputPath) << "older";
    Outcome outcome;
    runExport(info, evenTimes(6), outcome);
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(decodeFrames(info.outputPath, 256, 128).size(), 6u);
    EXPECT_FALSE(fs::exists(Editor::partialOutputPath(info.outputPath)));
}

// The encoder reads each picture back synchronously: it has nothing to drain after a frame, and
// a full drain would keep the renderer from running ahead.
TEST_F(ExportJob, TheEncoderThreadDoesNotDrainTheRendererPerFrame) {
    const auto info = exportInfo("job_no_finish.mp4", "h264", 256, 128);
    gEncoderFinishes = 0;
    Outcome outcome;
    runExport(info, evenTimes(12), outcome);
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(decodeFrames(info.outputPath, 256, 128).size(), 12u);
    EXPECT_EQ(gEncoderFinishes.load(), 0);
}

// The player never delivers a frame: the job gives up by itself.
TEST_F(ExportJob, NoFrameEverEndsTheExport) {
    const auto info = exportInfo("job_no_frame.mp4", "h264", 256, 128);
    std::ofstream(info.outputPath) << "older";
    Outcome outcome;
    Editor::RecordUtil job(info, nullptr, KeptRangeVector{{0, 1000000}}, outcome.finishedCallback(),
                           outcome.progressCallback(), std::make_shared<KeyFrameSnapshot>());
    job.mNoFrameLimitMs = 300;
    ASSERT_TRUE(outcome.wait(20));
    EXPECT_FALSE(outcome.success);
    EXPECT_NE(job.failureCause().find("no frame"), std::string::npos) << job.failureCause();
    EXPECT_EQ(fs::file_size(info.outputPath), 5u);
}

TEST_F(ExportJob, AnUnwritableOutputFailsAtOnce) {
    const auto info = exportInfo("no/such/folder/out.mp4", "h264", 256, 128);
    Outcome outcome;
    Editor::RecordUtil job(info, nullptr, KeptRangeVector{{0, 1000000}}, outcome.finishedCallback(),
                           outcome.progressCallback(), std::make_shared<KeyFrameSnapshot>());
    ASSERT_TRUE(outcome.wait(20));
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.cost, 0);
    EXPECT_FALSE(job.pushFrame(0, mView.get(), *mCtx));
    EXPECT_NE(job.failureCause().find("does not exist"), std::string::npos) << job.failureCause();
}

// A recording folder whose preview carries spherical XML and a camera-information box, or
// (`tagged` false) is plain video as any other program writes it.
StitchVideo::StitchInfo recordingWithPreview(const char* name = "REC_0001", bool tagged = true) {
    const fs::path folder = orvex::test::tempDir() / name;
    fs::create_directories(folder);
    const fs::path preview = folder / "preview.mp4";
    mustRun("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=128x64:rate=30 -frames:v 5 -c:v libx264 " +
            quote(preview));
    if (tagged) EXPECT_EQ(spatialMediaInject(preview.c_str(), true, false, "Model-7", "Zorith", "fw1", "", ""), 0);
    StitchVideo::StitchInfo source;
    source.url = folder.string();
    source.workDir = folder.string();
    return source;
}

TEST_F(ExportJob, CarriesTheSourcesSphericalAndCameraMetadata) {
    const StitchVideo::StitchInfo recording = recordingWithPreview();
    const StitchVideo::StitchInfo plain = recordingWithPreview("REC_0002", false);
    const fs::path photo = orvex::test::tempDir() / "photo.jpg";
    mustRun("python3 " + quote(orvex::test::sourcePath("tools/mp4fixture/mp4fixture.py")) + " jpeg " +
            quote(photo) + " --exif 'make=Lumo' --exif 'model=P-360' --exif 'software=2.1'");
    StitchVideo::StitchInfo still;
    still.url = photo.string();
    struct Case {
        const char* name;
        const StitchVideo::StitchInfo* source;
        bool pano;
        const char* make;
        const char* model;
    };
    const Case cases[] = {{"meta_rec_pano.mp4", &recording, true, "Zorith", "Model-7"},
                          {"meta_rec_flat.mp4", &recording, false, "Zorith", "Model-7"},
                          {"meta_photo_pano.mp4", &still, true, "Lumo", "P-360"},
                          // A panorama is tagged as one even when its source says nothing.
                          {"meta_plain_pano.mp4", &plain, true, "", ""},
                          {"meta_plain_flat.mp4", &plain, false, "", ""}};
    for (const Case& c : cases) {
        auto info = exportInfo(c.name, "h264", 256, 128);
        info.isPano = c.pano;
        Outcome outcome;
        runExport(info, evenTimes(6), outcome, c.source);
        EXPECT_TRUE(outcome.success) << c.name;
        const std::string streams = mustRun("ffprobe -v error -show_streams " + quote(info.outputPath));
        EXPECT_EQ(streams.find("Spherical Mapping") != std::string::npos, c.pano) << c.name << "\n"
                                                                                  << streams;
        const std::string format = probeFormat(info.outputPath);
        EXPECT_EQ(probeValue(format, "TAG:make"), c.make) << c.name;
        EXPECT_EQ(probeValue(format, "TAG:model"), c.model) << c.name;
        expectDecodesClean(info.outputPath);
    }
}

}  // namespace
