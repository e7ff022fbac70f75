// Measures, in one run, the export pipeline's frame rate (the scene view rendered into the GPU
// slots, converted to YUV, read back, encoded by libx264 "ultrafast" and muxed) and, beside it,
// ffmpeg encoding the very same YUV frames with the same encoder settings from a raw file, so
// the pipeline's cost over the bare encoder shows. Sizes 1920 x 960 and 3840 x 1920.
//
//   export_bench [frames] [folder]     (default 60 frames; files in the folder, default /tmp)
//
// The GL context is a surfaceless EGL one (Mesa llvmpipe).
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "export/RecordUtil.h"
#include "gl/FboBuffer.h"
#include "gl/SurfacelessContext.h"
#include "render/PanoramaPrograms.h"
#include "render/UIPrograme.h"
#include "tests/support/SceneView.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool makeContext() {
    EGLDisplay display;
    EGLContext context;
    return gf::makeSurfacelessContext(display, context);
}

// The frames the pipeline encodes, as planar 4:2:0 in one raw file (the GPU conversion the job
// itself uses, so both encoders see the same pictures).
bool writeRawFrames(const std::string& path, orvex::test::SceneView& view, Editor::UIPrograme& ctx, int w,
                    int h, int frames) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    FboBuffer rgba(GL_RGBA), yuv(GL_RED);
    gf::RgbaToYuvProgram converter("");
    std::vector<uint8_t> bytes(size_t(w) * h * 3 / 2);
    for (int i = 0; i < frames; ++i) {
        rgba.begin(w, h);
        glViewport(0, 0, w, h);
        view.mFrameIndex = i;
        view.draw(ctx);
        yuv.begin(w, h * 3 / 2);
        glViewport(0, 0, w, h * 3 / 2);
        converter.draw(rgba.mTexture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h * 3 / 2, GL_RED, GL_UNSIGNED_BYTE, bytes.data());
        std::fwrite(bytes.data(), 1, bytes.size(), out);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 60;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    if (!makeContext()) {
        std::fprintf(stderr, "no surfaceless EGL context\n");
        return 1;
    }
    Editor::UIPrograme ctx;
    orvex::test::SceneView view;
    struct Size {
        int w, h;
    };
    std::vector<std::string> lines;
    for (const Size size : {Size{1920, 960}, Size{3840, 1920}}) {
        StitchVideo::ExportInfo info;
        info.outputPath = folder + "/export_bench_" + std::to_string(size.w) + ".mp4";
        info.width = size.w;
        info.height = size.h;
        info.fps = 30;
        info.codec = "h264";
        info.hasAudio = false;
        info.useGpuEncoder = false;
        std::atomic<bool> finished{false}, success{false};
        const auto start = Clock::now();
        {
            Editor::RecordUtil job(
                info, nullptr, KeptRangeVector{{0, int64_t(frames) * 33333 + 1}},
                [&](bool ok, int64_t) {
                    success = ok;
                    finished = true;
                },
                nullptr, std::make_shared<KeyFrameSnapshot>());
            for (int i = 0; i < frames; ++i) {
                view.mFrameIndex = i;
                if (!job.pushFrame(int64_t(i) * 33333, &view, ctx)) break;
            }
            job.pushEndOfStream(ctx);
            while (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const double pipeline = secondsSince(start);

        const std::string raw = folder + "/export_bench_" + std::to_string(size.w) + ".yuv";
        if (!writeRawFrames(raw, view, ctx, size.w, size.h, frames)) return 1;
        const std::string command =
            "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s " + std::to_string(size.w) + "x" +
            std::to_string(size.h) + " -r 30 -i " + raw +
            " -c:v libx264 -preset ultrafast -crf 28 -bf 0 -g 30 -threads 8 -color_range pc "
            "-colorspace bt709 -color_primaries bt709 -color_trc bt709 " +
            folder + "/export_bench_ffmpeg.mp4";
        const auto ffStart = Clock::now();
        const int ret = std::system(command.c_str());
        const double bare = secondsSince(ffStart);
        std::remove(raw.c_str());
        char line[512];
        std::snprintf(
            line, sizeof(line),
            "%dx%d %d frames: pipeline %.1f fps (%.2f s, %s), ffmpeg from raw YUV %.1f fps (%.2f s%s)",
            size.w, size.h, frames, frames / pipeline, pipeline, success ? "ok" : "FAILED", frames / bare,
            bare, ret == 0 ? "" : ", FAILED");
        lines.push_back(line);
        lines.push_back("  ffmpeg: " + command);
    }
    for (const std::string& l : lines) std::printf("%s\n", l.c_str());
    return 0;
}
