/*
 * Brings up an OpenGL ES context without a window and reads its frame buffers back. The
 * constructor goes through display, initialization, config, context and making it current, and
 * stops at the first failure with a message in mError and no context, which is what ok() tests.
 * The pixel helpers work on whatever context and read frame buffer are current.
 */
#include "tests/support/GlTestContext.h"

#include <EGL/eglext.h>

#include <algorithm>
#include <cstdio>

#include "tests/support/TestSupport.h"

namespace orvex::test {

GlContext::GlContext() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // A missing entry point and a refused display both leave mDisplay at EGL_NO_DISPLAY, so one
    // check covers them.
    if (getPlatformDisplay)
        mDisplay = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (mDisplay == EGL_NO_DISPLAY) {
        mError = "no surfaceless EGL display";
        return;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(mDisplay, &major, &minor)) {
        mError = "eglInitialize failed";
        return;
    }
    // eglCreateContext makes a context for the API bound on the calling thread, so this comes
    // first.
    eglBindAPI(EGL_OPENGL_ES_API);
    // Surfaceless configs are pbuffer-only: without EGL_SURFACE_TYPE 0 nothing matches.
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                    EGL_RED_SIZE,     8, EGL_GREEN_SIZE,      8,
                                    EGL_BLUE_SIZE,    8, EGL_ALPHA_SIZE,      8,
                                    EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(mDisplay, configAttribs, &mConfig, 1, &count) || count < 1) {
        mError = "no EGL config";
        return;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    mContext = eglCreateContext(mDisplay, mConfig, EGL_NO_CONTEXT, contextAttribs);
    if (mContext == EGL_NO_CONTEXT) {
        mError = "eglCreateContext failed";
        return;
    }
    if (!makeCurrent()) {
        // Resetting the handle makes ok() false and keeps the destructor from destroying the
        // context twice.
        eglDestroyContext(mDisplay, mContext);
        mContext = EGL_NO_CONTEXT;
        mError = "eglMakeCurrent failed";
    }
}

GlContext::~GlContext() {
    if (mDisplay == EGL_NO_DISPLAY) return;
    // A context that is still current is only marked for deletion by eglDestroyContext, so it is
    // released first.
    eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (mContext != EGL_NO_CONTEXT) eglDestroyContext(mDisplay, mContext);
    eglReleaseThread();
}

bool GlContext::makeCurrent() const {
    return mContext != EGL_NO_CONTEXT && eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, mContext);
}

std::vector<uint8_t> readPixels(int x, int y, int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::vector<uint8_t> flipRows(const std::vector<uint8_t>& rgba, int width, int height) {
    std::vector<uint8_t> flipped(rgba.size());
    // Rows are moved whole, four bytes per pixel: with height 4, row 0 lands in row 3.
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(rgba.begin() + y * row, row, flipped.begin() + (height - 1 - y) * row);
    return flipped;
}

bool dumpFramebuffer(const std::string& path, int width, int height) {
    return writePng(path, width, height, flipRows(readPixels(0, 0, width, height), width, height));
}

}  // namespace orvex::test
