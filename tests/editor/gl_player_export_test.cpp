// The window-less export of the start-up options through the player panel, in process: the panel
// opens a synthetic recording, its clock plays the recording into the exporting panel (option
// "console"), and the program events are delivered as the main window would until the panel
// asks the program to end. The files are judged by ffprobe (codec, size, rate, duration, sound,
// spherical metadata), by the frame-index marks read back from the decoded frames, and by the
// stitched panorama against the synthetic scene (latitude-weighted PSNR); a still of a photo by
// PSNR against the photo and by exiftool. Failures must leave a failed result and no file.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "SynthScene.h"
#include "base/CommandLine.h"
#include "base/UserDataFolder.h"
#include "base/UserEvent.h"
#include "editor/ExportView.h"
#include "editor/ExportingPanel.h"
#include "editor/PlayerPanel.h"
#include "editor/RecordUtil.h"
#include "editor/StillExport.h"
#include "media/AudioPacket.h"
#include "media/StitchInfo.h"
#include "render/UIPrograme.h"
#include "tests/editor/HeadlessExportJudge.h"
#include "tests/media/MediaTestUtil.h"
#include "tests/media/RecordingFolder.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FrameBarcode.h"
#include "tests/support/GlTestContext.h"
#include "tests/support/ImageMetrics.h"
#include "timeline/KeptRanges.h"
#include "timeline/KeyFrameManager.h"

namespace {

void setOptions(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"Orvex"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    gCommandLine.parse(static_cast<int>(argv.size()), argv.data());
}

struct ExportRun {
    int init = -1;    // PlayerPanel::init
    int result = -1;  // the exporting panel's outcome: 0 complete, 1 failed, -1 it never ended
    int64_t outputDurationUs = 0;
};

class PlayerExport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(orvex::test::loadRecording("h264", mRec));
        ORVEX_REQUIRE_GL(mGl);
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        mCtx = std::make_unique<Editor::UIPrograme>();
    }
    void TearDown() override {
        mCtx.reset();
        setOptions({});
        gStitchInfo = StitchVideo::StitchInfo();
        gKeyFrameManager.clear();
        SDL_Quit();
    }

    // Opens the recording as the program does with these options and draws the panel, handing
    // it the program events, until the exporting panel ends the program (SDL_QUIT) or `seconds`
    // pass. `destroyAfterFrames` > 0 deletes the panel once that many frames were shown, as the
    // program's end does.
    // `eachDraw` runs after every draw of the panel.
    ExportRun runExport(const std::vector<std::string>& options, double seconds = 240,
                        int destroyAfterFrames = 0,
                        const std::function<void(Editor::PlayerPanel&)>& eachDraw = {}) {
        ExportRun run;
        setOptions(options);
        gStitchInfo = StitchVideo::stitchInfoFromCommandLine(gCommandLine);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        StitchVideo::AudioPacket hub;
        auto panel = std::make_unique<Editor::PlayerPanel>(nullptr, nullptr, [this] { return mNowNs; });
        // The demux thread of lens 0 fills the hub the export takes its sound from.
        panel->decodeState().mAudioHub = &hub;
        run.init = panel->init(gStitchInfo, mGl.display(), mGl.context());
        if (run.init != 0) return run;
        run.outputDurationUs = gKeyFrameManager.outputDurationAfterSpeed(*keptRanges.load());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        bool quit = false;
        while (!quit && std::chrono::steady_clock::now() < deadline) {
            mNowNs += 34'000'000;
            const int64_t before = panel->shownFrames();
            panel->drawSelf(*mCtx);
            if (eachDraw) eachDraw(*panel);
            if (destroyAfterFrames > 0 && panel->shownFrames() >= destroyAfterFrames) break;
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                if (e.type == SDL_QUIT) quit = true;
                if (panel->exportingPanel() && e.type >= 0x8003 && e.type <= 0x8FFF)
                    panel->exportingPanel()->dispatchSDLMessage(e);
            }
            if (panel->shownFrames() == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        panel.reset();
        SDL_Event e;
        while (SDL_PollEvent(&e)) quit = quit || e.type == SDL_QUIT;
        if (quit) run.result = Editor::ExportingPanel::consoleExportResult();
        return run;
    }

    orvex::test::RecordingFolder mRec;
    orvex::test::GlContext mGl;
    std::unique_ptr<Editor::UIPrograme> mCtx;
    int64_t mNowNs = 1'000'000'000;
};

}  // namespace

using headless_export::MarkReader;

