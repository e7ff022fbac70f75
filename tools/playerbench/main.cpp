// orvex_player_bench: the headless panorama export of a synthetic two-lens recording against
// FFmpeg's v360 filter (dual fisheye to equirectangular) and libx264 with the same preset and
// rate control, in one run over the same lens files: frames per second of both and their ratio,
// and the latitude-weighted PSNR of both outputs against the true panorama. Sizes: two 1920-square
// lenses into 3840 x 1920, and two 960-square lenses into 1920 x 960.
//
// The Orvex side is the program's export path in this process: the player's decoder thread
// decodes the lens set into the frame-set pool, the export view stitches each set (seam depth
// every fifth frame, the stabilisation of the recording's motion log, the whole panorama drawn
// flat, as the exporting panel sets the view up), the export job draws it into one of its GPU
// slots, and its encoder thread converts it to NV12, reads it back, encodes and muxes it (libx264
// "ultrafast", main profile, one key frame a second, no B-frames; crf 28 unless a rate is given). With
// --orvex it runs that binary's console export instead. The stage counters of the pipeline
// (base/StageCounters.h) say where the time goes; a second, serialised run (--breakdown) finishes the GL work
// at every stage so that each pass is counted where it is spent.
//
// The recordings are the synthetic camera's, still (the camera does not turn, so the scene is
// rendered once and only the frame-index marks change): the truth of every frame is the scene's
// panorama, except for the marks, which lie in a cap around each lens axis left out of the
// measure.
//
//   orvex_player_bench [--frames N] [--sizes 1920,960] [--dir FOLDER] [--rate MIBPS]
//                      [--depth MODE,...] [--breakdown] [--no-parallax] [--orvex BINARY] [--preview]
// --depth: the seam-depth modes exported in turn (default 5,0: every fifth frame, as the
// exporting panel sets it, then off), to show what the seam depth costs. Beside v360 each size
// also times the floor: both lenses decoded and their side-by-side picture encoded alike. Then
// the parallax fixture shows what the seam depth buys (--no-parallax leaves it out). --preview
// times the player's preview instead: every decoded set shown in a 1920 x 960 window's view, with
// the stitch folded into the view and without.
// Default 300 frames (10 s at 30 fps), folder /tmp/orvex_player_bench (recordings are kept there
// and made again only when missing).
#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "LensRecord.h"
#include "Subprocess.h"
#include "SynthCamera.h"
#include "SynthScene.h"
#include "base/StageCounters.h"
#include "export/RecordUtil.h"
#include "gl/ProgramBase.h"
#include "gl/SurfacelessContext.h"
#include "media/DecodeToStitch.h"
#include "media/StitchInfo.h"
#include "player/PlayerDecodeState.h"
#include "render/OpticalFlowDepth.h"
#include "render/PanoRenderer.h"
#include "render/UIPrograme.h"
#include "stitch/ParamSource.h"
#include "tests/support/ImageMetrics.h"
#include "tests/support/PanoJudge.h"
#include "timeline/KeptRanges.h"
#include "timeline/KeyFrameManager.h"
#include "timeline/PlaybackClock.h"
#include "views/ExportView.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using orvex::test::decodeFrames;
using orvex::test::judge;
using orvex::test::measureMask;
using orvex::test::Quality;
using StitchVideo::DecodeToStitch;

constexpr int kFps = 30;
// Frames whose stitched pictures are judged against the truth.
constexpr int kJudgedFrames = 3;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

fs::path selfDir() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path(".") : self.parent_path();
}

