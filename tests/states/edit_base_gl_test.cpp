// The editing base under a root widget in the surfaceless GL context with the embedded font,
// without a player: the unsaved-edits test against the entry snapshot, the seek bar's start and
// stop events, the desktop back with a cut being recorded, the back key's question and the
// open-file shortcut. Dialogs and the open dialog go through the panels' host, which the test
// fills with recorders.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/EmbeddedFont.h"
#include "base/DeviceInfo.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "gl/FboBuffer.h"
#include "media/StitchInfo.h"
#include "panels/PanelsHost.h"
#include "render/UIPrograme.h"
#include "states/EditorStateSmallTemplate.h"
#include "tests/support/GlTestContext.h"
#include "tests/support/TestSupport.h"
#include "timeline/KeyFrameManager.h"
#include "ui/TextureCache.h"
#include "ui/UIRoot.h"

using namespace Editor;
namespace fs = std::filesystem;

namespace {

constexpr int kW = 1024;
constexpr int kH = 680;

class EditBase : public ::testing::Test {
protected:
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
        gMediaPreferences.init("");
        mCtx = std::make_unique<UIPrograme>();
        mTarget = std::make_unique<FboBuffer>(GL_RGBA);
        mTarget->begin(kW, kH);
        glViewport(0, 0, kW, kH);
        gUIProjection.setOrtho(0, kW, 0, kH, -100, 100);
        mRoot->setRect(UIRect(0, 0, 0, 0), UIRect(0, kW, 0, kH));
        gRootWidget = mRoot.get();

        gStitchInfo = StitchVideo::StitchInfo();
        gStitchInfo.url = (orvex::test::tempDir() / "VID_0001").string();  // a lens folder: panoramic
        mKeyFrameFile = orvex::test::tempDir() / "clip_key_frames";
        fs::remove(mKeyFrameFile);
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
        host.showToast = [](const char*) {};
    }
    void TearDown() override {
        mState.reset();
        panelsHost() = mSavedHost;
        gKeyFrameManager.mEditingKeyFrame = nullptr;
        gKeyFrameManager.clear();
        gKeyFrameManager.mFilePath.clear();
        gRootWidget = nullptr;
        mRoot.reset();
        mTarget.reset();
        mCtx.reset();
        TextureCache::eraseTree();
        gDeviceInfo = mSavedDevice;
        if (mDevice.font) TTF_CloseFont(mDevice.font);
        TTF_Quit();
        SDL_Quit();
    }