TEST_F(PlayerExport, APanoramaIsTheRecordingStitchedWithItsSoundAndSphericalMapping) {
    const auto out = orvex::test::tempDir() / "pano.mp4";
    const ExportRun run =
        runExport({"--console", "--export_pano", "-i", mRec.dir.string(), "-o", out.string()});
    ASSERT_EQ(run.init, 0);
    ASSERT_EQ(run.result, 0);
    // Without "w" and "h" a panorama is twice the lens height wide.
    const headless_export::Probe p = headless_export::probe(out);
    EXPECT_EQ(p.codec, "h264");
    EXPECT_EQ(p.width, 2 * mRec.size);
    EXPECT_EQ(p.height, mRec.size);
    EXPECT_EQ(p.rate, "30/1");
    EXPECT_NEAR(p.durationS, run.outputDurationUs / 1e6, headless_export::kOneFrameS);
    EXPECT_EQ(p.audioCodec, "aac");
    EXPECT_TRUE(p.spherical);

    const MarkReader reader(mRec, p.width, p.height);
    const std::vector<int> frames = headless_export::sourceFrames(out, reader, p.width, p.height);
    // Every source frame before the end of the media, once and in order.
    std::vector<int> every;
    for (int j = 0; j < mRec.frames && j * 1e6 / mRec.fps < run.outputDurationUs; ++j) every.push_back(j);
    EXPECT_EQ(frames, every);

    // At rest (frame 0) and while the camera turns at 90 degrees a second (frame 30).
    for (const int i : {0, 30}) {
        const cv::Mat frame = headless_export::decodedFrame(out, i);
        ASSERT_FALSE(frame.empty());
        const double psnr = headless_export::scenePsnr(frame, reader, frames[size_t(i)]);
        std::printf("frame %d: WS-PSNR against the scene %.2f dB\n", i, psnr);
        EXPECT_GT(psnr, 30.0) << i;
    }
}

TEST_F(PlayerExport, ATemplateKeepsItsRangesInOrderAtTheirSpeed) {
    const auto out = orvex::test::tempDir() / "template.mp4";
    const ExportRun run = runExport({"--console", "--export_pano", "-i", mRec.dir.string(), "-t",
                                     headless_export::kTemplate, "-o", out.string()});
    ASSERT_EQ(run.init, 0);
    ASSERT_EQ(run.result, 0);
    const headless_export::Probe p = headless_export::probe(out);
    // 0.6 s, 0.2 s, 0.4 s at twice the speed, 0.4 s.
    EXPECT_EQ(run.outputDurationUs, 1'400'000);
    EXPECT_NEAR(p.durationS, run.outputDurationUs / 1e6, headless_export::kOneFrameS);
    EXPECT_EQ(p.audioCodec, "aac");

    const MarkReader reader(mRec, p.width, p.height);
    headless_export::expectTemplateFrames(headless_export::sourceFrames(out, reader, p.width, p.height),
                                          mRec.frames);
}

TEST_F(PlayerExport, AFlatExportHasTheAskedSizeRateAndSound) {
    const auto out = orvex::test::tempDir() / "flat.mp4";
    const ExportRun run =
        runExport({"--console", "--export_plane", "-i", mRec.dir.string(), "-w", "640", "-h", "360", "-r",
                   "4", "-t", headless_export::kTemplate, "-o", out.string()});
    ASSERT_EQ(run.init, 0);
    ASSERT_EQ(run.result, 0);
    const headless_export::Probe p = headless_export::probe(out);
    EXPECT_EQ(p.codec, "h264");
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 360);
    EXPECT_EQ(p.rate, "30/1");
    EXPECT_NEAR(p.durationS, run.outputDurationUs / 1e6, headless_export::kOneFrameS);
    EXPECT_EQ(p.audioCodec, "aac");
    EXPECT_FALSE(p.spherical);
}

