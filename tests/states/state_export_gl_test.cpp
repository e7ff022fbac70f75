// Exports made from the one-cut, HUD and AI-tracking states through the player panel, in
// process, over a synthetic recording of the camera program whose sound is a steady 1 kHz tone
// and whose motion log holds a GPS lap at 5 m/s, and over one of a generator walker. The panel
// opens the recording as the program does, the program events go to the panel's tree as the
// main window hands them on, and the files are judged by ffprobe, the sound's spectrum, the HUD's
// pixels and where the tracked walker stands in each frame.
//
// The one-cut templates are the ones the project's template tool authors beside the program (here
// beside this test program), described by the tool's templates.json.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/CommandLine.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "editor/EditorStateBase.h"
#include "export/ExportSettingPanoMp4.h"
#include "export/ExportingPanel.h"
#include "media/AudioPacket.h"
#include "media/StitchInfo.h"
#include "player/PlayerPanel.h"
#include "render/UIPrograme.h"
#include "seekbar/SeekBarOneCut.h"
#include "states/EditingStates.h"
#include "states/EditorStateAiTrack.h"
#include "states/EditorStateHud.h"
#include "states/EditorStateOneCut.h"
#include "tests/export/HeadlessExportJudge.h"
#include "tests/media/MediaTestUtil.h"
#include "tests/player/TestOptions.h"
#include "tests/states/WalkerRecording.h"
#include "tests/support/GlTestContext.h"
#include "tests/support/TestSupport.h"
#include "timeline/KeptRanges.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ImageLabel.h"
#include "ui/SettingToggle.h"
#include "views/Detection.h"

namespace fs = std::filesystem;
using namespace Editor;

