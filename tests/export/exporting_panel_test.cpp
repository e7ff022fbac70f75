// The exporting panel in an X window over a recorded host: how it prepares the player, the still
// export's result carried as it is (a failed still is a failed export), the headless outcome kept
// for the exit code, progress events, cancelling, the end screens, and a screenshot of the panel
// while it exports and after a failure, checked by pixel samples.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/CommandLine.h"
#include "base/LocalizationTable.h"
#include "base/UserEvent.h"
#include "export/ExportingPanel.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FrameBarcode.h"
#include "tests/support/SceneView.h"
#include "tests/ui/UiWindowScreen.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/ColorLabel.h"
#include "ui/ImageLabel.h"
#include "ui/ProgressBar.h"
#include "ui/TextLabel.h"

using namespace Editor;

namespace {

// The player side, recording what the panel asks of it.
class RecordedHost : public ExportingPanelHost {
public:
    void setFlatView(bool flat) override { calls.push_back(std::string("flat ") + (flat ? "1" : "0")); }
    void updateWatermarkLogo(bool mp4, int w, int h) override {
        calls.push_back("watermark " + std::to_string(mp4) + " " + std::to_string(w) + "x" +
                        std::to_string(h));
    }
    void setDepthMode(int mode) override { calls.push_back("depth " + std::to_string(mode)); }
    void resetStabSmoothing() override { calls.push_back("smoothing"); }
    float getViewAspect() override { return 2; }
    int aspectIndex() override { return 3; }
    float currentFov() override { return 100; }
    void setHalfStep(bool on) override { calls.push_back(std::string("half ") + (on ? "1" : "0")); }
    void seekTo(int64_t t) override { calls.push_back("seek " + std::to_string(t)); }
    void setPlayState(bool playing) override {
        calls.push_back(std::string("play ") + (playing ? "1" : "0"));
    }
    bool captureView(cv::Mat& out, int, int, int outWidth, int outHeight) override {
        ++captures;
        // An orange picture with a blue left half, so orientation and content show in the shot.
        out = cv::Mat(outHeight, outWidth, CV_8UC4, cv::Scalar(255, 140, 0, 255));
        out(cv::Rect(0, 0, outWidth / 2, outHeight)).setTo(cv::Scalar(30, 60, 220, 255));
        return true;
    }
    int exportJpg(const StitchVideo::ExportInfo& info) override {
        calls.push_back("exportJpg " + info.outputPath);
        return jpgResult;
    }
    void closeExportingPanel() override { ++closes; }
    void showMessageDialog(const char* text, const char*, const char*,
                           std::function<void(bool)> result) override {
        calls.push_back(std::string("dialog ") + text);
        dialogResult = std::move(result);
    }

