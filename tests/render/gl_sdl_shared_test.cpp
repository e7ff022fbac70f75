// A worker context beside SDL's own EGL context (the program's case): the worker shares with
// the context SDL made, on SDL's EGL display, uploads and fences; the UI context waits and reads.
#include <SDL.h>
#include <gtest/gtest.h>

#include <thread>

#include "gl/EglSharedContext.h"
#include "render/InterfacePrograms.h"
#include "render/Matrix4.h"
#include "tests/render/RenderTestUtil.h"

// Checks that a texture and a fence made in a short-lived worker context stay usable in SDL's
// context after the worker has ended. The test skips where SDL has no video or GL context, and
// passes the display and context handles to the thread. After the join it draws the texture into
// an offscreen target and compares one pixel with the uploaded colour.
TEST(SdlSharedContext, WorkerSharesWithSdlsContext) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* window = SDL_CreateWindow("shared", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext sdlContext = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!sdlContext) {
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        GTEST_SKIP() << "no SDL GL context: " << SDL_GetError();
    }
    // The worker's creator reads both on the UI thread.
    const EGLDisplay display = eglGetCurrentDisplay();
    // The cast holds only when SDL created its context through EGL, which the two assertions below
    // check before the handle is shared.
    const EGLContext shareContext = static_cast<EGLContext>(SDL_GL_GetCurrentContext());
    ASSERT_NE(display, EGL_NO_DISPLAY) << "SDL is not on EGL";
    ASSERT_EQ(shareContext, eglGetCurrentContext());

    GLuint texture = 0;
    GLsync fence = nullptr;
    bool workerOk = false;
    std::thread worker([&] {
        EglSharedContext shared(display, shareContext);
        workerOk = shared.ok();
        // Leaves texture 0 and the fence null; the assertion after the join stops the test before
        // either is used.
        if (!shared.ok()) return;
        std::vector<uint8_t> pixels(2 * 2 * 4, 0);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = 40;
            pixels[i + 1] = 80;
            pixels[i + 2] = 160;
            pixels[i + 3] = 255;
        }
        texture = orvex::test::makeTexture(2, 2, pixels);
        fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        // Submits the fence, since a wait in another context cannot flush this one's commands and
        // might never end.
        glFlush();
    });
    // The join also makes the worker's writes to the captured locals visible here.
    worker.join();
    ASSERT_TRUE(workerOk);
    glWaitSync(fence, 0, GL_TIMEOUT_IGNORED);
    glDeleteSync(fence);
    {
        // The inner scope destroys the target, program and quad while SDL's context still exists.
        FboBuffer target(GL_RGBA);
        orvex::test::beginPass(target, 2, 2);
        gf::PlaneProgram plane(false, 0);
        gf::DrawableQuad quad;
        Matrix4 identity;
        plane.draw(identity.data(), identity.data(), texture, 0, 0, quad);
        const auto out = orvex::test::readPixels(0, 0, 2, 2);
        EXPECT_EQ(out[0], 40);
        EXPECT_EQ(out[1], 80);
        EXPECT_EQ(out[2], 160);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        releaseTexture(texture);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    SDL_GL_DeleteContext(sdlContext);
    SDL_DestroyWindow(window);
    SDL_Quit();
}
