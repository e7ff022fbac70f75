// Measures the seam-depth passes as the export view calls them, each call followed by glFinish:
// one prepare at 2048 x 104 and at 320 x 16, the base depth, the field depth (256 x 128) and the
// merge, and from them the cost per frame of depth mode 5 (2048-wide strips, field depth every 5
// frames, base every 150) and of the automatic mode (320-wide strips, field every 30 frames, base
// every 900). The strips' own rendering belongs to the caller and is not counted. Like the export's
// strips, the synthetic ones leave 8 % of the width at either end empty (alpha 0): the search
// writes no flow there. Each size is timed over the whole width and, as the export view runs it,
// over the valid columns alone; the per-frame figures are the latter's.
//
// Each pass shows its wall time and the process's CPU time (all llvmpipe threads): on a loaded
// machine the wall time follows the scheduler, the CPU time the work.
//
//   seam_bench [repeats]     (default 10 per pass, after one warm-up call)
//
// The GL context is a surfaceless EGL one (Mesa); run with LP_NUM_THREADS to pin llvmpipe.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

#include "gl/SurfacelessContext.h"
#include "stitch/OpticalFlowApi.h"

namespace {

using Clock = std::chrono::steady_clock;

bool makeContext(EGLDisplay& display, EGLContext& context) {
    return gf::makeSurfacelessContext(display, context);
}

// A textured grey strip, moved down by shift rows, full alpha but in the empty ends.
GLuint makeStrip(int width, int height, float shift) {
    std::vector<uint8_t> rgba(size_t(width) * height * 4, 0);
    const int x0 = int(float(width) * 0.08f);
    for (int y = 0; y < height; ++y)
        for (int x = x0; x < width - x0; ++x) {
            const float u = float(x) / width, v = float(y) - shift;
            const float g = 0.5f + 0.2f * std::sin(6.2831853f * (17 * u + v / 19)) +
                            0.15f * std::sin(6.2831853f * (5 * u - v / 13));
            uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            p[0] = p[1] = p[2] = uint8_t(std::lround(255 * g));
            p[3] = 255;
        }
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds of one call and its finish, wall and CPU, each the median after one warm-up call.
struct Time {
    double wall, cpu;
};

Time timeCall(int repeats, const std::function<void()>& call) {
    call();
    glFinish();
    std::vector<double> wall, cpu;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        const double cpuStart = cpuMs();
        call();
        glFinish();
        cpu.push_back(cpuMs() - cpuStart);
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return {median(wall), median(cpu)};
}

struct Passes {
    Time prepare, base, field, merge;
};

// limited: the flow told the strips' valid columns, as the export view's seam depth tells it.
Passes measure(int width, int height, int repeats, bool limited) {
    const GLuint left = makeStrip(width, height, 0), right = makeStrip(width, height, 2);
    void* handle = createOpticalFlow();
    const int x0 = int(float(width) * 0.08f);
    if (limited) opticalFlowSetValidColumns(handle, x0, width - x0);
    Passes p{};
    p.prepare = timeCall(repeats, [&] { opticalFlowPrepare(handle, 1.0f, left, right, width, height); });
    p.base = timeCall(repeats, [&] { opticalFlowMakeBaseDepth(handle); });
    p.field = timeCall(repeats, [&] { opticalFlowMakeFiledDepth(handle, 256, 128); });
    p.merge = timeCall(repeats, [&] { opticalFlowMergeFieldDepth(handle); });
    releaseOpticalFlow(handle);
    glDeleteTextures(1, &left);
    glDeleteTextures(1, &right);
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    if (!makeContext(display, context)) {
        std::fprintf(stderr, "seam_bench: no surfaceless GLES 3 context\n");
        return 1;
    }
    std::printf("renderer: %s, median of %d calls per pass, glFinish after each\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), repeats);
    // The whole width and the valid columns alone, in turn, so that both see the same load.
    const Passes wideWhole = measure(2048, 104, repeats, false);
    const Passes wide = measure(2048, 104, repeats, true);
    const Passes narrowWhole = measure(320, 16, repeats, false);
    const Passes narrow = measure(320, 16, repeats, true);
    std::printf("%-26s %17s %17s %17s %17s   (ms, wall / cpu)\n", "strips", "prepare", "base", "field",
                "merge");
    for (auto [name, p] : {std::pair{"2048x104, whole width", wideWhole}, std::pair{"2048x104, valid columns", wide},
                           std::pair{"320x16, whole width", narrowWhole}, std::pair{"320x16, valid columns", narrow}}) {
        std::printf("%-26s", name);
        for (const Time& t : {p.prepare, p.base, p.field, p.merge})
            std::printf(" %8.2f /%7.1f", t.wall, t.cpu);
        std::printf("\n");
    }

    // Every frame merges; a field update is a prepare and a field depth, a base update a prepare
    // and a base depth.
    const auto perFrame = [](const Passes& p, double field, double base, double Time::*of) {
        return p.merge.*of + (p.prepare.*of + p.field.*of) / field + (p.prepare.*of + p.base.*of) / base;
    };
    std::printf(
        "per frame, depth mode 5 (2048x104, field every 5, base every 150): %.2f ms wall, %.1f ms cpu\n",
        perFrame(wide, 5, 150, &Time::wall), perFrame(wide, 5, 150, &Time::cpu));
    std::printf(
        "per frame, automatic (320x16, field every 30, base every 900):    %.2f ms wall, %.1f ms cpu\n",
        perFrame(narrow, 30, 900, &Time::wall), perFrame(narrow, 30, 900, &Time::cpu));
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return 0;
}
