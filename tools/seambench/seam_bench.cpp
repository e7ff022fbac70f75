// Measures the seam-depth passes as the export view calls them, each call followed by glFinish:
// one prepare at 2048 x 104 and at 320 x 16, the base depth, the field depth (256 x 128) and the
// merge, and from them the cost per frame of depth mode 5 (2048-wide strips, field depth every 5
// frames, base every 150) and of the automatic mode (320-wide strips, field every 30 frames, base
// every 900). The strips' own rendering belongs to the caller and is not counted.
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
#include <functional>
#include <vector>

#include "gl/SurfacelessContext.h"
#include "stitch/OpticalFlowApi.h"

namespace {

using Clock = std::chrono::steady_clock;

bool makeContext(EGLDisplay& display, EGLContext& context) {
    return gf::makeSurfacelessContext(display, context);
}

// A textured grey strip, moved down by shift rows, full alpha.
GLuint makeStrip(int width, int height, float shift) {
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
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

// Median milliseconds of one call and its finish, after one warm-up call.
double timeCall(int repeats, const std::function<void()>& call) {
    call();
    glFinish();
    std::vector<double> ms;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        call();
        glFinish();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

struct Passes {
    double prepare, base, field, merge;
};

Passes measure(int width, int height, int repeats) {
    const GLuint left = makeStrip(width, height, 0), right = makeStrip(width, height, 2);
    void* handle = createOpticalFlow();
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
    const Passes wide = measure(2048, 104, repeats);
    const Passes narrow = measure(320, 16, repeats);
    std::printf("%-10s %12s %12s %12s %12s   (ms)\n", "strips", "prepare", "base", "field", "merge");
    for (auto [name, p] : {std::pair{"2048x104", wide}, std::pair{"320x16", narrow}})
        std::printf("%-10s %12.2f %12.2f %12.2f %12.2f\n", name, p.prepare, p.base, p.field, p.merge);

    // Every frame merges; a field update is a prepare and a field depth, a base update a prepare
    // and a base depth.
    const double mode5 = wide.merge + (wide.prepare + wide.field) / 5 + (wide.prepare + wide.base) / 150;
    const double automatic =
        narrow.merge + (narrow.prepare + narrow.field) / 30 + (narrow.prepare + narrow.base) / 900;
    std::printf("per frame, depth mode 5 (2048x104, field every 5, base every 150): %.2f ms\n", mode5);
    std::printf("per frame, automatic (320x16, field every 30, base every 900):    %.2f ms\n", automatic);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return 0;
}
