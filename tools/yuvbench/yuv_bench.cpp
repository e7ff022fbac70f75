// Measures, in one run, the rate of RGBA -> I420 / NV12 conversion on the GPU including the
// read-back through pixel-pack buffers (what the export job does per frame), and the same
// conversion with libswscale on the CPU, for 3840 x 1920 and 1920 x 960 frames.
//
//   yuv_bench [frames]     (default 60 frames per case, after a warm-up)
//
// The GL context is a surfaceless EGL one (Mesa); run with LP_NUM_THREADS to pin llvmpipe.
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gl/FboBuffer.h"
#include "gl/ProgramBase.h"
#include "gl/SurfacelessContext.h"
#include "render/PanoramaPrograms.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool makeContext(EGLDisplay& display, EGLContext& context) {
    return gf::makeSurfacelessContext(display, context);
}

// Red and green ramp with x and y, and blue is their exclusive-or, so the converters get smooth
// and busy content together. The ramps end just short of full: at width 3840 the last column has
// 3839 * 255 / 3840 = 254 in red.
std::vector<uint8_t> testPicture(int w, int h) {
    std::vector<uint8_t> p(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = &p[(size_t(y) * w + x) * 4];
            px[0] = uint8_t(x * 255 / w);
            px[1] = uint8_t(y * 255 / h);
            px[2] = uint8_t((x ^ y) & 0xff);
            px[3] = 255;
        }
    return p;
}

// GPU: draw the conversion, read the W x 3H/2 picture into one of three pixel-pack buffers and
// map the one whose fence has passed, copying it out as the encoder would. Packed: the same
// bytes four to a fragment in a W/4 x 3H/2 RGBA target, read as RGBA.
double gpuRate(GLuint source, int w, int h, bool nv12, bool packed, int frames, bool& readRed) {
    std::string defines = nv12 ? "#define NV12\n" : "";
    if (packed) defines += "#define PACKED\n";
    gf::RgbaToYuvProgram program(defines.c_str());
    // Full-height luma plus half as many rows again for the quarter-size chroma: 1920 rows become
    // 2880. Packing divides the width by four, so 3840 becomes 960 fragments holding the same
    // bytes.
    const int targetHeight = h * 3 / 2;
    const int targetWidth = packed ? w / 4 : w;
    FboBuffer target(packed ? GL_RGBA : GL_RED);
    target.begin(targetWidth, targetHeight);
    glViewport(0, 0, targetWidth, targetHeight);
    GLint readFormat = GL_RGBA, readType = GL_UNSIGNED_BYTE;
    // The implementation's preferred read format depends on the framebuffer bound at the time, so
    // this query has to follow target.begin.
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readFormat);
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &readType);
    // One-byte GL_RED reads are used only if the driver offers exactly that pair. RGBA bytes are
    // the pair ES 3 accepts for any normalised fixed-point target, at four times the data when the
    // target is not packed.
    if (packed || readFormat != GL_RED || readType != GL_UNSIGNED_BYTE) {
        readFormat = GL_RGBA;
        readType = GL_UNSIGNED_BYTE;
    }
    readRed = readFormat == GL_RED;
    // For 3840 x 1920 this is 3840 * 2880 = 11,059,200 bytes with GL_RED, the same with packing
    // (960 * 2880 * 4), and 44,236,800 for an unpacked target read as RGBA.
    const size_t bytes = size_t(targetWidth) * targetHeight * (readRed ? 1 : 4);
    constexpr int kBuffers = 3;
    GLuint pbo[kBuffers];
    GLsync fences[kBuffers] = {};
    glGenBuffers(kBuffers, pbo);
    for (GLuint b : pbo) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, b);
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_READ);
    }
    // Rows must be written without padding, because the buffers were sized as width times height
    // times pixel size.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> out(bytes);

    auto collect = [&](int slot) {
        // A null fence means the slot holds no outstanding read, as on the first use of each
        // buffer; this also makes a repeated collect harmless.
        if (!fences[slot]) return;
        // Waits until the GPU has finished writing the slot's buffer, for up to 10 seconds (the
        // timeout is in nanoseconds). The flush bit makes sure the fence itself has been
        // submitted.
        glClientWaitSync(fences[slot], GL_SYNC_FLUSH_COMMANDS_BIT, 10'000'000'000ull);
        glDeleteSync(fences[slot]);
        fences[slot] = nullptr;
        glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo[slot]);
        const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(bytes), GL_MAP_READ_BIT);
        if (mapped) std::memcpy(out.data(), mapped, bytes);
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    };
    auto frame = [&](int i) {
        const int slot = i % kBuffers;
        // Empties the slot before its buffer is written again. Frame i therefore waits for frame i
        // - 3, which lets the GPU work on up to three frames while the CPU goes on.
        collect(slot);
        program.draw(source);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo[slot]);
        // With a pixel-pack buffer bound, the null pointer is offset 0 in that buffer, and the
        // call can return before the pixels have arrived. The fence placed next marks when they
        // have.
        glReadPixels(0, 0, targetWidth, targetHeight, GLenum(readFormat), GLenum(readType), nullptr);
        fences[slot] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();
    };
    for (int i = 0; i < kBuffers; ++i) frame(i);  // warm-up
    // Drains the warm-up reads, so that the clock starts with no earlier work pending.
    for (int s = 0; s < kBuffers; ++s) collect(s);
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) frame(i);
    // The last reads are still in flight after the loop; collecting them before the clock stops
    // charges their full cost to the measured frames.
    for (int s = 0; s < kBuffers; ++s) collect(s);
    const double seconds = secondsSince(start);
    // While a pack buffer stays bound, a later glReadPixels would take its pointer as an offset
    // into it.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glDeleteBuffers(kBuffers, pbo);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    checkGlError("yuv_bench gpu");
    return frames / seconds;
}

