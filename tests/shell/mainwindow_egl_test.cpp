// The UI context the main window asks SDL for under X11 is an OpenGL ES 3 context made through
// EGL, so a worker thread can make a context shared with it (textures and fences cross).
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <SDL.h>

#include <string>
#include <thread>

#include "base/DeviceInfo.h"
#include "gl/EglSharedContext.h"
#include "shell/MainWindow.h"

TEST(MainWindowContext, X11ContextIsEglAndShareable) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    DeviceInfo device;
    Editor::MainWindow::applyContextSettings(device);
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();

    // Without the EGL hints SDL's X11 driver makes a GLX context and these are empty.
    const EGLContext ui = eglGetCurrentContext();
    const EGLDisplay display = eglGetCurrentDisplay();
    ASSERT_NE(ui, EGL_NO_CONTEXT);
    ASSERT_NE(display, EGL_NO_DISPLAY);
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_EQ(version.rfind("OpenGL ES 3", 0), 0u) << version;

    // A texture made on the UI context is visible to a worker's shared context.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFinish();
    bool shared = false, seen = false;
    std::thread worker([&] {
        EglSharedContext worker(display, ui);
        shared = worker.ok();
        if (shared) seen = glIsTexture(texture) == GL_TRUE;
    });
    worker.join();
    EXPECT_TRUE(shared);
    EXPECT_TRUE(seen);

    glDeleteTextures(1, &texture);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
}
