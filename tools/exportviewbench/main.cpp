// orvex_exportview_bench: the export view's stitch speed on this machine (llvmpipe), in one run
// beside FFmpeg's v360 filter turning the same dual-fisheye pictures into an equirectangular
// panorama, with the latitude-weighted PSNR of both against the true scene. A worker thread with
// a shared context uploads I420 sets of the synthetic camera's two lens pictures the way the
// decoder does; the UI side stitches each set through the export view and waits once per frame
// on the view's fence (or reads the panorama back, the second figure). Sizes 3840 x 1920 and
// 1920 x 960. Then the stitch pass alone from three lens planes and from two, as the decoder
// now uploads them, the view pass with nine equal rotations through the row map and not, and a
// view drawn from the stitched frame against the folded pass that samples the lenses once.
//
//   orvex_exportview_bench [frames] [folder]   (default 60 frames; files in the folder, default /tmp)
#include <EGL/egl.h>
#include <GLES3/gl3.h>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "SynthCamera.h"
#include "SynthScene.h"
#include "gl/EglSharedContext.h"
#include "gl/SurfacelessContext.h"
#include "gl/ProgramBase.h"
#include "media/DecodeToStitch.h"
#include "render/Matrix4.h"
#include "render/PanoRenderer.h"
#include "render/PanoCamera.h"
#include "render/PanoramaPrograms.h"
#include "render/UIPrograme.h"
#include "stitch/ParamSource.h"
#include "tests/render/SwscaleYuv.h"
#include "tests/support/ImageMetrics.h"
#include "views/ExportView.h"