    std::vector<std::string> calls;
    int jpgResult = 0;
    int captures = 0;
    int closes = 0;
    std::function<void(bool)> dialogResult;
};

bool contains(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

class ExportingPanelScreen : public orvex::test::UiWindowScreen {
protected:
    ExportingPanelScreen() : UiWindowScreen("exporting panel") {}
    void SetUp() override {
        UiWindowScreen::SetUp();
        if (HasFatalFailure()) return;
        setOptions({});
        flushEvents();
    }
    void TearDown() override {
        mPanel.reset();
        setOptions({});
        UiWindowScreen::TearDown();
    }
    static void setOptions(std::vector<const char*> options) {
        std::vector<char*> argv = {const_cast<char*>("Orvex")};
        for (const char* o : options) argv.push_back(const_cast<char*>(o));
        gCommandLine.parse(static_cast<int>(argv.size()), argv.data());
    }
    static void flushEvents() { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }
    // Delivers the queued program events to the panel as the main window would; the types seen.
    std::vector<uint32_t> deliver() {
        std::vector<uint32_t> types;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            types.push_back(e.type);
            if (mPanel && e.type >= 0x8003 && e.type <= 0x8FFF) mPanel->dispatchSDLMessage(e);
        }
        return types;
    }
    void open(const std::string& output, bool pano, bool start) {
        StitchVideo::ExportInfo info;
        info.outputPath = (orvex::test::tempDir() / output).string();
        info.isPano = pano;
        info.width = pano ? 3840 : 1920;
        info.height = pano ? 1920 : 1080;
        info.bitrate = 10'000'000;
        info.fps = pano ? 30 : 0;
        mPanel = std::make_unique<ExportingPanel>(mRoot.get(), info, nullptr, true, start, &mHost);
    }
    std::string title() { return mPanel->mLayout.exportTitle->mSourceText; }

    RecordedHost mHost;
    std::unique_ptr<ExportingPanel> mPanel;
};

TEST_F(ExportingPanelScreen, AStillExportCarriesTheWritersResult) {
    struct Case {
        int jpgResult;
        bool success;
        const char* title;
        const char* shot;
    };
    const Case cases[] = {{0, true, "exportFinishInfo", "exporting_panel_still_done"},
                          {5, false, "exportFailInfo", "exporting_panel_still_failed"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jpgResult);
        mHost = RecordedHost();
        mHost.jpgResult = c.jpgResult;
        open("still_out.jpg", true, true);
        // Prepared for a still: whole panorama, depth 5 for a video source, paused, no seek.
        const std::vector<std::string> prepared = {"flat 1", "depth 5", "smoothing", "play 0"};
        EXPECT_EQ(mHost.calls, prepared);
        EXPECT_FALSE(mPanel->jobStarted());
        EXPECT_FALSE(mPanel->mLayout.backImageButton->mVisible);  // no cancel during a still
        EXPECT_EQ(mHost.captures, 1);
        const std::vector<uint32_t> first = deliver();  // progress 50 %, then the still is written
        EXPECT_NE(std::find(first.begin(), first.end(), uint32_t(ON_STILL_EXPORT_READY)), first.end());
        EXPECT_TRUE(
            contains(mHost.calls, "exportJpg " + (orvex::test::tempDir() / "still_out.jpg").string()));
        EXPECT_EQ(mPanel->endState(), c.success);
        const std::vector<uint32_t> ended = deliver();
        EXPECT_NE(std::find(ended.begin(), ended.end(), uint32_t(ON_EXPORT_FINISHED)), ended.end());
        const cv::Mat image = shot(c.shot);
        EXPECT_EQ(title(), c.title);
        EXPECT_TRUE(mPanel->mLayout.completeButton->mVisible);
        EXPECT_FALSE(mPanel->mLayout.progressBar->mVisible);
        EXPECT_TRUE(mPanel->mLayout.backImageButton->mVisible);
        EXPECT_EQ(mPanel->mLayout.backImageButton->textureId, 74u);
        if (c.success) {
            EXPECT_EQ(mPanel->mLayout.saveToGalleryLable->mSourceText,
                      (orvex::test::tempDir() / "still_out.jpg").string());
        } else {
            EXPECT_EQ(mPanel->mLayout.completeButton->findChildTextLabel()->mSourceText, "cancelOption");
            // The light grey cancel button sits in the lower half of the window.
            int grey = 0;
            for (int y = kH / 2; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    grey += orvex::test::nearColour(image.at<cv::Vec3b>(y, x), 244, 244, 244, 6);
            EXPECT_GT(grey, 2000);
        }
        // Done: the back key closes without asking.
        EXPECT_TRUE(mPanel->onKeyDown(static_cast<SDL_Scancode>(270)));
        EXPECT_EQ(mHost.closes, c.success ? 1 : 0);
        mPanel.reset();
        flushEvents();
    }
}

TEST_F(ExportingPanelScreen, WhileExportingShowsThePreviewProgressAndSize) {
    open("clip_out.jpg", false, true);
    deliver();  // the still is written at once; progress back to 50 % for the picture below
    mPanel.reset();
    flushEvents();
    // A running look: a flat still panel before its ready event arrives.
    mHost = RecordedHost();
    open("view_out.jpg", false, true);
    SDL_Event progress{};
    progress.type = ON_EXPORT_PROGRESS;
    progress.user.code = 5000;
    mPanel->dispatchSDLMessage(progress);
    EXPECT_TRUE(contains(mHost.calls, "watermark 0 1920x1080"));
    EXPECT_EQ(mPanel->mLayout.fileSizeTextLabel->mSourceText.find(getLocalizedText("fileSizeToInfo")), 0u);
    const cv::Mat image = shot("exporting_panel_exporting");
    // The preview (600 x 338 for a desktop landscape output) shows the captured view, blue left
    // half and orange right half, centred across the window.
    const UIRect& box = mPanel->mLayout.previewImageLabel->mRect;
    EXPECT_NEAR(box.x1 - box.x0, 600, 1);
    EXPECT_NEAR(box.y1 - box.y0, 338, 1);
    const int midY = kH - int((box.y0 + box.y1) / 2);
    EXPECT_TRUE(orvex::test::nearColour(image.at<cv::Vec3b>(midY, int(box.x0) + 60), 30, 60, 220, 12));
    EXPECT_TRUE(orvex::test::nearColour(image.at<cv::Vec3b>(midY, int(box.x1) - 60), 255, 140, 0, 12));
    // Outside the panel's content the backdrop is near black, not the window's clear colour only.
    EXPECT_TRUE(orvex::test::nearColour(image.at<cv::Vec3b>(5, kW - 5), 20, 20, 20, 12));
    flushEvents();
}

TEST_F(ExportingPanelScreen, HeadlessOutcomeIsKeptForTheExitCode) {
    setOptions({"--console"});
    mHost.jpgResult = 4;
    open("headless_out.jpg", true, true);
    const std::vector<uint32_t> types = deliver();
    EXPECT_EQ(ExportingPanel::consoleExportResult(), 1);
    EXPECT_FALSE(mPanel->endState());
    // The quit follows the failure; no result screen for a headless run.
    testing::internal::CaptureStdout();
    const std::vector<uint32_t> after = deliver();
    testing::internal::GetCapturedStdout();
    EXPECT_NE(std::find(after.begin(), after.end(), uint32_t(SDL_QUIT)), after.end());
    mPanel.reset();
    flushEvents();
    mHost = RecordedHost();
    open("headless_ok.jpg", true, true);
    deliver();
    EXPECT_EQ(ExportingPanel::consoleExportResult(), 0);
}

TEST_F(ExportingPanelScreen, NothingToEncodeEndsAtOnceAndCancelAsksFirst) {
    open("copy_out.mp4", true, false);
    EXPECT_TRUE(mPanel->endState());
    EXPECT_FALSE(mPanel->jobStarted());
    EXPECT_TRUE(contains(mHost.calls, "seek 0"));
    mPanel->confirmCancelExport();  // after a successful end: closes without a dialog
    EXPECT_EQ(mHost.closes, 1);
    EXPECT_FALSE(contains(mHost.calls, "dialog confirmCancelExportInfo"));
    mPanel.reset();
    flushEvents();

    // A still that has not ended yet asks, and a declined cancel keeps the panel.
    mHost = RecordedHost();
    open("ask_out.jpg", true, true);
    mPanel->confirmCancelExport();
    EXPECT_TRUE(contains(mHost.calls, "dialog confirmCancelExportInfo"));
    ASSERT_TRUE(mHost.dialogResult);
    mHost.dialogResult(false);
    EXPECT_EQ(mHost.closes, 0);
    mHost.dialogResult(true);
    EXPECT_EQ(mHost.closes, 1);
    flushEvents();
}

// A video export through the real export job: the panel feeds it the player's frames and ends as
// the job reports, success for a complete file and failure for an output that cannot be written.
TEST_F(ExportingPanelScreen, AVideoExportEndsAsTheJobReports) {
    struct Case {
        const char* output;
        bool success;
        const char* title;
        bool frames;      // the player feeds frames
        rlim_t diskFull;  // bytes a file may reach, 0: no limit
    };
    // A disk that fills up mid-export leaves a started file: it is removed, not left as a result.
    const Case cases[] = {{"video_out.mp4", true, "exportFinishInfo", true, 0},
                          {"no/such/folder/out.mp4", false, "exportFailInfo", false, 0},
                          {"disk_full_out.mp4", false, "exportFailInfo", true, 1024}};
    keptRanges.store({{0, 200'000}});
    gKeyFrameManager.mDuration = 200'000;
    orvex::test::SceneView view;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        mHost = RecordedHost();
        StitchVideo::ExportInfo info;
        info.outputPath = (orvex::test::tempDir() / c.output).string();
        info.isPano = true;
        info.width = 128;
        info.height = 64;
        info.fps = 30;
        info.bitrate = 2'000'000;
        info.codec = "h264";
        info.hasAudio = false;
        info.useGpuEncoder = false;
        std::optional<orvex::test::FileSizeLimit> limit;
        if (c.diskFull) {
            limit.emplace(c.diskFull);
            ASSERT_TRUE(limit->active());
        }
        mPanel = std::make_unique<ExportingPanel>(mRoot.get(), info, nullptr, true, true, &mHost);
        ASSERT_TRUE(mPanel->jobStarted());
        EXPECT_TRUE(contains(mHost.calls, "seek 0"));
        EXPECT_EQ(mHost.calls.back(), "play 1");  // the player's draw now feeds frames
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (int i = 0; i < 6 && c.frames; ++i) {
            view.mFrameIndex = i;
            bool refused = false;
            while (!mPanel->pushFrame(int64_t(i) * 33'333, &view, *mCtx)) {
                // A job that failed takes no more frames.
                refused = !mPanel->mJob->isRunning();
                if (refused) break;
                ASSERT_LT(std::chrono::steady_clock::now(), until);
            }
            if (refused) break;
        }
        mPanel->pushFrame(INT64_MAX, &view, *mCtx);
        while (title() == "exportingInfo" && std::chrono::steady_clock::now() < until) {
            deliver();
            mRoot->draw(*mCtx);  // runs the end screen the encoder thread posted
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        deliver();
        EXPECT_EQ(title(), c.title);
        EXPECT_EQ(mPanel->endState(), c.success);
        EXPECT_EQ(std::filesystem::exists(info.outputPath), c.success);
        if (c.success) {
            const auto probe = orvex::test::run(
                "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" +
                info.outputPath + "'");
            // (A panorama's spherical mapping follows in the stream's side data.)
            EXPECT_EQ(probe.output.substr(0, probe.output.find_first_of(",\n", 13)), "h264,128,64,6");
        }
        mPanel.reset();
        flushEvents();
    }
    keptRanges.store({{0, 1}});
    gKeyFrameManager.mDuration = 0;
}

TEST_F(ExportingPanelScreen, DestructionRestoresThePlayer) {
    open("restore_out.jpg", true, true);
    mHost.calls.clear();
    mPanel.reset();
    const std::vector<std::string> restored = {"half 0", "play 0", "depth -1", "flat 0", "seek 0"};
    EXPECT_EQ(mHost.calls, restored);
    const std::vector<uint32_t> types = deliver();
    EXPECT_NE(std::find(types.begin(), types.end(), uint32_t(ON_EXPORT_PANEL_CLOSED)), types.end());
}

}  // namespace
