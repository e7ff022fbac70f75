#pragma once
// A fixture for one editing state under a root widget in the surfaceless GL context with the
// embedded font and no player: a desktop form, a lens-folder media of 10 s, an empty key-frame
// list written to a temporary file, and the panels' host's toast, dialog and open-dialog calls
// recorded. draw() renders the tree into an off-screen target that shot() reads back and keeps in
// the build's screenshots/ folder. A fixture that stores media preferences names its media: the
// name picks the preference file (removed before and after each test) and the key-frame file.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/EmbeddedFont.h"
#include "base/DeviceInfo.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "editor/EditorStateBase.h"
#include "gl/FboBuffer.h"
#include "media/StitchInfo.h"
#include "panels/PanelsHost.h"
#include "render/UIPrograme.h"
#include "tests/support/GlTestContext.h"
#include "tests/support/TestSupport.h"
#include "timeline/KeyFrameManager.h"
#include "ui/TextureCache.h"
#include "ui/UIRoot.h"

using namespace Editor;

namespace orvex::test {

class StateGlFixture : public ::testing::Test {
protected:
    static constexpr int kW = 1024;
    static constexpr int kH = 680;

    StateGlFixture() = default;
    explicit StateGlFixture(std::string mediaName) : mMediaName(std::move(mediaName)) {}

    void SetUp() override {
        ORVEX_REQUIRE_GL(mGl);
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        SDL_RWops* stream = SDL_RWFromConstMem(gEmbeddedFontData, static_cast<int>(gEmbeddedFontSize));
        mDevice.font = TTF_OpenFontDPIRW(stream, 1, 10, 96, 96);
        ASSERT_NE(mDevice.font, nullptr) << TTF_GetError();
        mSavedDevice = gDeviceInfo;
        gDeviceInfo = &mDevice;
        UI_SCALE = 1;
        gAppPreferences.init("");
        gMediaPreferences.init(mMediaName);
        if (!mMediaName.empty()) std::filesystem::remove(gMediaPreferences.path());
        mCtx = std::make_unique<UIPrograme>();
        mTarget = std::make_unique<FboBuffer>(GL_RGBA);
        mTarget->begin(kW, kH);
        glViewport(0, 0, kW, kH);
        gUIProjection.setOrtho(0, kW, 0, kH, -100, 100);
        mRoot->setRect(UIRect(0, 0, 0, 0), UIRect(0, kW, 0, kH));
        gRootWidget = mRoot.get();

        gStitchInfo = StitchVideo::StitchInfo();
        gStitchInfo.url = (tempDir() / "VID_0001").string();  // a lens folder: panoramic
        mKeyFrameFile = tempDir() / ((mMediaName.empty() ? std::string("clip") : mMediaName) + "_key_frames");
        std::filesystem::remove(mKeyFrameFile);
        gKeyFrameManager.clear();
        gKeyFrameManager.mFilePath = mKeyFrameFile.string();
        gKeyFrameManager.mDuration = 10'000'000;
        gKeyFrameManager.mSnapTolerance = 50'000;
        currentPlayTime = 0;

        mSavedHost = panelsHost();
        PanelsHost& host = panelsHost();
        host.showMessageDialog = [this](const char*, const char* text, std::function<void(bool)> result,
                                        const char*, const char*) {
            mAsked.push_back(text ? text : "");
            mAnswer = std::move(result);
        };
        host.showOpenFileDialog = [this] { ++mOpenDialogs; };
        host.showToast = [this](const char* text) { mToasts.push_back(text ? text : ""); };
    }
    void TearDown() override {
        mState.reset();
        gEditorState = nullptr;
        panelsHost() = mSavedHost;
        gKeyFrameManager.mEditingKeyFrame = nullptr;
        gKeyFrameManager.clear();
        gKeyFrameManager.mFilePath.clear();
        gRootWidget = nullptr;
        mRoot.reset();
        mTarget.reset();
        mCtx.reset();
        TextureCache::eraseTree();
        if (!mMediaName.empty()) std::filesystem::remove(gMediaPreferences.path());
        gDeviceInfo = mSavedDevice;
        if (mDevice.font) TTF_CloseFont(mDevice.font);
        TTF_Quit();
        SDL_Quit();
    }

    template <typename State>
    State* makeState() {
        mState.reset();
        auto state = std::make_unique<State>(mRoot.get());
        State* raw = state.get();
        mState = std::move(state);
        gEditorState = raw;
        mRoot->updateLayout();
        return raw;
    }
    void leaveState() {
        mState.reset();
        gEditorState = nullptr;
    }
    // An event as the main loop hands it to the current state.
    static void send(int type, int code = 0) {
        SDL_Event e = {};
        e.type = Uint32(type);
        e.user.code = code;
        gEditorState->onSDLMessage(e);
    }
    // One frame of the whole tree, into the target again whatever the last frame left bound.
    void draw() {
        glBindFramebuffer(GL_FRAMEBUFFER, mTarget->mFramebuffer);
        glViewport(0, 0, kW, kH);
        glClearColor(0.1f, 0.1f, 0.1f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        mRoot->draw(*mCtx);
        glFinish();
    }
    // The target read back (RGBA, bottom row first), kept as screenshots/<name>.png top row first.
    std::vector<uint8_t> shot(const std::string& name) {
        std::vector<uint8_t> pixels(size_t(kW) * kH * 4);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        std::vector<uint8_t> flipped(pixels.size());
        for (int y = 0; y < kH; ++y)
            std::copy_n(&pixels[size_t(kH - 1 - y) * kW * 4], kW * 4, &flipped[size_t(y) * kW * 4]);
        const char* dir = std::getenv("ORVEX_BINARY_DIR");
        const std::filesystem::path kept =
            std::filesystem::path(dir ? dir : tempDir().string()) / "screenshots" / (name + ".png");
        std::error_code ec;
        std::filesystem::create_directories(kept.parent_path(), ec);
        writePng(kept, kW, kH, flipped);
        return flipped;
    }
    // The editor-mode switches pushed since the last call.
    static std::vector<int> switches() {
        std::vector<int> codes;
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
            if (e.type == ON_SWITCH_EDITOR_MODE) codes.push_back(e.user.code);
        }
        return codes;
    }
    std::string keyFrameFile() const { return readFile(mKeyFrameFile); }
    // Saves and reads the key-frame file back, as leaving and reopening the media does.
    void saveAndReload() {
        gKeyFrameManager.save();
        ASSERT_TRUE(gKeyFrameManager.read(mKeyFrameFile.string(), mKeyFrameFile.string()));
    }

    std::string mMediaName;
    GlContext mGl;
    DeviceInfo mDevice;
    DeviceInfo* mSavedDevice = nullptr;
    std::unique_ptr<UIPrograme> mCtx;
    std::unique_ptr<FboBuffer> mTarget;
    std::unique_ptr<UIBase> mRoot = std::make_unique<UIBase>();
    std::unique_ptr<EditorStateBase> mState;
    std::filesystem::path mKeyFrameFile;
    PanelsHost mSavedHost;
    std::vector<std::string> mAsked;
    std::vector<std::string> mToasts;
    std::function<void(bool)> mAnswer;
    int mOpenDialogs = 0;
};

}  // namespace orvex::test
