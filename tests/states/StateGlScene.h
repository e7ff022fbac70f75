/*
 * Sets up the process-wide state that the editor's widgets read and takes it down around each
 * test. SetUp points globals such as gDeviceInfo and gRootWidget at objects the fixture owns, and
 * gives the stitch info, key-frame manager and play time fresh values. A test hangs its widgets
 * under mRoot and calls frame() to draw them into mTarget. TearDown then detaches those globals
 * before the fixture's objects die, so a derived fixture that overrides either method has to call
 * the one here.
 */
#pragma once
// The scene an editing state is tested in without a player: the surfaceless GL context, the
// embedded font, a 1024 x 680 root widget drawn into a frame buffer, a lens-folder media of 10 s
// and an empty key-frame list saved to a file of the test's own. A fixture derives from it.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "assets/EmbeddedFont.h"
#include "base/DeviceInfo.h"
#include "base/PreferencesUtil.h"
#include "gl/FboBuffer.h"
#include "media/StitchInfo.h"
#include "panels/PanelsHost.h"
#include "render/UIPrograme.h"
#include "tests/support/GlTestContext.h"
#include "tests/support/TestSupport.h"
#include "timeline/KeyFrameManager.h"
#include "ui/TextureCache.h"
#include "ui/UIRoot.h"

namespace orvex::test {

namespace fs = std::filesystem;
using namespace Editor;

class StateGlScene : public ::testing::Test {
protected:
    static constexpr int kW = 1024;
    static constexpr int kH = 680;

    // `name` names the media's preference file and the key-frame file.
    explicit StateGlScene(std::string name) : mName(std::move(name)) {}

    void SetUp() override {
        ORVEX_REQUIRE_GL(mGl);
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        // The stream reads the embedded bytes in place, without a copy. The 1 passed below hands
        // the stream to SDL_ttf, which frees it, so it is not closed here. Size 10 at 96 dpi gives
        // 10 * 96 / 72, about 13 pixels.
        SDL_RWops* stream = SDL_RWFromConstMem(gEmbeddedFontData, static_cast<int>(gEmbeddedFontSize));
        mDevice.font = TTF_OpenFontDPIRW(stream, 1, 10, 96, 96);
        ASSERT_NE(mDevice.font, nullptr) << TTF_GetError();
        mSavedDevice = gDeviceInfo;
        gDeviceInfo = &mDevice;
        UI_SCALE = 1;
        gAppPreferences.init("");
        gMediaPreferences.init(mName);
        fs::remove(gMediaPreferences.path());
        mCtx = std::make_unique<UIPrograme>();
        mTarget = std::make_unique<FboBuffer>(GL_RGBA);
        mTarget->begin(kW, kH);
        glViewport(0, 0, kW, kH);
        gUIProjection.setOrtho(0, kW, 0, kH, -100, 100);
        mRoot->setRect(UIRect(0, 0, 0, 0), UIRect(0, kW, 0, kH));
        gRootWidget = mRoot.get();

        gStitchInfo = StitchVideo::StitchInfo();
        gStitchInfo.url = (tempDir() / "VID_0001").string();
        mKeyFrameFile = tempDir() / (mName + "_key_frames");
        fs::remove(mKeyFrameFile);
        gKeyFrameManager.clear();
        gKeyFrameManager.mFilePath = mKeyFrameFile.string();
        // Microseconds: 10'000'000 is the 10 s of the media, and the snap tolerance of 50'000 is
        // 0.05 s.
        gKeyFrameManager.mDuration = 10'000'000;
        gKeyFrameManager.mSnapTolerance = 50'000;
        currentPlayTime = 0;
        // Copied before the toast callback is replaced, so that TearDown can put the whole host
        // back.
        mSavedHost = panelsHost();
        panelsHost().showToast = [](const char*) {};
    }
    void TearDown() override {
        panelsHost() = mSavedHost;
        gKeyFrameManager.mEditingKeyFrame = nullptr;
        gKeyFrameManager.clear();
        gKeyFrameManager.mFilePath.clear();
        gRootWidget = nullptr;
        // The widgets, frame buffer and program go while mGl, destroyed only with the fixture,
        // still exists.
        mRoot.reset();
        mTarget.reset();
        mCtx.reset();
        TextureCache::eraseTree();
        fs::remove(gMediaPreferences.path());
        gDeviceInfo = mSavedDevice;
        // Null when SetUp stopped before the font was opened, as gtest runs TearDown even then.
        // Fonts have to be closed before TTF_Quit.
        if (mDevice.font) TTF_CloseFont(mDevice.font);
        TTF_Quit();
        SDL_Quit();
    }
    void frame() {
        // Bound again because drawing may have left another frame buffer or viewport current.
        glBindFramebuffer(GL_FRAMEBUFFER, mTarget->mFramebuffer);
        glViewport(0, 0, kW, kH);
        glClear(GL_COLOR_BUFFER_BIT);
        mRoot->draw(*mCtx);
    }

    std::string mName;
    GlContext mGl;
    DeviceInfo mDevice;
    DeviceInfo* mSavedDevice = nullptr;
    std::unique_ptr<Editor::UIPrograme> mCtx;
    std::unique_ptr<FboBuffer> mTarget;
    std::unique_ptr<Editor::UIBase> mRoot = std::make_unique<Editor::UIBase>();
    fs::path mKeyFrameFile;
    Editor::PanelsHost mSavedHost;
};

}  // namespace orvex::test
