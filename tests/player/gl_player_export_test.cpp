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
#include <set>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SynthScene.h"
#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "base/LocalizationTable.h"
#include "base/UserDataFolder.h"
#include "base/UserEvent.h"
#include "export/ExportSettingPanoMp4.h"
#include "export/ExportingPanel.h"
#include "export/RecordUtil.h"
#include "export/StillExport.h"
#include "media/AudioPacket.h"
#include "media/StitchInfo.h"
#include "panels/WatermarkChoice.h"
#include "player/PlayerPanel.h"
#include "render/UIPrograme.h"
#include "tests/export/HeadlessExportJudge.h"
#include "tests/media/MediaTestUtil.h"
#include "tests/media/RecordingFolder.h"
#include "tests/player/TestOptions.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FrameBarcode.h"
#include "tests/support/GlTestContext.h"
#include "tests/support/ImageMetrics.h"
#include "timeline/KeptRanges.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ImageLabel.h"
#include "ui/TextLabel.h"
#include "views/ExportView.h"

namespace {

void setOptions(const std::vector<std::string>& options) {
    orvex::test::setProgramOptions(options);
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
    // The whole recording, its last frame too (the media's duration ends before that frame).
    EXPECT_GT(mRec.frames * 1e6 / mRec.fps, run.outputDurationUs);
    EXPECT_NEAR(p.durationS, double(mRec.frames) / mRec.fps, 0.001);
    EXPECT_EQ(p.audioCodec, "aac");
    EXPECT_TRUE(p.spherical);

    const MarkReader reader(mRec, p.width, p.height);
    const std::vector<int> frames = headless_export::sourceFrames(out, reader, p.width, p.height);
    // Every source frame, once and in order.
    std::vector<int> every;
    for (int j = 0; j < mRec.frames; ++j) every.push_back(j);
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

// The watermark choice as the settings write it (one marker per kind, the last choice winning),
// then exports: a flat one carries the videos' logo top left at the height and margin the output
// height gives (read back from the file through the logo's blue disc), a panorama none.
TEST_F(PlayerExport, AFlatExportCarriesTheChosenWatermarkLogoAndAPanoramaNone) {
    setLanguage("en");
    const std::string folder = Editor::watermarkChoiceFolder();
    ASSERT_FALSE(folder.empty());
    std::filesystem::remove_all(folder);
    Editor::onSelectWatermark(true, 5);   // videos: bottom right
    Editor::onSelectWatermark(false, 3);  // photos: bottom centre
    Editor::onSelectWatermark(true, 1);   // videos again: top left
    std::set<std::string> markers;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        markers.insert(entry.path().filename().string());
    EXPECT_EQ(markers, (std::set<std::string>{"watermark_picture_type1.png", "watermark_video_type5.png"}));

    // The blue disc of the logo's mark (the English logo: 400 x 120 units, the disc's centre at
    // (60, 60), radius 44) as a bounding box in a frame, rows from the top.
    struct Box {
        int n = 0, x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    };
    const auto disc = [](const cv::Mat& bgr, int width, int height) {
        Box b;
        for (int y = 0; y < std::min(bgr.rows, height); ++y) {
            for (int x = 0; x < std::min(bgr.cols, width); ++x) {
                const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
                if (std::abs(p[0] - 255) < 40 && std::abs(p[1] - 165) < 40 && std::abs(p[2] - 61) < 40) {
                    ++b.n;
                    b.x0 = std::min(b.x0, x);
                    b.y0 = std::min(b.y0, y);
                    b.x1 = std::max(b.x1, x);
                    b.y1 = std::max(b.y1, y);
                }
            }
        }
        return b;
    };
    // 640 x 360, wider than high: the logo is 360 x 133 / 1080 high, the margin 360 x 30 / 1080,
    // both in whole points.
    const float s = UI_SCALE;
    const float logoHeight = float(int(360.0f * 133 / 1080 / s)) * s;
    const float margin = float(int(360.0f * 30 / 1080 / s)) * s;
    const float logoWidth = float(int(logoHeight / s / 120 * 400)) * s;
    const float centreX = margin + logoWidth * 60 / 400;
    const float centreY = margin + logoHeight / 2;
    const float radius = logoHeight * 44 / 120;
    std::printf("UI scale %.2f: logo %.1f x %.1f, margin %.1f, disc centre (%.1f, %.1f)\n", s, logoWidth, logoHeight,
                margin, centreX, centreY);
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
            // The corner that holds the mark with a few pixels to spare (the blurred scene has
            // blues of its own further out).
            const Box b = disc(frame, int(margin + logoWidth * 0.3f) + 4, int(margin + logoHeight) + 4);
            if (i == 0) {
                // Kept for a look by hand beside the screens' shots.
                const std::filesystem::path kept = std::filesystem::path(std::getenv("ORVEX_BINARY_DIR")) /
                                                   "screenshots" / (std::string("watermark_") + c.name + ".png");
                std::filesystem::create_directories(kept.parent_path());
                cv::imwrite(kept.string(), frame);
            }
            std::printf("%s frame %d: %d disc pixels in x %d..%d, y %d..%d\n", c.name, i, b.n, b.x0, b.x1, b.y0, b.y1);
            if (!c.logo) {
                EXPECT_EQ(b.n, 0) << i;
                continue;
            }
            EXPECT_GT(b.n, 150) << i;
            EXPECT_NEAR((b.x0 + b.x1 + 1) / 2.0, centreX, 2.0) << i;
            EXPECT_NEAR((b.y0 + b.y1 + 1) / 2.0, centreY, 2.0) << i;
            EXPECT_NEAR(b.y1 + 1 - b.y0, 2 * radius, 2.5) << "the logo's height, " << i;
            EXPECT_NEAR(b.x1 + 1 - b.x0, 2 * radius, 2.5) << i;
        }
    }
    std::filesystem::remove_all(folder);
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

// The video export dialog over the player: the user opens the list, chooses a panorama at
// 30 fps in H.265 and confirms; the file is what the dialog described, with the spherical
// mapping. Closing the dialog instead writes nothing. (The recording's lenses are 256 high, so
// the panorama offered is "2.5K", 2560 x 1280.)
TEST_F(PlayerExport, TheVideoDialogsChoicesReachTheFile) {
    const auto out = orvex::test::tempDir() / "dialog.mp4";
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "closed");
        std::unique_ptr<Editor::ExportSettingPanoMp4> dialog;
        StitchVideo::ExportInfo described;
        int saveDialogs = 0;
        const auto choose = [](Editor::SettingToggle* toggle, const std::string& caption) {
            for (Editor::Button* item : toggle->mLayout.settings->mItems) {
                if (item->findChildTextLabel()->mSourceText == caption) {
                    if (!item->isCheckedInTree()) item->onClick(1);
                    return;
                }
            }
            ADD_FAILURE() << "no option " << caption;
        };
        const ExportRun run = runExport(
            {"--console", "-i", mRec.dir.string()}, confirm ? 240 : 3, 0, [&](Editor::PlayerPanel& panel) {
                if (dialog) return;
                panel.mExportSaveDialog = [&](const std::string&, const std::string&, const std::string&) {
                    ++saveDialogs;
                    return std::optional<std::string>(out.string());
                };
                dialog = std::make_unique<Editor::ExportSettingPanoMp4>(&panel, &panel, "normal");
                auto& l = dialog->mLayout;
                dialog->expand();
                choose(l.modeToggle, "panoOption");
                choose(l.exportRes, "2.5K");
                choose(l.exportFps, "30fps");
                choose(l.exportEncode, "H.265");
                dialog->fillExportInfo(described);
                if (confirm) {
                    l.exportButton->onClick(1);
                } else {
                    l.closeButton->onClick(1);
                }
                EXPECT_FALSE(dialog->mVisible);
            });
        ASSERT_EQ(run.init, 0);
        ASSERT_TRUE(dialog);
        dialog.reset();
        EXPECT_EQ(described.width, 2560);
        EXPECT_EQ(described.height, 1280);
        EXPECT_EQ(described.codec, "h265");
        EXPECT_EQ(described.bitrate, 2560 * 1280 * 30 / 6);  // "highInfo"
        if (!confirm) {
            EXPECT_EQ(saveDialogs, 0);
            EXPECT_EQ(run.result, -1);  // no export started
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        EXPECT_EQ(saveDialogs, 1);
        ASSERT_EQ(run.result, 0);
        const headless_export::Probe p = headless_export::probe(out);
        EXPECT_EQ(p.codec, "hevc");
        EXPECT_EQ(p.width, 2560);
        EXPECT_EQ(p.height, 1280);
        EXPECT_EQ(p.rate, "30/1");
        EXPECT_TRUE(p.spherical);
        const double rate =
            std::atof(media_test::probeValue(media_test::probeStream(out, "v:0"), "bit_rate").c_str());
        std::printf("dialog export: asked %d b/s, file %.0f b/s\n", described.bitrate, rate);
        EXPECT_NEAR(rate / described.bitrate, 1.0, 0.2);
    }
}
