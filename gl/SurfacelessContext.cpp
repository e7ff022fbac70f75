/*
 * Sets up an OpenGL ES 3 context with no window system, using Mesa's surfaceless platform, and
 * makes it current on the calling thread. With no default frame buffer to draw to, the caller
 * renders into frame buffer objects.
 */
#include "gl/SurfacelessContext.h"

#include <EGL/eglext.h>

namespace gf {

bool makeSurfacelessContext(EGLDisplay& display, EGLContext& context) {
    context = EGL_NO_CONTEXT;
    // An extension function has to be looked up at run time; a null result is treated as having no
    // display.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    display = getPlatformDisplay
                  ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                  : EGL_NO_DISPLAY;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return false;
    eglBindAPI(EGL_OPENGL_ES_API);
    // Surfaceless displays offer only pbuffer configurations unless the surface type is 0.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) return false;
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    // Nothing is destroyed on failure: if only eglMakeCurrent fails, the function returns false
    // while display and context still hold what was made.
    return context != EGL_NO_CONTEXT && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
}

}  // namespace gf