// With the videos' watermark placed bottom right (its marker file), a flat export carries the
// logo there and a panorama export does not.
TEST_F(PlayerExport, AFlatExportCarriesTheWatermarkLogoAndAPanoramaNone) {
    const std::string data = getUserDataFolder();
    ASSERT_FALSE(data.empty());
    std::filesystem::create_directories(data + "Watermarks");
    const std::string marker = data + "Watermarks/watermark_video_type2.png";
    std::ofstream(marker).close();
    // The logo's blue disc in the bottom-right fifth of a frame.
    const auto logoPixels = [](const cv::Mat& bgr) {
        int n = 0;
        for (int y = bgr.rows * 4 / 5; y < bgr.rows; ++y) {
            for (int x = bgr.cols * 3 / 5; x < bgr.cols; ++x) {
                const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
                if (std::abs(p[0] - 255) < 40 && std::abs(p[1] - 165) < 40 && std::abs(p[2] - 61) < 40) ++n;
            }
        }
        return n;
    };
    struct Case {
        const char* name;
        const char* kind;
        std::vector<std::string> size;
        bool logo;
    };
    const Case cases[] = {{"flat", "--export_plane", {"-w", "640", "-h", "360"}, true},
                          {"panorama", "--export_pano", {}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = orvex::test::tempDir() / (std::string("watermark_") + c.name + ".mp4");
        std::vector<std::string> options = {
            "--console", c.kind,      "-i", mRec.dir.string(), "-t", headless_export::kTemplate,
            "-o",        out.string()};
        options.insert(options.end(), c.size.begin(), c.size.end());
        const ExportRun run = runExport(options);
        ASSERT_EQ(run.init, 0);
        ASSERT_EQ(run.result, 0);
        for (const int i : {0, 20}) {
            const cv::Mat frame = headless_export::decodedFrame(out, i);
            ASSERT_FALSE(frame.empty());
            const int n = logoPixels(frame);
            std::printf("%s frame %d: %d logo pixels\n", c.name, i, n);
            if (c.logo)
                EXPECT_GT(n, 150) << i;
            else
                EXPECT_EQ(n, 0) << i;
        }
    }
    std::filesystem::remove(marker);
}

// The application going to the background in the middle of an export: playback pauses (the
// export does not take the clock back), the job gets its suspend (reset) request; back in the
// foreground it gets its resume (converter) request, which its encoder takes, and the export
// goes on to a file with every frame of the template once.
TEST_F(PlayerExport, AnExportThroughTheBackgroundPausesResumesAndLosesNoFrame) {
    const auto out = orvex::test::tempDir() / "background.mp4";
    const auto appEvent = [](Uint32 type) {
        SDL_Event e;
        SDL_zero(e);
        e.type = type;
        return e;
    };
    enum class Step { kBefore, kInBackground, kBack, kDone } step = Step::kBefore;
    int draws = 0;
    int64_t framesAtBackground = 0;
    bool resetAsked = false, converterAsked = false, pausedThrough = true, requestsTaken = false;
    const auto eachDraw = [&](Editor::PlayerPanel& panel) {
        Editor::ExportingPanel* exporting = panel.exportingPanel();
        Editor::RecordUtil* job = exporting ? exporting->mJob.get() : nullptr;
        if (!job) return;
        switch (step) {
            case Step::kBefore:
                if (job->frameCount() < 8) return;
                panel.onSDLMessage(appEvent(SDL_APP_DIDENTERBACKGROUND));
                resetAsked = job->mResetRequest.load();
                framesAtBackground = panel.shownFrames();
                step = Step::kInBackground;
                return;
            case Step::kInBackground:
                pausedThrough = pausedThrough && !panel.isPlaying();
                if (++draws < 30) return;
                EXPECT_LE(panel.shownFrames(),
                          framesAtBackground + int64_t(panel.decodeState().mFramePool.size()))
                    << "only the sets decoded before the pause";
                panel.onSDLMessage(appEvent(SDL_APP_WILLENTERFOREGROUND));
                converterAsked = job->mConverterRequest.load();
                step = Step::kBack;
                return;
            case Step::kBack:
                if (!job->mResetRequest.load() && !job->mConverterRequest.load()) {
                    requestsTaken = true;
                    step = Step::kDone;
                }
                return;
            case Step::kDone:
                return;
        }
    };
    const ExportRun run = runExport({"--console", "--export_pano", "-i", mRec.dir.string(), "-t",
                                     headless_export::kTemplate, "-o", out.string()},
                                    240, 0, eachDraw);
    ASSERT_EQ(run.init, 0);
    EXPECT_TRUE(resetAsked);
    EXPECT_TRUE(pausedThrough);
    EXPECT_TRUE(converterAsked);
    EXPECT_TRUE(requestsTaken) << "the encoder took the requests";
    ASSERT_EQ(run.result, 0);
    const headless_export::Probe p = headless_export::probe(out);
    EXPECT_NEAR(p.durationS, run.outputDurationUs / 1e6, headless_export::kOneFrameS);
    const MarkReader reader(mRec, p.width, p.height);
    headless_export::expectTemplateFrames(headless_export::sourceFrames(out, reader, p.width, p.height),
                                          mRec.frames);
}

TEST_F(PlayerExport, AnExportThatCannotFinishFailsAndLeavesNoFile) {
    struct Case {
        const char* name;
        std::string input;
        std::string output;
        rlim_t fileLimit;        // 0: none; else the most bytes a file may grow to
        int destroyAfterFrames;  // > 0: the program ends after that many frames
        int init, result;
    };
    const auto dir = orvex::test::tempDir();
    const Case cases[] = {
        {"missing input", (dir / "no recording").string(), (dir / "missing.mp4").string(), 0, 0, 1, -1},
        // Refused before it starts, with its cause.
        {"unwritable output", mRec.dir.string(), (dir / "no folder" / "out.mp4").string(), 0, 0, 1, -1},
        {"encoder stopped by a full disk", mRec.dir.string(), (dir / "full.mp4").string(), 16 * 1024, 0, 0,
         1},
        {"program ended while exporting", mRec.dir.string(), (dir / "ended.mp4").string(), 0, 10, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<orvex::test::FileSizeLimit> limit;
        if (c.fileLimit > 0) {
            limit = std::make_unique<orvex::test::FileSizeLimit>(c.fileLimit);
            ASSERT_TRUE(limit->active());
        }
        const ExportRun run = runExport({"--console", "--export_pano", "-i", c.input, "-o", c.output}, 120,
                                        c.destroyAfterFrames);
        limit.reset();
        EXPECT_EQ(run.init, c.init);
        EXPECT_EQ(run.result, c.result);
        EXPECT_FALSE(std::filesystem::exists(c.output));
    }
}

TEST_F(PlayerExport, AStillOfAPhotoIsThePhotoWithPanoramaMetadataAndAFailedWriteSaysSo) {
    const auto dir = orvex::test::tempDir();
    const auto photo = dir / "scene.jpg";
    // 1024 x 512: a 2:1 picture this small is also the size a side-by-side pair of lenses has.
    const cv::Mat scene = synthcam::renderEquirect(synthcam::SceneKind::Smooth, 1024, 512, 2);
    ASSERT_TRUE(cv::imwrite(photo.string(), scene, {cv::IMWRITE_JPEG_QUALITY, 98}));
    setOptions({"-i", photo.string()});
    gStitchInfo = StitchVideo::stitchInfoFromCommandLine(gCommandLine);
    auto panel = std::make_unique<Editor::PlayerPanel>(nullptr, nullptr, [this] { return mNowNs; });
    ASSERT_EQ(panel->init(gStitchInfo, mGl.display(), mGl.context()), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (panel->shownFrames() == 0 && std::chrono::steady_clock::now() < deadline) {
        panel->drawSelf(*mCtx);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GT(panel->shownFrames(), 0);
    panel->setFlatView(true);

    StitchVideo::ExportInfo info;
    info.isPano = true;
    info.width = 1024;
    info.height = 512;
    info.outputPath = (dir / "still.jpg").string();
    EXPECT_EQ(panel->exportJpg(info), 0);
    const cv::Mat written = cv::imread(info.outputPath);
    ASSERT_EQ(written.size(), scene.size());
    // The whole photo, upright, at quality 95.
    const double psnr = cv::PSNR(written, scene);
    cv::Mat flipped;
    cv::flip(written, flipped, 0);
    std::printf("still: PSNR against the photo %.2f dB (%.2f dB upside down)\n", psnr,
                cv::PSNR(flipped, scene));
    EXPECT_GE(psnr, 40.0);

    const auto tool = [](const std::string& command) {
        std::string out = media_test::mustRun(command);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    };
    const std::string out = media_test::quote(info.outputPath);
    EXPECT_EQ(tool("exiftool -s3 -n -ExifImageWidth -ExifImageHeight " + out), "1024\n512");
    EXPECT_EQ(tool("exiftool -s3 -XMP-GPano:ProjectionType -XMP-GPano:FullPanoWidthPixels "
                   "-XMP-GPano:FullPanoHeightPixels " +
                   out),
              "equirectangular\n1024\n512");
    // The embedded thumbnail is the one encoded from the captured view.
    cv::Mat picture;
    ASSERT_TRUE(panel->captureView(picture, info.width, info.height, info.width, info.height));
    cv::cvtColor(picture, picture, cv::COLOR_RGBA2BGRA);
    const std::vector<uint8_t> expected = Editor::encodeStillThumbnail(picture);
    const auto extracted = dir / "thumbnail.jpg";
    media_test::mustRun("exiftool -b -ThumbnailImage " + out + " > " + media_test::quote(extracted));
    const std::string bytes = orvex::test::readFile(extracted);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
    EXPECT_LE(bytes.size(), 60000u);
    std::printf("still: thumbnail %zu bytes\n", bytes.size());

    info.outputPath = (dir / "no folder" / "still.jpg").string();
    EXPECT_NE(panel->exportJpg(info), 0);
    EXPECT_FALSE(std::filesystem::exists(info.outputPath));
}