struct Options {
    int frames = 10 * kFps;
    std::vector<int> sizes = {1920, 960};
    fs::path dir = "/tmp/orvex_player_bench";
    int rateMiB = 0;  // 0: crf 28, as the export job without a rate
    // The seam-depth modes, each exported in the same run: 5 (every fifth frame) is what the
    // exporting panel sets without the "d" option, 0 is off.
    std::vector<int> depths = {5, 0};
    bool breakdown = false;
    bool parallax = true;  // the parallax fixture's seam-band figures after the exports
    bool preview = false;  // the player's preview rate instead of the exports
    std::string orvex;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--breakdown") {
            o.breakdown = true;
        } else if (a == "--no-parallax") {
            o.parallax = false;
        } else if (a == "--preview") {
            o.preview = true;
        } else if (a == "--frames" && more) {
            o.frames = std::atoi(argv[++i]);
        } else if (a == "--depth" && more) {
            o.depths.clear();
            std::stringstream list(argv[++i]);
            std::string item;
            while (std::getline(list, item, ',')) o.depths.push_back(std::atoi(item.c_str()));
        } else if (a == "--rate" && more) {
            o.rateMiB = std::atoi(argv[++i]);
        } else if (a == "--dir" && more) {
            o.dir = argv[++i];
        } else if (a == "--orvex" && more) {
            o.orvex = argv[++i];
        } else if (a == "--sizes" && more) {
            o.sizes.clear();
            std::stringstream list(argv[++i]);
            std::string item;
            while (std::getline(list, item, ',')) o.sizes.push_back(std::atoi(item.c_str()));
        } else {
            return false;
        }
    }
    if (o.frames < kJudgedFrames || o.rateMiB < 0 || o.sizes.empty() || o.depths.empty()) return false;
    for (int s : o.sizes)
        if (s < 64 || s % 4) return false;
    return true;
}

// The still recording of `lens`-square lenses, made by the synthetic camera when missing.
bool ensureRecording(const fs::path& rec, int lens, int frames) {
    const fs::path stamp = rec / "recording.json";
    if (fs::exists(stamp)) {
        std::ifstream f(stamp);
        std::stringstream text;
        text << f.rdbuf();
        const std::string t = text.str();
        if (t.find("\"frames\": " + std::to_string(frames) + ",") != std::string::npos &&
            t.find("\"size\": " + std::to_string(lens) + ",") != std::string::npos)
            return true;
    }
    std::error_code error;
    fs::remove_all(rec, error);
    const fs::path tools = fs::path(SYNTHCAM_SOURCE_TOOLS);
    const auto start = Clock::now();
    const int status =
        synthcam::runProgram({(selfDir() / "orvex_synthcam").string(), "recording", "--still", "--out-dir",
                              rec.string(), "--tools", tools.string(), "--size", std::to_string(lens),
                              "--frames", std::to_string(frames), "--audio", "none"});
    std::printf("recording %s: made in %.1f s\n", rec.c_str(), secondsSince(start));
    return status == 0;
}

int64_t frameCount(const fs::path& video) {
    const std::string command =
        "ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 " +
        quote(video.string());
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char line[64] = {};
    const bool read = std::fgets(line, sizeof(line), pipe) != nullptr;
    pclose(pipe);
    return read ? std::atoll(line) : -1;
}

struct Run {
    bool ok = false;
    double seconds = 0;
    int64_t frames = 0;
    StageCounters::Totals stages;
    int64_t decoderWaits = 0, renderWaits = 0, encoderWaits = 0;
};

