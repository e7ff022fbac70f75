#pragma once
// A headless OpenGL ES 3.0 context for GL tests: EGL on Mesa's surfaceless platform, current on
// the thread that constructed it without any surface. Draw into frame buffers and read back.
#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvex::test {

class GlContext {
public:
    GlContext();
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    bool ok() const { return mContext != EGL_NO_CONTEXT; }
    const std::string& error() const { return mError; }
    EGLDisplay display() const { return mDisplay; }
    EGLContext context() const { return mContext; }
    EGLConfig config() const { return mConfig; }
    // Makes the context current on the calling thread again.
    bool makeCurrent() const;

private:
    EGLDisplay mDisplay = EGL_NO_DISPLAY;
    EGLContext mContext = EGL_NO_CONTEXT;
    EGLConfig mConfig = nullptr;
    std::string mError;
};

// RGBA pixels of the bound read frame buffer, rows bottom first as GL returns them.
std::vector<uint8_t> readPixels(int x, int y, int width, int height);
// The same rows flipped so that the top row comes first (for writing images).
std::vector<uint8_t> flipRows(const std::vector<uint8_t>& rgba, int width, int height);
// Writes the bound read frame buffer as a PNG, top row first.
bool dumpFramebuffer(const std::string& path, int width, int height);

}  // namespace orvex::test

// Skips the current test when no GL context can be had, with the reason.
#define ORVEX_REQUIRE_GL(ctx)                                                \
    do {                                                                     \
        if (!(ctx).ok()) GTEST_SKIP() << "no GL context: " << (ctx).error(); \
    } while (0)
