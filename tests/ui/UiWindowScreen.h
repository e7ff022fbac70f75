#pragma once
// The fixture of the widget screenshot tests: a 640 x 480 (or a given size) SDL window with a GL ES 3 context on
// the X server, the embedded font at 10 points and 96 dpi, the render context and a root widget
// over the whole window. Derived fixtures add their widgets after SetUp and remove them before
// TearDown.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstdlib>
#include <memory>
#include <opencv2/core.hpp>
#include <string>

#include "assets/EmbeddedFont.h"
#include "base/DeviceInfo.h"
#include "render/UIPrograme.h"
#include "tests/support/WindowShot.h"
#include "ui/TextureCache.h"
#include "ui/UIBase.h"
#include "ui/UIRoot.h"

namespace orvex::test {

// Whether a BGR pixel is within `tolerance` of the colour (r, g, b) in every channel.
inline bool nearColour(const cv::Vec3b& bgr, int r, int g, int b, int tolerance) {
    return std::abs(bgr[2] - r) <= tolerance && std::abs(bgr[1] - g) <= tolerance &&
           std::abs(bgr[0] - b) <= tolerance;
}

class UiWindowScreen : public ::testing::Test {
protected:
    static constexpr int kW = 640;
    static constexpr int kH = 480;

    explicit UiWindowScreen(const char* title, int width = kW, int height = kH)
        : mTitle(title), mWidth(width), mHeight(height) {}

    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
        SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        mWindow = SDL_CreateWindow(mTitle, 0, 0, mWidth, mHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        ASSERT_NE(mWindow, nullptr) << SDL_GetError();
        mContext = SDL_GL_CreateContext(mWindow);
        ASSERT_NE(mContext, nullptr) << SDL_GetError();
        ASSERT_EQ(TTF_Init(), 0);
        SDL_RWops* stream = SDL_RWFromConstMem(gEmbeddedFontData, static_cast<int>(gEmbeddedFontSize));
        mDevice.font = TTF_OpenFontDPIRW(stream, 1, 10, 96, 96);
        ASSERT_NE(mDevice.font, nullptr);
        gDeviceInfo = &mDevice;
        UI_SCALE = 1;
        mCtx = std::make_unique<Editor::UIPrograme>();
        gUIProjection.setOrtho(0, mWidth, 0, mHeight, -100, 100);
        mRoot = std::make_unique<Editor::UIBase>();
        mRoot->setRect(Editor::UIRect(0, 0, 0, 0), Editor::UIRect(0, float(mWidth), 0, float(mHeight)));
        gRootWidget = mRoot.get();
    }
    void TearDown() override {
        gRootWidget = nullptr;
        mRoot.reset();
        mCtx.reset();
        TextureCache::eraseTree();
        gDeviceInfo = nullptr;
        if (mDevice.font) TTF_CloseFont(mDevice.font);
        TTF_Quit();
        if (mContext) SDL_GL_DeleteContext(mContext);
        if (mWindow) SDL_DestroyWindow(mWindow);
        SDL_Quit();
        gFrameTimeUs = 0;
    }

    // Draws a few frames, then takes the window's area of the X screen as a BGR image; the copy
    // is kept as screenshots/<name>.png in the build folder.
    cv::Mat shot(const std::string& name) {
        for (int i = 0; i < 3; ++i) drawFrame();
        glFinish();
        return windowShot(mWindow, mWidth, mHeight, name);
    }
    // One frame of the window: cleared, the widget tree drawn, swapped.
    void drawFrame() {
        glViewport(0, 0, mWidth, mHeight);
        glClearColor(0.07f, 0.07f, 0.07f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        gFrameTimeUs = 16666;
        mRoot->draw(*mCtx);
        SDL_GL_SwapWindow(mWindow);
        SDL_PumpEvents();
    }

    const char* mTitle;
    int mWidth;
    int mHeight;
    SDL_Window* mWindow = nullptr;
    SDL_GLContext mContext = nullptr;
    DeviceInfo mDevice;
    std::unique_ptr<Editor::UIPrograme> mCtx;
    std::unique_ptr<Editor::UIBase> mRoot;
};

}  // namespace orvex::test