namespace {

constexpr int kRecordingFps = 10;
constexpr int kRecordingFrames = 170;  // 17 s
constexpr double kMediaToneHz = 1000;

using media_test::toneShare;

// The first audio stream as mono samples at 48 kHz.
std::vector<double> monoSound(const fs::path& file) {
    const auto raw = orvex::test::tempDir() / (file.stem().string() + ".f32");
    media_test::mustRun("ffmpeg -nostdin -v error -y -i " + media_test::quote(file) +
                        " -map 0:a:0 -ac 1 -ar 48000 -f f32le " + media_test::quote(raw));
    const std::string bytes = orvex::test::readFile(raw);
    std::vector<float> f(bytes.size() / 4);
    std::memcpy(f.data(), bytes.data(), f.size() * 4);
    return std::vector<double>(f.begin(), f.end());
}

// The strongest frequency of a stretch, scanned from 200 Hz to 2 kHz in 10 Hz steps.
double peakFrequency(const std::vector<double>& s, size_t from, size_t count) {
    double best = 0, bestShare = -1;
    for (double f = 200; f <= 2000; f += 10) {
        const double share = toneShare(s, from, count, f, 48000);
        if (share > bestShare) {
            bestShare = share;
            best = f;
        }
    }
    return best;
}

class StateExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerEditingStates(); }

    void SetUp() override {
        mRecording = orvex::test::tempDir() / "tone_gps";
        if (!fs::exists(mRecording / "recording.json")) {
            const auto r = orvex::test::run(
                orvex::test::binaryPath("tools/orvex_synthcam").string() + " recording --kind grid --still --frames " +
                std::to_string(kRecordingFrames) + " --fps " + std::to_string(kRecordingFps) +
                " --size 128 --preview-width 128 --tone-hz " + std::to_string(int(kMediaToneHz)) + " --tools " +
                orvex::test::sourcePath("tools").string() + " --out-dir " + mRecording.string());
            ASSERT_EQ(r.exitCode, 0) << r.output;
        }
        ORVEX_REQUIRE_GL(mGl);
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        mCtx = std::make_unique<UIPrograme>();
    }
    void TearDown() override {
        mCtx.reset();
        orvex::test::setProgramOptions({});
        gStitchInfo = StitchVideo::StitchInfo();
        gKeyFrameManager.clear();
        SDL_Quit();
    }

    // Opens the recording with `options`, draws the panel and hands it the program events until
    // the console export ends the program or `seconds` pass. `eachDraw` runs after every draw;
    // the save dialog answers `out`. The exporting panel's result: 0 complete, 1 failed, -1 none.
    int run(const std::vector<std::string>& options, const fs::path& out,
            const std::function<void(PlayerPanel&)>& eachDraw, double seconds = 240) {
        orvex::test::setProgramOptions(options);
        gStitchInfo = StitchVideo::stitchInfoFromCommandLine(gCommandLine);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        mDraws = 0;
        StitchVideo::AudioPacket hub;
        std::atomic<bool> flush{false};
        auto panel = std::make_unique<PlayerPanel>(nullptr, nullptr, [this] { return mNowNs; });
        panel->decodeState().mAudioHub = &hub;
        panel->decodeState().mAudioFlush = &flush;
        panel->mExportSaveDialog = [out](const std::string&, const std::string&, const std::string&) {
            return std::optional<std::string>(out.string());
        };
        if (panel->init(gStitchInfo, mGl.display(), mGl.context()) != 0) {
            ADD_FAILURE() << "the recording did not open";
            return -1;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        bool quit = false;
        while (!quit && std::chrono::steady_clock::now() < deadline && !::testing::Test::HasFatalFailure()) {
            mNowNs += 34'000'000;
            const int64_t before = panel->shownFrames();
            // The whole tree, as the main window draws it: the state rewrites its key frames there.
            panel->draw(*mCtx);
            ++mDraws;
            if (eachDraw) eachDraw(*panel);
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                if (e.type == SDL_QUIT) quit = true;
                if (e.type >= 0x8001 && e.type <= 0x8FFF) panel->dispatchSDLMessage(e);
            }
            if (panel->shownFrames() == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        panel.reset();
        return quit ? ExportingPanel::consoleExportResult() : -1;
    }

    // A flat export of the current edit at a small size, as the video dialog of the state would
    // start it with these settings.
    static void startSmallFlatExport(PlayerPanel& panel) {
        StitchVideo::ExportInfo info;
        info.isPano = false;
        info.width = 320;
        info.height = 180;
        info.fps = kRecordingFps;
        info.codec = "h264";
        info.bitrate = 1'000'000;
        info.hasAudio = true;
        info.useGpuEncoder = false;
        EXPECT_TRUE(panel.openExportingDialog(info, 1, true));
    }

    fs::path mRecording;
    orvex::test::GlContext mGl;
    std::unique_ptr<UIPrograme> mCtx;
    int64_t mNowNs = 1'000'000'000;
    int mDraws = 0;  // of the current run
    // The panel has shown its first frame and settled.
    bool settled(PlayerPanel& panel) const { return panel.shownFrames() >= 1 && mDraws >= 10; }
};

// The template tool's folder beside this program, and its description.
nlohmann::json authorTemplates() {
    char* base = SDL_GetBasePath();
    const fs::path folder = base ? base : "";
    SDL_free(base);
    fs::remove_all(folder / "Template");
    const auto r = orvex::test::run(orvex::test::binaryPath("tools/orvex_onecut_templates").string() + " --out " +
                                    folder.string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::ifstream in(folder / "Template" / "templates.json");
    return in ? nlohmann::json::parse(in) : nlohmann::json();
}

TEST_F(StateExport, AOneCutExportIsAsLongAsTheTemplateAndPlaysItsMusic) {
    const nlohmann::json templates = authorTemplates();
    ASSERT_TRUE(templates.is_array());
    // The first template of the first type, which the state applies when nothing is stored.
    const nlohmann::json& chosen = templates.at(0);
    ASSERT_EQ(chosen.at("type"), "ski");
    const int64_t length = chosen.at("length_us");
    const double toneHz = chosen.at("tone_hz");
    ASSERT_LT(length, int64_t(kRecordingFrames) * 1'000'000 / kRecordingFps);

    const fs::path out = orvex::test::tempDir() / "onecut.mp4";
    fs::remove(out);
    bool started = false;
    KeptRangeVector exported;
    const int result =
        run({"--console", "--onecut_mode", "-i", mRecording.string()}, out, [&](PlayerPanel& panel) {
            if (started || !settled(panel)) return;
            auto* state = dynamic_cast<EditorStateOneCut*>(gEditorState);
            ASSERT_NE(state, nullptr) << "the one-cut state";
            started = true;
            ASSERT_EQ(state->mOneCutLayout.tempBG->getCheckIndex(), 0);
            // Export applies the template afresh and opens the video dialog of the one-cut prefix.
            state->onExport();
            auto* dialog = dynamic_cast<ExportSettingPanoMp4*>(state->mExportDialog.get());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->mPrefix, "onecut");
            exported = *keptRanges.load();
            startSmallFlatExport(panel);
        });
    ASSERT_TRUE(started);
    ASSERT_EQ(result, 0);
    // The centred stretch of the 17 s recording.
    const int64_t media = gStitchInfo.durationUs > 0 ? gStitchInfo.durationUs : 17'000'000;
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_NEAR(double(exported[0].second - exported[0].first), double(length), 1.0);
    EXPECT_NEAR(double(exported[0].first), double(media - length) / 2, 100'000.0);

    const headless_export::Probe p = headless_export::probe(out);
    EXPECT_NEAR(p.durationS, length / 1e6, 1.0 / kRecordingFps + 0.01);
    EXPECT_EQ(p.audioCodec, "aac");
    const std::vector<double> sound = monoSound(out);
    ASSERT_GT(sound.size(), size_t(48000 * 4));
    // Second by second over the clip (the first and last half seconds left out): the music's tone,
    // none of the recording's own 1 kHz.
    for (size_t second = 0; second + 1 < sound.size() / 48000; second += 3) {
        SCOPED_TRACE(second);
        const size_t from = second * 48000 + 24000;
        if (from + 24000 > sound.size()) break;
        EXPECT_NEAR(peakFrequency(sound, from, 24000), toneHz, 10);
        EXPECT_LT(toneShare(sound, from, 24000, kMediaToneHz, 48000), 0.01);
    }
    // The sound lasts as long as the picture.
    EXPECT_NEAR(double(sound.size()) / 48000, length / 1e6, 0.15);
}

// A still-image recording of 40 minutes: the stretch moved to its end with the range editor starts
// past 2^31 microseconds (35 min 47 s) and comes back when the media is opened again.
TEST_F(StateExport, AStretchPast36MinutesOfALongRecordingComesBackOnReopening) {
    ASSERT_TRUE(authorTemplates().is_array());
    const fs::path media = orvex::test::tempDir() / "long_still";
    if (!fs::exists(media / "recording.json")) {
        const auto r = orvex::test::run(orvex::test::binaryPath("tools/orvex_synthcam").string() +
                                        " recording --kind grid --still --frames 2400 --fps 1 --size 64 "
                                        "--preview-width 64 --audio none --tools " +
                                        orvex::test::sourcePath("tools").string() + " --out-dir " + media.string());
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    const std::vector<std::string> options = {"--console", "--onecut_mode", "-i", media.string()};
    auto quit = [] {
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    };
    KeptRange stored{-1, -1};
    bool done = false;
    run(options, {}, [&](PlayerPanel& panel) {
        if (done || !settled(panel)) return;
        done = true;
        auto* state = dynamic_cast<EditorStateOneCut*>(gEditorState);
        ASSERT_NE(state, nullptr);
        ASSERT_GE(state->mOneCutLayout.tempBG->getCheckIndex(), 0);
        // The checked template clicked again: the range editor; the strip dragged to the end.
        state->mOneCutLayout.tempBG->mItems[0]->onClick(1);
        ASSERT_TRUE(state->rangeEditorOpen());
        state->mSeekBarOneCut->onMove(1e6f, 0);
        state->mSeekBarOneCut->onUp();
        stored = keptRanges.load()->front();
        quit();
    });
    ASSERT_TRUE(done);
    EXPECT_GT(stored.first, int64_t(INT32_MAX));
    // As long as the template, or a little less where the media ends under the window.
    EXPECT_LE(stored.second - stored.first, 15'000'000);
    EXPECT_GT(stored.second - stored.first, 14'000'000);
    EXPECT_GT(stored.second, gStitchInfo.durationUs - 1'100'000);

    done = false;
    KeptRange reopened{-1, -1};
    run(options, {}, [&](PlayerPanel& panel) {
        if (done || !settled(panel)) return;
        done = true;
        ASSERT_NE(dynamic_cast<EditorStateOneCut*>(gEditorState), nullptr);
        reopened = keptRanges.load()->front();
        quit();
    });
    ASSERT_TRUE(done);
    EXPECT_EQ(reopened, stored);
}

// Pixels of a region where two frames differ by more than 40 in some channel.
int changedPixels(const cv::Mat& a, const cv::Mat& b, const cv::Rect& r) {
    cv::Mat d;
    cv::absdiff(a(r), b(r), d);
    int n = 0;
    for (int y = 0; y < d.rows; ++y)
        for (int x = 0; x < d.cols; ++x) {
            const cv::Vec3b p = d.at<cv::Vec3b>(y, x);
            n += std::max({p[0], p[1], p[2]}) > 40;
        }
    return n;
}

TEST_F(StateExport, TheHudShowsInAnExportWithItsElementsAndGoesWithoutThem) {
    // Three seconds of the recording, kept by a cut in the key-frame file the option names.
    const fs::path keyFrames = orvex::test::tempDir() / "hud_key_frames";
    std::ofstream(keyFrames) << "type=head;desc=\ntype=ctvd;wid=0;t0=0;t1=3000000\n";
    // A media of its own name: nothing of the one-cut test's preferences comes along.
    const fs::path media = orvex::test::tempDir() / "hud_gps";
    fs::remove_all(media);
    fs::copy(mRecording, media, fs::copy_options::recursive);
    const std::vector<std::string> options = {"--console", "-k", keyFrames.string(), "-i", media.string()};

    // Speed and mileage in the classic style.
    const fs::path shown = orvex::test::tempDir() / "hud_shown.mp4";
    fs::remove(shown);
    int stage = 0;
    int result = run(options, shown, [&](PlayerPanel& panel) {
        if (!settled(panel) || stage == 2) return;
        if (stage == 0) {
            panel.setEditorMode(KEYFRAME_HUD);
            auto* hud = dynamic_cast<EditorStateHud*>(gEditorState);
            ASSERT_NE(hud, nullptr);
            hud->applyHudFlags(EditorStateHud::kMileage | EditorStateHud::kSpeed);
            stage = 1;
            return;
        }
        // One drawn frame later the key frame carries the elements.
        KeyFrame* kf = EditorStateHud::findHudKeyFrame();
        ASSERT_NE(kf, nullptr);
        EXPECT_EQ(kf->params[0], 0);  // hud_type
        EXPECT_EQ(kf->params[1], 1);  // show_distance
        EXPECT_EQ(kf->params[2], 1);  // show_speed
        stage = 2;
        startSmallFlatExport(panel);
    });
    ASSERT_EQ(result, 0);

    // Nothing checked: the HUD frame is there with no element, and the export has no HUD; leaving
    // the state then deletes the frame and saves.
    std::ofstream(keyFrames) << "type=head;desc=\ntype=ctvd;wid=0;t0=0;t1=3000000\n";
    const fs::path hidden = orvex::test::tempDir() / "hud_hidden.mp4";
    fs::remove(hidden);
    stage = 0;
    result = run(options, hidden, [&](PlayerPanel& panel) {
        if (!settled(panel) || stage == 2) return;
        if (stage == 0) {
            panel.setEditorMode(KEYFRAME_HUD);
            auto* hud = dynamic_cast<EditorStateHud*>(gEditorState);
            ASSERT_NE(hud, nullptr);
            hud->applyHudFlags(0);
            stage = 1;
            return;
        }
        ASSERT_NE(EditorStateHud::findHudKeyFrame(), nullptr);
        stage = 2;
        startSmallFlatExport(panel);
    });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(orvex::test::readFile(keyFrames).find("type=hud"), std::string::npos);

    const headless_export::Probe p = headless_export::probe(shown);
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 180);
    // The same frame (2.5 s) of both files.
    const cv::Mat late = headless_export::decodedFrame(shown, 25);
    const cv::Mat plain = headless_export::decodedFrame(hidden, 25);
    ASSERT_FALSE(late.empty());
    ASSERT_FALSE(plain.empty());
    const fs::path kept = fs::path(std::getenv("ORVEX_BINARY_DIR")) / "screenshots";
    fs::create_directories(kept);
    cv::imwrite((kept / "states_export_hud_shown.png").string(), late);
    cv::imwrite((kept / "states_export_hud_hidden.png").string(), plain);
    // The classic style on a landscape view: the distance panel and its digits at the top left,
    // the speed panel and its digits below them, the trajectory (not chosen) at the top right.
    const cv::Rect distance(0, 0, p.width / 3, p.height / 2);
    const cv::Rect speed(0, p.height / 2, p.width / 3, p.height / 2);
    const cv::Rect trajectory(p.width * 2 / 3, 0, p.width / 3, p.height / 2);
    const cv::Rect middle(p.width / 3, p.height / 4, p.width / 3, p.height / 2);
    EXPECT_GT(changedPixels(late, plain, distance), 150) << "the distance";
    EXPECT_GT(changedPixels(late, plain, speed), 150) << "the speed";
    EXPECT_LT(changedPixels(late, plain, trajectory), 20) << "no trajectory";
    EXPECT_LT(changedPixels(late, plain, middle), 20) << "the same picture under the HUD";
}


// The columns of the walker's shirt in a decoded frame (BGR): strongly red and blue, little green.
std::vector<int> shirtColumns(const cv::Mat& frame) {
    std::vector<int> columns;
    for (int y = 0; y < frame.rows; ++y)
        for (int x = 0; x < frame.cols; ++x) {
            const cv::Vec3b p = frame.at<cv::Vec3b>(y, x);
            if (p[0] > 110 && p[2] > 110 && p[1] * 2 < std::min(p[0], p[2])) columns.push_back(x);
        }
    std::sort(columns.begin(), columns.end());
    return columns;
}

TEST_F(StateExport, AFlatExportKeepsTheTrackedWalkerInTheCentralThird) {
    using orvex::test::walker::kFps;
    using orvex::test::walker::kFrames;
    const fs::path media = orvex::test::tempDir() / "walker";
    ASSERT_TRUE(orvex::test::walker::writeRecording(media));
    const char* binaries = std::getenv("ORVEX_BINARY_DIR");
    ASSERT_NE(binaries, nullptr);
    setenv("ORVEX_QMZ_LIBRARY", (fs::path(binaries) / "libQMZ.Windows.so").c_str(), 1);
    const fs::path keyFrames = orvex::test::tempDir() / "walker_key_frames";
    std::ofstream(keyFrames) << "type=head;desc=\n";
    const fs::path out = orvex::test::tempDir() / "walker_flat.mp4";
    fs::remove(out);

    // The walker's marker is the detection nearest to where the generator put him on frame 0.
    const orvex::peoplegen::Box start = orvex::test::walker::scene().render(0).boxes[0];
    const double startU = std::fmod((start.x + start.w / 2) / 1024.0, 1.0);
    const auto gapU = [](double a, double b) {
        const double d = std::fabs(a - b);
        return std::min(d, 1 - d);
    };
    int stage = 0;
    gf::Detection::ObjectInfo chosen{};
    bool lost = false;
    const int result =
        run({"--console", "--qmz_debug", "-k", keyFrames.string(), "-i", media.string()}, out, [&](PlayerPanel& panel) {
            if (!settled(panel)) return;
            switch (stage) {
                case 0:
                    panel.setEditorMode(KEYFRAME_AI_TRACK);
                    ASSERT_NE(dynamic_cast<EditorStateAiTrack*>(gEditorState), nullptr);
                    stage = 1;
                    return;
                case 1: {
                    ASSERT_NE(gDetection, nullptr);
                    const std::vector<gf::Detection::ObjectInfo> found = gDetection->detections();
                    // The library detects on its own thread, a frame after the mode opened.
                    if (found.empty()) return;
                    const gf::Detection::ObjectInfo* best = &found[0];
                    for (const auto& d : found)
                        if (gapU(d.x + d.w / 2, startU) < gapU(best->x + best->w / 2, startU)) best = &d;
                    ASSERT_LT(gapU(best->x + best->w / 2, startU), 0.01) << "the walker is not among the detections";
                    chosen = *best;
                    SDL_Event e{};
                    e.type = ON_TRACK_TARGET_SELECTED;
                    e.user.data1 = &chosen;
                    gEditorState->onSDLMessage(e);
                    ASSERT_TRUE(gDetection->hasTarget());
                    panel.setPlayState(true);
                    stage = 2;
                    return;
                }
                case 2:
                    lost = lost || !gDetection->hasTarget();
                    if (panel.isPlaying() && panel.playhead() < int64_t(kFrames - 2) * 1'000'000 / kFps) return;
                    panel.setPlayState(false);
                    stage = 3;
                    return;
                case 3: {
                    // Paused: the state ended the range, which is saved; then export as the user does.
                    ASSERT_EQ(gKeyFrameManager.mEditingKeyFrame, nullptr);
                    auto* state = dynamic_cast<EditorStateAiTrack*>(gEditorState);
                    ASSERT_NE(state, nullptr);
                    ASSERT_NE(state->mLayout.exportPanoButton, nullptr);
                    state->mLayout.exportPanoButton->onClick(1);
                    auto* dialog = dynamic_cast<ExportSettingPanoMp4*>(state->mExportDialog.get());
                    ASSERT_NE(dialog, nullptr) << "the video dialog";
                    auto& l = dialog->mLayout;
                    l.modeToggle->mLayout.settings->mItems[0]->onClick(1);  // flat
                    l.exportRes->mLayout.settings->mItems[0]->onClick(1);   // the smallest
                    l.exportButton->onClick(1);
                    stage = 4;
                    return;
                }
                default:
                    return;
            }
        });
    ASSERT_EQ(stage, 4) << "1: no person detected, 2: still playing, 3: no export";
    EXPECT_FALSE(lost) << "the walker was lost while playing";
    ASSERT_EQ(result, 0);

    // One range and its samples in the key-frame file.
    const std::string stored = orvex::test::readFile(keyFrames);
    size_t ranges = 0, samples = 0;
    for (size_t at = stored.find("type=trak;"); at != std::string::npos; at = stored.find("type=trak;", at + 1)) ++ranges;
    for (size_t at = stored.find("type=tkdt;"); at != std::string::npos; at = stored.find("type=tkdt;", at + 1)) ++samples;
    EXPECT_EQ(ranges, 1u);
    EXPECT_GE(samples, size_t(kFrames / 2));

    // The debug images: the detections with their boxes drawn in white (the chosen one's left edge
    // on the last of them), and the frames handed to the tracker, one per step.
    std::vector<fs::path> detectionImages;
    int trackImages = 0;
    for (const auto& entry : fs::directory_iterator(media / "DetectionHelper")) {
        const std::string name = entry.path().filename().string();
        if (name.size() == 18 && name.ends_with("_detection.jpg")) detectionImages.push_back(entry.path());
        if (name.size() == 21 && name.ends_with("_track_origin.jpg")) ++trackImages;
    }
    EXPECT_GE(trackImages, kFrames / 2);
    ASSERT_FALSE(detectionImages.empty());
    // The chosen box's left edge is white in the images of the detections it came from.
    const int edge = std::min(int(1024 * chosen.x), 1023), top = int(512 * chosen.y), height = int(512 * chosen.h);
    int bestWhite = 0;
    cv::Mat detected;
    for (const fs::path& image : detectionImages) {
        const cv::Mat d = cv::imread(image.string());
        ASSERT_EQ(d.cols, 1024);
        ASSERT_EQ(d.rows, 512);
        int white = 0;
        for (int y = std::max(top + 2, 0); y < std::min(top + height - 2, 512); ++y) {
            const cv::Vec3b p = d.at<cv::Vec3b>(y, edge);
            white += p[0] > 200 && p[1] > 200 && p[2] > 200;
        }
        if (white >= bestWhite) {
            bestWhite = white;
            detected = d;
        }
    }
    EXPECT_GT(bestWhite, (height - 4) * 8 / 10) << "no white box at the chosen detection";
    // In its own colours: the standing person's shirt is red, not blue.
    const orvex::peoplegen::Box standing = orvex::test::walker::scene().render(0).boxes[1];
    const cv::Rect torso(int(standing.x + standing.w * 0.3f), int(standing.y + standing.h * 0.25f),
                         int(standing.w * 0.4f), int(standing.h * 0.15f));
    const cv::Scalar shirt = cv::mean(detected(torso & cv::Rect(0, 0, 1024, 512)));
    EXPECT_GT(shirt[2], shirt[0] + 40) << "blue " << shirt[0] << ", red " << shirt[2];
    const fs::path kept = fs::path(binaries) / "screenshots";
    fs::create_directories(kept);
    cv::imwrite((kept / "states_export_aitrack_debug_detection.png").string(), detected);

    // Every frame of the flat file shows the walker's shirt, and all of it within the central third.
    const headless_export::Probe p = headless_export::probe(out);
    ASSERT_GT(p.width, 0);
    const fs::path frames = orvex::test::tempDir() / "walker_flat_frames";
    fs::remove_all(frames);
    fs::create_directories(frames);
    media_test::mustRun("ffmpeg -nostdin -v error -y -i " + media_test::quote(out) + " -vsync 0 " +
                        media_test::quote(frames / "%04d.png"));
    int count = 0;
    for (int n = 1;; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d.png", n);
        const cv::Mat frame = cv::imread((frames / name).string());
        if (frame.empty()) break;
        ++count;
        SCOPED_TRACE("frame " + std::to_string(n - 1));
        if (n == 1 || n % 30 == 0) {
            cv::imwrite((kept / ("states_export_aitrack_" + std::to_string(n - 1) + ".png")).string(), frame);
        }
        const std::vector<int> shirt = shirtColumns(frame);
        ASSERT_GT(shirt.size(), 20u) << "the walker is out of the picture";
        EXPECT_GE(shirt.front(), frame.cols / 3);
        EXPECT_LE(shirt.back(), frame.cols * 2 / 3);
    }
    EXPECT_GE(count, kFrames - 10);
}

}  // namespace
