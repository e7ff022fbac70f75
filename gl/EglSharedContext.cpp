/*
 * Makes an OpenGL ES context that shares objects with a given one and makes it current, without a
 * surface, on the constructing thread. Display, config, context and binding are obtained in turn,
 * each needing the one before. A failure is logged rather than thrown, so callers test ok()
 * afterwards. The destructor must run on the same thread, as both the binding and eglReleaseThread
 * are per thread.
 */
#include "gl/EglSharedContext.h"

#include "base/Log.h"

namespace {

const EGLint kConfigAttributes[] = {EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                    EGL_STENCIL_SIZE, 8,
                                    // Surfaceless displays offer pbuffer-only configs: ask for
                                    // no surface type, or nothing matches there.
                                    EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, 0x44, EGL_NONE};
const EGLint kContextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};

}  // namespace

// eglGetCurrentDisplay returns EGL_NO_DISPLAY on a thread with no current context; the object is
// then still built, with ok() false.
EglSharedContext::EglSharedContext(EGLContext shareContext)
    : EglSharedContext(eglGetCurrentDisplay(), shareContext) {}

EglSharedContext::EglSharedContext(EGLDisplay display, EGLContext shareContext) {
    mDisplay = display;
    if (mDisplay == EGL_NO_DISPLAY) logError("unable to get EGL display");
    EGLint major = 0, minor = 0;
    if (mDisplay == EGL_NO_DISPLAY || !eglInitialize(mDisplay, &major, &minor)) {
        mDisplay = EGL_NO_DISPLAY;
        logError("unable to initialize EGL");
    }
    logInfo("EGL init with version %d.%d", major, minor);

    EGLContext context = EGL_NO_CONTEXT;
    if (mDisplay != EGL_NO_DISPLAY) {
        // The bound API is per-thread state, so a worker has to select ES itself before it creates
        // a context.
        eglBindAPI(EGL_OPENGL_ES_API);
        EGLConfig config = nullptr;
        EGLint count = 0;
        // eglChooseConfig succeeds with a count of 0 when nothing matches, hence the second test.
        if (!eglChooseConfig(mDisplay, kConfigAttributes, &config, 1, &count) || count < 1) {
            logWarning("eglChooseConfig error");
        } else {
            context = eglCreateContext(mDisplay, config, shareContext, kContextAttributes);
            if (eglGetError() == EGL_SUCCESS && context != EGL_NO_CONTEXT) {
                mConfig = config;
                mContext = context;
            } else {
                context = EGL_NO_CONTEXT;
            }
        }
    }
    EGLint version = 0;
    if (mContext != EGL_NO_CONTEXT) eglQueryContext(mDisplay, mContext, EGL_CONTEXT_CLIENT_VERSION, &version);
    logInfo("EGLContext created %p, client version %d", static_cast<void*>(mContext), version);
    if (mDisplay == EGL_NO_DISPLAY) logInfo("NOTE: makeCurrent w/o display");
    if (mDisplay != EGL_NO_DISPLAY && mContext != EGL_NO_CONTEXT &&
        eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, mContext)) {
        mCurrent = true;
    } else {
        logError("eglMakeCurrent failed: %x", unsigned(eglGetError()));
    }
}

EglSharedContext::~EglSharedContext() {
    if (mDisplay == EGL_NO_DISPLAY) return;
    // A context that is still current is only marked for destruction, so it is released first.
    if (mCurrent) eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (mContext != EGL_NO_CONTEXT) eglDestroyContext(mDisplay, mContext);
    // The display also serves the context shared with, so only this thread's EGL state is dropped
    // and eglTerminate is not called.
    eglReleaseThread();
}
