#pragma once
// The EGL context a GL worker thread makes for itself: shared with the UI thread's context (so
// textures, buffers and fences are visible to both) and current without a surface. Construct
// it first in the thread body and destroy it last, on that same thread.
#include <EGL/egl.h>

class EglSharedContext {
public:
    // display and shareContext are read on the UI thread (eglGetCurrentDisplay and the SDL GL
    // context) when the worker is started and handed to it. A context can share only with a
    // context of the same display, so the worker never opens a display of its own.
    EglSharedContext(EGLDisplay display, EGLContext shareContext);
    // For a thread that still has the context to share current: takes its display.
    explicit EglSharedContext(EGLContext shareContext);
    ~EglSharedContext();
    EglSharedContext(const EglSharedContext&) = delete;
    EglSharedContext& operator=(const EglSharedContext&) = delete;

    // True when the context exists and is current on the constructing thread.
    bool ok() const { return mCurrent; }

    EGLDisplay mDisplay = EGL_NO_DISPLAY;
    EGLContext mContext = EGL_NO_CONTEXT;
    EGLConfig mConfig = nullptr;

private:
    bool mCurrent = false;
};
