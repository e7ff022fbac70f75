#pragma once
// A GL ES 3 context with no surface and no window, on Mesa's surfaceless platform: for programs
// that render off-screen only (benchmarks, headless work).
#include <EGL/egl.h>

namespace gf {

// Creates the context and makes it current on the calling thread. False when the platform, a
// configuration or the context cannot be had; nothing is current then.
bool makeSurfacelessContext(EGLDisplay& display, EGLContext& context);

}  // namespace gf