// Takes the ready set with the smallest time from the decoder's pool until the stream ends (or
// `running` turns false while none is ready), stitches it in the view, gives it back and hands its
// time to `use`, which returns false to stop.
void stitchEverySet(Editor::PlayerDecodeState& state, Editor::ExportView& view, Editor::UIPrograme& ctx,
                    const std::function<bool()>& running, const std::function<bool(int64_t)>& use) {
    for (;;) {
        DecodeToStitch* set = Editor::chooseFrameSet(static_cast<DecodeToStitch*>(nullptr), state.mFramePool);
        if (!set) {
            if (state.mDecodeEnded.load() || !running()) return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        const int64_t t = set->pts.load(std::memory_order_acquire);
        if (t == DecodeToStitch::kEndOfStream) {
            set->pts.store(DecodeToStitch::kFree, std::memory_order_release);
            return;
        }
        view.drawLensCorrectionFrame(set, ctx);
        set->pts.store(DecodeToStitch::kFree, std::memory_order_release);
        currentPlayTime = t;
        if (!use(t)) return;
    }
}

// The export path in this process, as the player drives it for a headless panorama export: the
// decoder thread plays the lens set into a pool of four sets, the UI side takes the ready set
// with the smallest time, stitches it, hands it to the export job and gives the set back.
Run exportInProcess(const fs::path& rec, const fs::path& out, int width, int height, int rateMiB, int depth,
                    Editor::UIPrograme& ctx, EGLDisplay display, EGLContext context) {
    Run run;
    StageCounters::reset();
    Editor::RecordUtil::sEncoderWaits = 0;
    const auto start = Clock::now();
    StitchVideo::StitchInfo media;
    media.url = media.workDir = rec.string();
    if (media.getMp4Info() != 0) {
        std::fprintf(stderr, "cannot read the recording %s\n", rec.c_str());
        return run;
    }
    const int64_t duration = media.durationUs;
    keptRanges.store({{0, duration}});
    currentPlayTime = 0;

    Editor::PlayerDecodeState state;
    state.mMedia = &media;
    state.resizePool(4);
    state.mPlaying = true;
    if (!state.start(display, context, false)) return run;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    {
        Editor::ExportView view(nullptr, media);
        view.setLensProtected(-1);
        // What the exporting panel asks of the player for a panorama: the whole stitched frame
        // flat, the seam depth (every fifth frame by default), smoothing from now, playing.
        view.setFlatView(true);
        view.setDepthMode(depth);
        view.resetStabSmoothing();
        view.mPlaying = true;

        StitchVideo::ExportInfo info;
        info.outputPath = out.string();
        info.isPano = true;
        info.width = width;
        info.height = height;
        info.bitrate = rateMiB * 1048576;
        info.codec = "h264";
        info.fps = float(kFps);
        info.hasAudio = false;
        info.useGpuEncoder = false;
        std::atomic<bool> finished{false}, success{false};
        Editor::RecordUtil job(
            info, nullptr, KeptRangeVector{{0, duration}},
            [&](bool ok, int64_t) {
                success = ok;
                finished = true;
            },
            nullptr, std::make_shared<KeyFrameSnapshot>(), &media);
        stitchEverySet(
            state, view, ctx, [&] { return job.isRunning(); },
            [&](int64_t t) {
                if (!job.pushFrame(t, &view, ctx)) return false;
                ++run.frames;
                return true;
            });
        job.pushEndOfStream(ctx);
        while (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        run.ok = success;
        run.renderWaits = job.mRenderWaits;
    }
    run.decoderWaits = state.mDecoderWaits.load();
    state.stop();
    run.seconds = secondsSince(start);
    run.stages = StageCounters::totals();
    run.encoderWaits = Editor::RecordUtil::sEncoderWaits.load();
    return run;
}

// The player's preview: the decoder thread fills the frame-set pool as in playback and every set
// is shown, unpaced, in the export view drawn into a 1920 x 960 target as a window shows it (the
// first pano view's sphere through its camera, seam depth off), each frame finished as a swap
// would finish it. Frames a second with the stitch folded into the view or not.
double previewInProcess(const fs::path& rec, bool fold, Editor::UIPrograme& ctx, EGLDisplay display,
                        EGLContext context, int64_t& shown) {
    shown = 0;
    StitchVideo::StitchInfo media;
    media.url = media.workDir = rec.string();
    if (media.getMp4Info() != 0) return 0;
    keptRanges.store({{0, media.durationUs}});
    currentPlayTime = 0;
    Editor::PlayerDecodeState state;
    state.mMedia = &media;
    state.resizePool(4);
    state.mPlaying = true;
    if (!state.start(display, context, false)) return 0;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    double seconds = 0;
    {
        Editor::ExportView view(nullptr, media);
        view.mFoldViews = fold;
        view.setLensProtected(-1);
        view.mPlaying = true;
        FboBuffer window(GL_RGBA);
        const GLint previous = window.begin(1920, 960);
        glViewport(0, 0, 1920, 960);
        view.setRect(Editor::UIRect(0, 0, 0, 0), Editor::UIRect(0, 1920, 0, 960));
        const auto start = Clock::now();
        stitchEverySet(
            state, view, ctx, [] { return true; },
            [&](int64_t) {
                window.makeCurrent();
                glViewport(0, 0, 1920, 960);
                view.draw(ctx);
                glFinish();
                ++shown;
                return true;
            });
        seconds = secondsSince(start);
        // The last frame shown, to look at.
        cv::Mat rgba(960, 1920, CV_8UC4), bgr;
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 1920, 960, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data);
        cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
        cv::flip(bgr, bgr, 0);
        cv::imwrite((rec.parent_path() / (fold ? "preview_folded.png" : "preview_stitched.png")).string(),
                    bgr);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    }
    state.stop();
    return seconds > 0 ? double(shown) / seconds : 0;
}

Run exportByBinary(const std::string& binary, const fs::path& rec, const fs::path& out, int width, int height,
                   int rateMiB) {
    Run run;
    std::vector<std::string> args = {
        binary,       "--console", "--export_pano",       "-i", rec.string(),          "-o",
        out.string(), "-w",        std::to_string(width), "-h", std::to_string(height)};
    if (rateMiB > 0) args.insert(args.end(), {"-r", std::to_string(rateMiB)});
    const auto start = Clock::now();
    run.ok = synthcam::runProgram(args) == 0;
    run.seconds = secondsSince(start);
    run.frames = frameCount(out);
    return run;
}

void printStages(const char* title, const Run& run) {
    std::printf("  %s (ms per call, calls):", title);
    for (int i = 0; i < StageCounters::kCount; ++i) {
        const auto s = StageCounters::Stage(i);
        const int64_t calls = run.stages.calls[size_t(i)];
        std::printf(" %s %.2f (%lld)", StageCounters::name(s),
                    calls ? run.stages.ns[size_t(i)] / 1e6 / calls : 0.0, static_cast<long long>(calls));
    }
    std::printf(
        "\n  %s waits: decoder without a free set %lld, UI without a free slot %lld, encoder without a "
        "frame %lld\n",
        title, static_cast<long long>(run.decoderWaits), static_cast<long long>(run.renderWaits),
        static_cast<long long>(run.encoderWaits));
}

// The parallax fixture: a ball half a metre away on the seam at the horizon, photographed by two
// lenses 3 cm apart from their own positions; the truth is the scene from the rig centre. One
// frame stitched with and without the seam depth (paused, so both of its passes run), the seam
// band's WS-PSNR (20 degrees either side of each seam meridian, 30 either side of the horizon)
// at the ball's seam and at the other one, where nothing is near, and what the depth's passes
// cost beside the stitch.
bool parallaxFigures(const fs::path& dir, std::string& line) {
    constexpr int kLens = 1024, kW = 2048, kH = 1024;
    const std::string near = "90,90,0.5,0.12";
    const fs::path tool = selfDir() / "orvex_synthcam";
    if (synthcam::runProgram({tool.string(), "photo", "--kind", "smooth", "--size", std::to_string(kLens),
                              "--near", near, "--baseline", "0.03", "--out-dir",
                              (dir / "parallax").string()}) != 0 ||
        synthcam::runProgram({tool.string(), "scene", "--kind", "smooth", "--width", std::to_string(kW),
                              "--height", std::to_string(kH), "--near", near, "--out",
                              (dir / "parallax" / "truth.png").string()}) != 0)
        return false;
    const cv::Mat lenses[2] = {cv::imread((dir / "parallax" / "lens0.png").string()),
                               cv::imread((dir / "parallax" / "lens1.png").string())};
    const cv::Mat truth = cv::imread((dir / "parallax" / "truth.png").string());
    std::ifstream paramFile(dir / "parallax" / "param.txt");
    std::string param;
    std::getline(paramFile, param);
    if (lenses[0].empty() || lenses[1].empty() || truth.empty() || param.empty()) return false;
    const std::string savedParam = gStitchParamText;
    gStitchParamText = param;

    DecodeToStitch set;
    set.lensCount = 2;
    StitchVideo::TexMatrix identity{};
    identity[0] = identity[5] = identity[10] = identity[15] = 1.0f;
    const std::vector<StitchVideo::TexMatrix> matrices = {identity, identity};
    for (int lens = 0; lens < 2; ++lens) {
        cv::Mat rgba;
        cv::cvtColor(lenses[lens], rgba, cv::COLOR_BGR2RGBA);
        GLuint& t = set.textures[size_t(lens)];
        t = createTextureObject(GL_LINEAR);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, rgba.cols, rgba.rows, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba.data);
    }
    double depthMs = 0, stitchMs = 0;
    cv::Mat stitched[2];  // without, with the seam depth; top row first
    {
        PanoRenderer renderer(gf::YUV_TYPE_RGBA, false, false);
        OpticalFlowDepth depth(2048, gf::YUV_TYPE_RGBA, 30);
        FboBuffer target(GL_RGBA);
        glFinish();
        const auto depthStart = Clock::now();
        const GLuint depthTexture = depth.depthForFrame(&set, &matrices, true);
        glFinish();
        depthMs = secondsSince(depthStart) * 1e3;
        for (int on = 0; on < 2; ++on) {
            const GLint previous = target.begin(kW, kH);
            glViewport(0, 0, kW, kH);
            glDisable(GL_BLEND);
            const auto stitchStart = Clock::now();
            renderer.draw(0x11, &set, on ? depthTexture : 0, &matrices);
            std::vector<uint8_t> pixels(size_t(kW) * kH * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            stitchMs = secondsSince(stitchStart) * 1e3;
            glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
            cv::Mat bgr;
            cv::cvtColor(cv::Mat(kH, kW, CV_8UC4, pixels.data()), bgr, cv::COLOR_RGBA2BGR);
            cv::flip(bgr, stitched[on], 0);  // the stitched frame holds the zenith in its last row
        }
    }
    gStitchParamText = savedParam;
    const auto band = [&](double longitude) {
        cv::Mat mask(kH, kW, CV_8U, cv::Scalar(0));
        const int x0 = int((longitude - 20) / 360 * kW), x1 = int((longitude + 20) / 360 * kW);
        mask(cv::Rect(x0, kH / 2 - kH / 6, x1 - x0, kH / 3)).setTo(255);
        return mask;
    };
    const cv::Mat nearBand = band(90), farBand = band(270);
    char text[512];
    std::snprintf(text, sizeof(text),
                  "parallax fixture (a ball 0.5 m away on the seam, lenses 3 cm apart), seam band WS-PSNR: "
                  "near seam %.2f dB without the seam depth, %.2f dB with it; far seam %.2f / %.2f dB; the "
                  "depth's base and field passes %.0f ms, one %dx%d stitch and read-back %.0f ms",
                  orvex::test::wsPsnr(stitched[0], truth, nearBand),
                  orvex::test::wsPsnr(stitched[1], truth, nearBand),
                  orvex::test::wsPsnr(stitched[0], truth, farBand),
                  orvex::test::wsPsnr(stitched[1], truth, farBand), depthMs, kW, kH, stitchMs);
    line = text;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(
            stderr,
            "usage: orvex_player_bench [--frames N (>= %d)] [--sizes 1920,960] [--dir FOLDER] "
            "[--rate MIBPS] [--depth MODE,...] [--breakdown] [--no-parallax] [--orvex BINARY] [--preview]\n",
            kJudgedFrames);
        return 2;
    }
    std::error_code error;
    fs::create_directories(o.dir, error);
    EGLDisplay display;
    EGLContext context;
    if (!gf::makeSurfacelessContext(display, context)) {
        std::fprintf(stderr, "no surfaceless GL context\n");
        return 1;
    }
    std::printf("renderer: %s, %u cores\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                std::thread::hardware_concurrency());
    synthcam::SynthCamera camera;
    if (!camera.init("", 0)) return 1;
    synthcam::LensRecord lensText;
    if (!lensText.parse(camera.plainText(), 0)) return 1;
    bool allOk = true;
    std::vector<std::string> summary;
    {
        Editor::UIPrograme ctx;
        for (const int lens : o.sizes) {
            const int W = 2 * lens, H = lens;
            const fs::path rec = o.dir / ("still_" + std::to_string(lens) + "_" + std::to_string(o.frames));
            if (!ensureRecording(rec, lens, o.frames)) {
                std::fprintf(stderr, "the recording %s was not made\n", rec.c_str());
                return 1;
            }
            const std::string tag = std::to_string(W) + "x" + std::to_string(H);
            if (o.preview) {
                int64_t folded = 0, stitched = 0;
                const double foldedFps = previewInProcess(rec, true, ctx, display, context, folded);
                const double stitchedFps = previewInProcess(rec, false, ctx, display, context, stitched);
                std::printf(
                    "preview of two %d-square lenses in a 1920 x 960 window, every frame shown: folded "
                    "%.2f fps (%lld of %d frames), stitched then resampled %.2f fps (%lld frames)\n",
                    lens, foldedFps, static_cast<long long>(folded), o.frames, stitchedFps,
                    static_cast<long long>(stitched));
                std::fflush(stdout);
                allOk = allOk && folded == o.frames && stitched == o.frames;
                continue;
            }
            const fs::path v360Out = o.dir / ("v360_" + tag + ".mp4");
            const fs::path floorOut = o.dir / ("floor_" + tag + ".mp4");
            fs::remove(v360Out, error);
            fs::remove(floorOut, error);

            // The same lens files side by side as dual fisheye, the lens text's field of view.
            char fov[32];
            std::snprintf(fov, sizeof(fov), "%g", lensText.V);
            const std::string rate =
                o.rateMiB > 0 ? " -b:v " + std::to_string(o.rateMiB * 1048576) : " -crf 28";
            const std::string x264 = " -an -c:v libx264 -preset ultrafast -profile:v main -g " +
                                     std::to_string(kFps) + " -bf 0" + rate + " -threads:v 8 ";
            const std::string inputs = "ffmpeg -nostdin -v error -y -i " + quote((rec / "0.mp4").string()) +
                                       " -i " + quote((rec / "1.mp4").string()) + " -filter_complex ";
            const std::string v360 =
                inputs +
                quote("[0:v][1:v]hstack=inputs=2,v360=input=dfisheye:output=e:ih_fov=" + std::string(fov) +
                      ":iv_fov=" + fov + ":w=" + std::to_string(W) + ":h=" + std::to_string(H)) +
                x264 + quote(v360Out.string());
            // The floor: both lenses decoded and the W x H picture they make side by side encoded
            // alike, with no resampling at all.
            const std::string floor =
                inputs + quote("[0:v][1:v]hstack=inputs=2") + x264 + quote(floorOut.string());
            const auto floorStart = Clock::now();
            const bool floorOk = std::system(floor.c_str()) == 0;
            const double floorSeconds = secondsSince(floorStart);
            const int64_t floorFrames = frameCount(floorOut);
            const double floorFps = floorOk && floorSeconds > 0 ? floorFrames / floorSeconds : 0;
            const auto v360Start = Clock::now();
            const bool v360Ok = std::system(v360.c_str()) == 0;
            const double v360Seconds = secondsSince(v360Start);
            const int64_t v360Frames = frameCount(v360Out);

            const cv::Mat truth = synthcam::renderEquirect(synthcam::SceneKind::Smooth, W, H, 2);
            const cv::Mat mask = measureMask(camera, lens, W, H);
            const std::vector<int> judged = {o.frames / 10, o.frames / 2, o.frames - 1 - o.frames / 10};
            const Quality qV360 =
                judge(decodeFrames(v360Out, judged, W, H, o.dir / "judged.bgr"), truth, mask);
            const double v360Fps = v360Seconds > 0 ? v360Frames / v360Seconds : 0;
            allOk = allOk && v360Ok && floorOk && v360Frames == o.frames && qV360.judged == kJudgedFrames;

            for (const int depth : o.depths) {
                const std::string run = tag + "_depth" + std::to_string(depth);
                const fs::path orvexOut = o.dir / ("orvex_" + run + ".mp4");
                fs::remove(orvexOut, error);
                const Run orvex = o.orvex.empty() ? exportInProcess(rec, orvexOut, W, H, o.rateMiB, depth,
                                                                    ctx, display, context)
                                                  : exportByBinary(o.orvex, rec, orvexOut, W, H, o.rateMiB);
                Run staged;
                if (o.breakdown && o.orvex.empty()) {
                    StageCounters::setSerialised(true);
                    staged = exportInProcess(rec, o.dir / ("orvex_serialised_" + run + ".mp4"), W, H,
                                             o.rateMiB, depth, ctx, display, context);
                    StageCounters::setSerialised(false);
                }
                const Quality qOrvex =
                    judge(decodeFrames(orvexOut, judged, W, H, o.dir / "judged.bgr"), truth, mask);
                const int64_t orvexFrames = orvex.frames > 0 ? frameCount(orvexOut) : -1;
                const double orvexFps = orvex.seconds > 0 ? orvexFrames / orvex.seconds : 0;
                const bool ok = orvex.ok && orvexFrames == o.frames && qOrvex.judged == kJudgedFrames;
                allOk = allOk && ok;
                char line[768];
                std::snprintf(
                    line, sizeof(line),
                    "%s, %d frames, seam depth %d: Orvex %.2f fps (%.2f s, %lld frames%s), WS-PSNR %.2f dB "
                    "(turn %d%s) | v360 + libx264 %.2f fps (%.2f s, %lld frames%s), WS-PSNR %.2f dB (turn "
                    "%d%s) | decode + encode alone %.2f fps | ratio to v360 %.2f, to the floor %.2f",
                    tag.c_str(), o.frames, depth, orvexFps, orvex.seconds,
                    static_cast<long long>(orvexFrames), orvex.ok ? "" : ", FAILED", qOrvex.db, qOrvex.turn,
                    qOrvex.upsideDown ? ", upside down" : "", v360Fps, v360Seconds,
                    static_cast<long long>(v360Frames), v360Ok ? "" : ", FAILED", qV360.db, qV360.turn,
                    qV360.upsideDown ? ", upside down" : "", floorFps, v360Fps > 0 ? orvexFps / v360Fps : 0.0,
                    floorFps > 0 ? orvexFps / floorFps : 0.0);
                std::printf("%s\n", line);
                summary.push_back(line);
                if (o.orvex.empty()) printStages("stages", orvex);
                if (o.breakdown && o.orvex.empty()) {
                    std::printf("  serialised run: %.2f fps\n",
                                staged.seconds > 0 ? staged.frames / staged.seconds : 0);
                    printStages("serialised", staged);
                }
            }
            std::printf("  v360: %s\n  floor: %s\n", v360.c_str(), floor.c_str());
            std::fflush(stdout);
        }
        if (o.orvex.empty() && o.parallax && !o.preview) {
            std::string parallax;
            if (parallaxFigures(o.dir, parallax)) {
                std::printf("%s\n", parallax.c_str());
                summary.push_back(parallax);
            } else {
                std::fprintf(stderr, "the parallax fixture was not made\n");
                allOk = false;
            }
        }
    }
    std::printf("summary:\n");
    for (const std::string& l : summary) std::printf("  %s\n", l.c_str());
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    return allOk ? 0 : 1;
}