namespace {

using Clock = std::chrono::steady_clock;
using orvex::test::FramePtr;
using StitchVideo::DecodeToStitch;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

FramePtr i420(const cv::Mat& bgr) {
    return orvex::test::swscaleBgrToYuvFrame(bgr, false);
}

// Planar 4:2:0 bytes of a frame, rows packed.
std::vector<uint8_t> packed(const AVFrame* f) {
    std::vector<uint8_t> out;
    for (int p = 0; p < 3; ++p) {
        const int w = p == 0 ? f->width : f->width / 2, h = p == 0 ? f->height : f->height / 2;
        for (int y = 0; y < h; ++y)
            out.insert(out.end(), f->data[p] + size_t(y) * f->linesize[p],
                       f->data[p] + size_t(y) * f->linesize[p] + w);
    }
    return out;
}

cv::Mat readStitched(const Editor::ExportView& view) {
    const FboBuffer& f = view.mStitchedFrame;
    glBindFramebuffer(GL_FRAMEBUFFER, f.mFramebuffer);
    cv::Mat rgba(f.mHeight, f.mWidth, CV_8UC4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, f.mWidth, f.mHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    cv::Mat bgr;
    cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
    // The stitched frame holds the zenith in its last row; the truth is top row first.
    cv::flip(bgr, bgr, 0);
    return bgr;
}

// Stitches `frames` sets uploaded by a worker; returns frames per second.
double runStitch(Editor::ExportView& view, Editor::UIPrograme& ctx, const AVFrame* lens0,
                 const AVFrame* lens1, int frames, bool readBack, cv::Mat* last) {
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLContext ui = eglGetCurrentContext();
    DecodeToStitch sets[3];
    for (auto& s : sets) s.lensCount = 2;
    std::thread worker([&] {
        EglSharedContext shared(display, ui);
        if (!shared.ok()) return;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        int next = 0;
        while (next < frames) {
            for (auto& s : sets) {
                if (next >= frames || !s.beginFill()) continue;
                s.upload(0, lens0->width, lens0->height, lens0->linesize[0], lens0);
                s.upload(1, lens1->width, lens1->height, lens1->linesize[0], lens1);
                s.publish(int64_t(next) * 33333);
                ++next;
            }
            std::this_thread::yield();
        }
        glFinish();
    });
    const auto start = Clock::now();
    for (int frame = 0; frame < frames;) {
        DecodeToStitch* pick = nullptr;
        for (auto& s : sets)
            if (s.pts.load(std::memory_order_acquire) == int64_t(frame) * 33333) pick = &s;
        if (!pick) {
            std::this_thread::yield();
            continue;
        }
        view.drawLensCorrectionFrame(pick, ctx);
        if (readBack) {
            *last = readStitched(view);
        } else {
            glClientWaitSync(pick->renderDoneSync, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
        }
        pick->pts.store(DecodeToStitch::kFree, std::memory_order_release);
        ++frame;
    }
    const double fps = frames / secondsSince(start);
    worker.join();
    return fps;
}

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The stitch pass alone from the same two lens pictures as the decoder once uploaded them (Y, U
// and V in three single-channel textures) and as it uploads them now (Y and interleaved UV), the
// two drawn in turn `repeats` times each into a W x H target, each draw finished; prints the mean
// wall and CPU (all llvmpipe threads) milliseconds of a draw.
void twoPlaneFigures(const AVFrame* lens0, const AVFrame* lens1, int repeats) {
    const int lens = lens0->width, stride = lens0->linesize[0];
    DecodeToStitch nv12;
    nv12.lensCount = 2;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    nv12.upload(0, lens, lens, stride, lens0);
    nv12.upload(1, lens, lens, stride, lens1);
    DecodeToStitch planar;  // the Y texture is the NV12 set's; U and V are its own
    planar.lensCount = 2;
    planar.yuvType = StitchVideo::kYuvI420;
    planar.texMatrices = nv12.texMatrices;
    GLuint chroma[2] = {0, 0};
    for (int p = 0; p < 2; ++p) {
        chroma[p] = createTextureObject(GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, stride / 2, lens, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
        for (int i = 0; i < 2; ++i) {
            const AVFrame* f = i == 0 ? lens0 : lens1;
            glPixelStorei(GL_UNPACK_ROW_LENGTH, f->linesize[1 + p]);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, i * lens / 2, stride / 2, lens / 2, GL_RED, GL_UNSIGNED_BYTE,
                            f->data[1 + p]);
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    planar.textures = {nv12.textures[0], chroma[0], chroma[1]};
    {
        PanoRenderer threePlanes(StitchVideo::kYuvI420, false, false), twoPlanes(StitchVideo::kYuvNv12, false, false);
        FboBuffer target(GL_RGBA);
        target.begin(2 * lens, lens);
        glViewport(0, 0, 2 * lens, lens);
        double wall[2] = {0, 0}, cpu[2] = {0, 0};
        for (int r = 0; r <= repeats; ++r)
            for (int k = 0; k < 2; ++k) {
                const auto start = Clock::now();
                const double cpuStart = cpuMs();
                if (k == 0)
                    threePlanes.draw(0x11, &planar, 0, &planar.texMatrices);
                else
                    twoPlanes.draw(0x11, &nv12, 0, &nv12.texMatrices);
                glFinish();
                if (r == 0) continue;  // warm-up
                wall[k] += secondsSince(start) * 1e3;
                cpu[k] += cpuMs() - cpuStart;
            }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        std::printf("  stitch pass %d x %d: three planes %.1f ms (cpu %.1f), two planes %.1f ms (cpu %.1f): %+.0f %% cpu\n",
                    2 * lens, lens, wall[0] / repeats, cpu[0] / repeats, wall[1] / repeats, cpu[1] / repeats,
                    cpu[0] > 0 ? 100.0 * (cpu[1] - cpu[0]) / cpu[0] : 0.0);
    }
    planar.textures = {0, 0, 0};
    for (GLuint& t : chroma) releaseTexture(t);
}

// The view pass over the stitched frame with nine equal rotations, through the row map (as
// before) and through the single-rotation variant that skips it, in turn, into a target of the
// frame's size; the same figures as above.
void rowMapFigures(const Editor::ExportView& view, int repeats) {
    const FboBuffer& frame = view.mStitchedFrame;
    float nine[9 * 9] = {};
    for (int i = 0; i < 9; ++i) nine[9 * i] = nine[9 * i + 4] = nine[9 * i + 8] = 1.0f;
    gf::StabilizationProgram throughMap, skipping;
    throughMap.mSkipRowMapWhenEqual = false;
    gf::DrawableQuad quad;
    const Matrix4 identity;
    FboBuffer target(GL_RGBA);
    target.begin(frame.mWidth, frame.mHeight);
    glViewport(0, 0, frame.mWidth, frame.mHeight);
    double wall[2] = {0, 0}, cpu[2] = {0, 0};
    for (int r = 0; r <= repeats; ++r)
        for (int k = 0; k < 2; ++k) {
            const auto start = Clock::now();
            const double cpuStart = cpuMs();
            (k == 0 ? throughMap : skipping).draw(identity.data(), nine, 9, frame.mTexture, view.rowMapTexture(), quad);
            glFinish();
            if (r == 0) continue;
            wall[k] += secondsSince(start) * 1e3;
            cpu[k] += cpuMs() - cpuStart;
        }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    std::printf("  view pass %d x %d, nine equal rotations: row map %.1f ms (cpu %.1f), skipped %.1f ms (cpu %.1f): "
                "%+.0f %% cpu\n",
                frame.mWidth, frame.mHeight, wall[0] / repeats, cpu[0] / repeats, wall[1] / repeats, cpu[1] / repeats,
                cpu[0] > 0 ? 100.0 * (cpu[1] - cpu[0]) / cpu[0] : 0.0);
}

// One resampling against two, in turn `repeats` times each, every frame finished: the frame set
// stitched into the stitched frame and the view pass resampling it (two-pass), against the set's
// planes copied and the view pass sampling the lenses through their meshes (folded). For the
// flat panorama at the frame's size (the export) and for the sphere seen through the default
// camera in a 1920 x 960 window (the player's preview), both turned by a still camera's nine
// equal rotations. Prints the mean wall and CPU milliseconds of a frame and the frames a second
// that the GL work alone allows.
void foldedFigures(Editor::ExportView& view, Editor::UIPrograme& ctx, const AVFrame* lens0, const AVFrame* lens1,
                   int repeats) {
    const int lens = lens0->width;
    StitchVideo::DecodeToStitch set;
    set.lensCount = 2;
    if (!set.beginFill() || !set.upload(0, lens, lens, lens0->linesize[0], lens0) ||
        !set.upload(1, lens, lens, lens1->linesize[0], lens1))
        return;
    set.publish(0);
    // A still camera turned a little: nine equal rotations (yaw 10, pitch 5 degrees).
    const double y = 10 * M_PI / 180, p = 5 * M_PI / 180;
    const float turn[9] = {float(std::cos(y)), 0, float(std::sin(y)),
                           float(std::sin(p) * std::sin(y)), float(std::cos(p)), float(-std::sin(p) * std::cos(y)),
                           float(-std::cos(p) * std::sin(y)), float(std::sin(p)), float(std::cos(p) * std::cos(y))};
    float nine[9 * 9];
    for (int m = 0; m < 9; ++m) std::copy(turn, turn + 9, nine + 9 * m);
    gf::StabilizationProgram& pass = ctx.mStabilizationProgram;
    PanoCamera camera(0.2f);
    camera.setViewport(1920, 960);
    camera.update();
    Matrix4 projectionView, sphere;
    camera.mProjection.multiply(projectionView, camera.mView);
    projectionView.multiply(sphere, camera.mRotation);
    const Matrix4 identity;
    struct Target {
        const char* name;
        int width, height;
        bool flat;
    };
    const Target targets[] = {{"export, flat panorama", 2 * lens, lens, true},
                              {"preview, sphere in a 1920 x 960 window", 1920, 960, false}};
    for (const Target& t : targets) {
        FboBuffer target(GL_RGBA);
        double wall[2] = {0, 0}, cpu[2] = {0, 0}, setMs[2] = {0, 0};
        for (int r = 0; r <= repeats; ++r)
            for (int k = 0; k < 2; ++k) {
                const auto start = Clock::now();
                const double cpuStart = cpuMs();
                view.mFoldViews = k == 1;
                view.drawLensCorrectionFrame(&set, ctx);
                glFinish();
                if (r > 0) setMs[k] += secondsSince(start) * 1e3;
                const GLint previous = target.begin(t.width, t.height);
                glViewport(0, 0, t.width, t.height);
                const float* mvp = t.flat ? identity.data() : sphere.data();
                const gf::DrawableBase& drawable =
                    t.flat ? static_cast<const gf::DrawableBase&>(ctx.mQuad) : ctx.mSphere;
                if (k == 1 && view.foldedLenses() && t.flat)
                    pass.drawFoldedFlat(1.0f, nine, 9, *view.foldedLenses(), view.rowMapTexture(), ctx.mQuad);
                else if (k == 1 && view.foldedLenses())
                    pass.drawFolded(mvp, nine, 9, *view.foldedLenses(), view.rowMapTexture(), drawable);
                else
                    pass.draw(mvp, nine, 9, view.stitchedFrameAsIs()->mTexture, view.rowMapTexture(), drawable);
                glFinish();
                glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
                if (r == 0) continue;
                wall[k] += secondsSince(start) * 1e3;
                cpu[k] += cpuMs() - cpuStart;
            }
        std::printf("  %s %d x %d from two %d-square lenses: stitched then resampled %.1f ms (cpu %.1f; the "
                    "stitch %.1f ms), folded %.1f ms (cpu %.1f; the planes' copy %.1f ms): x%.2f wall, x%.2f cpu; "
                    "GL alone %.1f -> %.1f frames/s\n",
                    t.name, t.width, t.height, lens, wall[0] / repeats, cpu[0] / repeats, setMs[0] / repeats,
                    wall[1] / repeats, cpu[1] / repeats, setMs[1] / repeats, wall[1] > 0 ? wall[0] / wall[1] : 0.0, cpu[1] > 0 ? cpu[0] / cpu[1] : 0.0,
                    wall[0] > 0 ? 1e3 * repeats / wall[0] : 0.0, wall[1] > 0 ? 1e3 * repeats / wall[1] : 0.0);
    }
    view.mFoldViews = false;
    set.pts.store(StitchVideo::DecodeToStitch::kFree);
}

// The best WS-PSNR of a panorama against the truth over whole-quarter turns of longitude (v360
// and the camera need not agree where longitude 0 is).
double bestTurnPsnr(const cv::Mat& pano, const cv::Mat& truth, int* turn) {
    double best = -1;
    for (int q = 0; q < 4; ++q) {
        const int shift = q * pano.cols / 4;
        cv::Mat turned = pano;
        if (shift != 0)
            cv::hconcat(pano(cv::Rect(shift, 0, pano.cols - shift, pano.rows)),
                        pano(cv::Rect(0, 0, shift, pano.rows)), turned);
        const double db = orvex::test::wsPsnr(turned, truth);
        if (db > best) {
            best = db;
            *turn = q * 90;
        }
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    EGLDisplay display;
    EGLContext context;
    if (!gf::makeSurfacelessContext(display, context)) {
        std::fprintf(stderr, "no surfaceless GL context\n");
        return 1;
    }
    synthcam::SynthCamera camera;
    camera.init("", 0);
    std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    {
        Editor::UIPrograme ctx;
        for (const int lens : {1920, 960}) {
            const int W = 2 * lens, H = lens;
            const cv::Mat truth = synthcam::renderEquirect(synthcam::SceneKind::Smooth, W, H, 1);
            const cv::Mat pictures[2] = {camera.lens(0).render(synthcam::SceneKind::Smooth, lens, 1),
                                         camera.lens(1).render(synthcam::SceneKind::Smooth, lens, 1)};
            const FramePtr f0 = i420(pictures[0]), f1 = i420(pictures[1]);

            StitchVideo::StitchInfo media;
            media.url = media.workDir = folder;
            media.param = camera.storedText();
            media.width = media.height = lens;
            gStitchParamText.clear();
            Editor::ExportView view(nullptr, media);
            view.mFoldViews = false;  // the stitch itself is timed here
            view.setLensProtected(-1);
            cv::Mat stitched;
            runStitch(view, ctx, f0.get(), f1.get(), 3, true, &stitched);  // warm-up, programs built
            const double fps = runStitch(view, ctx, f0.get(), f1.get(), frames, false, nullptr);
            const double fpsRead = runStitch(view, ctx, f0.get(), f1.get(), frames, true, &stitched);
            const double viewDb = orvex::test::wsPsnr(stitched, truth);

            // v360 on the same pictures: side by side, raw I420 in, raw out, no encoder.
            cv::Mat both;
            cv::hconcat(pictures[0], pictures[1], both);
            const FramePtr sideBySide = i420(both);
            const std::string in = folder + "/v360_in_" + std::to_string(lens) + ".yuv";
            const std::string out = folder + "/v360_out_" + std::to_string(lens) + ".bgr";
            const auto bytes = packed(sideBySide.get());
            std::ofstream(in, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            const std::string input = "ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s " +
                                      std::to_string(2 * lens) + "x" + std::to_string(lens) + " ";
            const std::string filter =
                " -vf v360=input=dfisheye:output=e:ih_fov=210:iv_fov=210:w=" + std::to_string(W) +
                ":h=" + std::to_string(H) + " ";
            const auto v360Start = Clock::now();
            const std::string timed =
                input + "-stream_loop " + std::to_string(frames - 1) + " -i " + in + filter + "-f null -";
            const int timedStatus = std::system(timed.c_str());
            const double v360Fps = frames / secondsSince(v360Start);
            const std::string one =
                input + "-i " + in + filter + "-frames:v 1 -pix_fmt bgr24 -f rawvideo -y " + out;
            const int oneStatus = std::system(one.c_str());
            double v360Db = 0;
            int turn = 0;
            if (timedStatus == 0 && oneStatus == 0) {
                cv::Mat v360(H, W, CV_8UC3);
                std::ifstream(out, std::ios::binary)
                    .read(reinterpret_cast<char*>(v360.data), std::streamsize(W * H * 3));
                v360Db = bestTurnPsnr(v360, truth, &turn);
            }
            std::printf(
                "%d x %d: export view %.2f fps (fence wait), %.2f fps (read-back), WS-PSNR %.2f dB | "
                "v360 %s%.2f fps, WS-PSNR %.2f dB (best turn %d deg)\n",
                W, H, fps, fpsRead, viewDb, timedStatus == 0 ? "" : "FAILED ", v360Fps, v360Db, turn);
            std::remove(in.c_str());
            std::remove(out.c_str());
            twoPlaneFigures(f0.get(), f1.get(), std::max(3, frames / 4));
            rowMapFigures(view, std::max(3, frames / 4));
            foldedFigures(view, ctx, f0.get(), f1.get(), std::max(3, frames / 4));
        }
    }
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    return 0;
}