double swscaleRate(const std::vector<uint8_t>& rgba, int w, int h, bool nv12, int frames) {
    SwsContext* ctx =
        sws_getContext(w, h, AV_PIX_FMT_RGBA, w, h, nv12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P,
                       SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    // BT.709 coefficients with full range on both sides (the two 1s); brightness 0 and contrast
    // and saturation 1 << 16, which is 1.0 in 16.16 fixed point, leave the levels unchanged.
    sws_setColorspaceDetails(ctx, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
    std::vector<uint8_t> y(size_t(w) * h), u(size_t(w) * h / 4), v(size_t(w) * h / 4), uv(size_t(w) * h / 2);
    // NV12 has one interleaved chroma plane with w bytes to a row, I420 two planes with w / 2. The
    // third entry is filled in either case but NV12 does not use it.
    uint8_t* dst[3] = {y.data(), nv12 ? uv.data() : u.data(), v.data()};
    const int dstStride[3] = {w, nv12 ? w : w / 2, w / 2};
    const uint8_t* src[1] = {rgba.data()};
    const int srcStride[1] = {w * 4};
    sws_scale(ctx, src, srcStride, 0, h, dst, dstStride);  // warm-up
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) sws_scale(ctx, src, srcStride, 0, h, dst, dstStride);
    const double seconds = secondsSince(start);
    sws_freeContext(ctx);
    return frames / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number becomes 0 in atoi and is raised to 1, so the rates are never
    // worked out for zero frames.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    if (!makeContext(display, context)) {
        std::fprintf(stderr, "yuv_bench: no surfaceless GLES 3 context\n");
        return 1;
    }
    std::printf("renderer: %s, %d frames per case\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                frames);
    std::printf("%-10s %-5s %28s %24s\n", "size", "form", "GPU + PBO read-back (fps)",
                "libswscale CPU (fps)");
    const int sizes[][2] = {{3840, 1920}, {1920, 960}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        const auto picture = testPicture(w, h);
        GLuint source = createTextureObject(GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
        for (bool nv12 : {false, true}) {
            // The CPU rate does not depend on packing, so it is measured once per form and printed
            // beside both GPU rows.
            const double cpu = swscaleRate(picture, w, h, nv12, frames);
            for (bool packed : {false, true}) {
                bool readRed = false;
                const double gpu = gpuRate(source, w, h, nv12, packed, frames, readRed);
                std::printf("%4dx%-5d %-5s %28.1f %24.1f   (%s, read-back %s)\n", w, h,
                            nv12 ? "NV12" : "I420", gpu, cpu, packed ? "packed W/4 RGBA" : "W x 1 byte",
                            readRed ? "GL_RED bytes" : "RGBA");
                std::fflush(stdout);
            }
        }
        releaseTexture(source);
    }
    // The context is released first, since EGL puts off destroying one that is still current.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return 0;
}