    static void send(int type, int code = 0) {
        SDL_Event e = {};
        e.type = Uint32(type);
        e.user.code = code;
        gEditorState->onSDLMessage(e);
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
    void makeState() {
        mState = std::make_unique<EditorStateSmallTemplate>(mRoot.get());
        gEditorState = mState.get();
    }
    std::string keyFrameFile() const { return orvex::test::readFile(mKeyFrameFile); }

    orvex::test::GlContext mGl;
    DeviceInfo mDevice;
    DeviceInfo* mSavedDevice = nullptr;
    std::unique_ptr<UIPrograme> mCtx;
    std::unique_ptr<FboBuffer> mTarget;
    std::unique_ptr<UIBase> mRoot = std::make_unique<UIBase>();
    std::unique_ptr<EditorStateEditBase> mState;
    fs::path mKeyFrameFile;
    PanelsHost mSavedHost;
    std::vector<std::string> mAsked;
    std::function<void(bool)> mAnswer;
    int mOpenDialogs = 0;
};

TEST_F(EditBase, StartStopAndUnsavedEditsAgainstTheEntrySnapshot) {
    makeState();
    EXPECT_FALSE(mState->hasUnsavedEdits());
    // The seek bar's start and stop buttons: a range from 1 s to 2 s of the state's kind.
    currentPlayTime = 1'000'000;
    send(ON_START_KEY_FRAME);
    ASSERT_NE(gKeyFrameManager.mEditingKeyFrame, nullptr);
    EXPECT_EQ(gKeyFrameManager.mEditingKeyFrame->type, KEYFRAME_SMALL_TEMPLATE);
    gKeyFrameManager.mEditingKeyFrame->t1 = 2'000'000;  // the seek bar stretches it while playing
    send(ON_STOP_KEY_FRAME);
    EXPECT_EQ(gKeyFrameManager.mEditingKeyFrame, nullptr);
    ASSERT_TRUE(gKeyFrameManager.hasKeyFrame(-1, KEYFRAME_SMALL_TEMPLATE));
    EXPECT_TRUE(mState->hasKeyFrames());
    EXPECT_TRUE(mState->hasUnsavedEdits());
    EXPECT_NE(mState->findKeyFrameAt(1'500'000), nullptr);
    // Deleted again before leaving: no edit.
    currentPlayTime = 1'500'000;
    send(ON_DELETE_KEY_FRAME);
    EXPECT_FALSE(gKeyFrameManager.hasKeyFrame(-1, KEYFRAME_SMALL_TEMPLATE));
    EXPECT_FALSE(mState->hasUnsavedEdits());
    // A key frame of another kind is no edit of this state.
    gKeyFrameManager.startAddKeyFrame(0, 3'000'000, KEYFRAME_MAKE_POINT);
    gKeyFrameManager.stopAddKeyFrame();
    EXPECT_FALSE(mState->hasUnsavedEdits());
}

TEST_F(EditBase, SnapshotTakenOnEntryCountsChangedFields) {
    KeyFrame* k = gKeyFrameManager.startAddKeyFrame(0, 1'000'000, KEYFRAME_SMALL_TEMPLATE);
    ASSERT_NE(k, nullptr);
    k->t1 = 3'000'000;
    gKeyFrameManager.stopAddKeyFrame();
    makeState();
    EXPECT_FALSE(mState->hasUnsavedEdits());
    KeyFrame* range = mState->findKeyFrameAt(2'000'000);
    ASSERT_NE(range, nullptr);
    range->params[1] = 30;  // "rotate_speed"
    EXPECT_TRUE(mState->hasUnsavedEdits());
    range->params[1] = 0;
    range->t1 = 2'500'000;
    EXPECT_TRUE(mState->hasUnsavedEdits());
    range->t1 = 3'000'000;
    // Saving does not refresh the snapshot.
    gKeyFrameManager.save();
    EXPECT_FALSE(mState->hasUnsavedEdits());
}

TEST_F(EditBase, DesktopBackDropsTheCutBeingRecordedAndSavesTheRest) {
    makeState();
    KeyFrame* view = gKeyFrameManager.startAddKeyFrame(0, 500'000, KEYFRAME_MAKE_POINT);
    ASSERT_NE(view, nullptr);
    view->t1 = view->t0 + KEYFRAME_POINT_SPAN;
    gKeyFrameManager.stopAddKeyFrame();
    KeyFrame* kept = gKeyFrameManager.startAddKeyFrame(0, 4'000'000, KEYFRAME_CUT_VIDEO);
    ASSERT_NE(kept, nullptr);
    kept->t1 = 6'000'000;
    gKeyFrameManager.stopAddKeyFrame();
    KeyFrame* recording = gKeyFrameManager.startAddKeyFrame(0, 1'000'000, KEYFRAME_CUT_VIDEO);
    ASSERT_NE(recording, nullptr);
    recording->t1 = 2'500'000;
    mState->onBackClicked();
    const std::string file = keyFrameFile();
    EXPECT_NE(file.find("type=mkpt;wid=0;t0=500000;"), std::string::npos) << file;
    EXPECT_NE(file.find("type=ctvd;wid=0;t0=4000000;t1=6000000"), std::string::npos) << file;
    EXPECT_EQ(file.find("t0=1000000"), std::string::npos) << file;
    EXPECT_EQ(gKeyFrameManager.mEditingKeyFrame, nullptr);
    EXPECT_TRUE(mAsked.empty()) << "the desktop leaves without asking";
}

TEST_F(EditBase, DesktopBackFinishesARangeOfAnotherKindBeingRecorded) {
    makeState();
    KeyFrame* recording = gKeyFrameManager.startAddKeyFrame(0, 1'000'000, KEYFRAME_SMALL_TEMPLATE);
    ASSERT_NE(recording, nullptr);
    recording->t1 = 2'000'000;
    mState->onBackClicked();
    EXPECT_NE(keyFrameFile().find("t0=1000000;t1=2000000"), std::string::npos) << keyFrameFile();
}

TEST_F(EditBase, BackKeyAsksOnlyWithUnsavedEdits) {
    makeState();
    switches();
    EXPECT_TRUE(mState->onKeyDown(SDL_SCANCODE_AC_BACK));
    EXPECT_TRUE(mAsked.empty());
    EXPECT_EQ(switches(), std::vector<int>{KEYFRAME_MAKE_POINT});

    currentPlayTime = 1'000'000;
    send(ON_START_KEY_FRAME);
    gKeyFrameManager.mEditingKeyFrame->t1 = 2'000'000;
    send(ON_STOP_KEY_FRAME);
    EXPECT_TRUE(mState->onKeyDown(SDL_SCANCODE_AC_BACK));
    ASSERT_EQ(mAsked, std::vector<std::string>{"cancelEditPromptInfo"});
    EXPECT_TRUE(switches().empty());
    // Cancelled: the state and its edit stay.
    mAnswer(false);
    EXPECT_TRUE(switches().empty());
    EXPECT_TRUE(gKeyFrameManager.hasKeyFrame(-1, KEYFRAME_SMALL_TEMPLATE));
    EXPECT_TRUE(mState->onKeyDown(SDL_SCANCODE_AC_BACK));
    mAnswer(true);
    EXPECT_EQ(switches(), std::vector<int>{KEYFRAME_MAKE_POINT});
}

TEST_F(EditBase, OpenShortcutNeedsCtrl) {
    makeState();
    SDL_SetModState(KMOD_NONE);
    EXPECT_TRUE(mState->onKeyDown(SDL_SCANCODE_O));
    EXPECT_EQ(mOpenDialogs, 0);
    SDL_SetModState(KMOD_LCTRL);
    EXPECT_TRUE(mState->onKeyDown(SDL_SCANCODE_O));
    EXPECT_EQ(mOpenDialogs, 1);
    SDL_SetModState(KMOD_NONE);
    EXPECT_FALSE(mState->onKeyDown(SDL_SCANCODE_P));
}

}  // namespace
