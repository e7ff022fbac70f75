// The cut-video, change-speed, aspect, camera-control and layout-tool states on a real X window
// (Xvfb at 96 DPI), through the main window's real loop with harness screens and no player: each
// state is built over key frames placed by the test, driven through its handlers, drawn, shot
// (screenshots/states_*.png) and checked by pixel samples where its parts must be.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "base/DeviceInfo.h"
#include "base/PreferencesUtil.h"
#include "media/StitchInfo.h"
#include "panels/PanelsHost.h"
#include "shell/MainWindow.h"
#include "states/EditorStateAspect.h"
#include "states/EditorStateCameraControlUVC.h"
#include "states/EditorStateChangeSpeed.h"
#include "states/EditorStateCutVideo.h"
#include "states/EditorStateLayoutEdit.h"
#include "tests/shell/PanelHarness.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WindowShot.h"
#include "timeline/KeptRanges.h"
#include "timeline/KeyFrameManager.h"
#include "ui/ButtonGroup.h"
#include "ui/ColorLabel.h"
#include "ui/TextLabel.h"
#include "ui/Wheel.h"

using Editor::MainWindow;
using Editor::UIBase;
using Editor::UIRect;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kSecond = 1'000'000;

struct Shot {
    cv::Mat image;  // BGR, rows from the top
    int height = 0;
    cv::Vec3b at(int x, int y) const { return image.at<cv::Vec3b>(height - 1 - y, x); }
    // The mean luma over a widget rectangle (drawable pixels, origin at the bottom left).
    double luma(const UIRect& r) const {
        double sum = 0;
        int n = 0;
        for (int y = std::max(0, int(r.y0)); y < std::min(height, int(r.y1)); ++y) {
            for (int x = std::max(0, int(r.x0)); x < std::min(image.cols, int(r.x1)); ++x) {
                const cv::Vec3b p = at(x, y);
                sum += 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
                ++n;
            }
        }
        return n ? sum / n : -1;
    }
    // Pixels within `tolerance` of (r, g, b) inside a rectangle.
    int count(const UIRect& r, int red, int green, int blue, int tolerance) const {
        int n = 0;
        for (int y = std::max(0, int(r.y0)); y < std::min(height, int(r.y1)); ++y) {
            for (int x = std::max(0, int(r.x0)); x < std::min(image.cols, int(r.x1)); ++x) {
                const cv::Vec3b p = at(x, y);
                if (std::abs(p[2] - red) <= tolerance && std::abs(p[1] - green) <= tolerance &&
                    std::abs(p[0] - blue) <= tolerance)
                    ++n;
            }
        }
        return n;
    }
};

Editor::KeyFrame& addRange(int type, int wid, int64_t t0, int64_t t1, float speed = 0) {
    KeyFrameBase k;
    k.type = type;
    k.wid = int16_t(wid);
    k.t0 = t0;
    k.t1 = t1;
    k.params[0] = speed;
    Editor::KeyFrame& added = gKeyFrameManager.mKeyFrames.emplace_back(k);
    gKeyFrameManager.publishSnapshot();
    return added;
}

class StateScreens : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        gAppPreferences.init("");
        gAppPreferences.setString("language", "en");
        gKeyFrameManager.clear();
        gKeyFrameManager.mDuration = 10 * kSecond;
        gKeyFrameManager.mSnapTolerance = 0;
        mKeyFramePath = orvex::test::tempDir() / "media.keyframes";
        gKeyFrameManager.mFilePath = mKeyFramePath.string();
        currentPlayTime = 0;
    }
    // The dialogs the states open are noted instead of shown (the main window installs its own
    // when it runs, so this is called from a step).
    void noteDialogs() {
        Editor::panelsHost().showMessageDialog = [this](const char*, const char* text,
                                                        std::function<void(bool)>, const char*, const char*) {
            mDialogs.push_back(text ? text : "");
        };
    }
    void TearDown() override {
        Editor::panelsHost().showMessageDialog = nullptr;
        gKeyFrameManager.clear();
        gKeyFrameManager.mFilePath.clear();
    }

    // Runs the window through the steps; `shoot` names a step whose frame is shot into mShot
    // before it runs (the X screen shows the frame swapped two frames before).
    void run(const std::vector<std::function<void()>>& steps) {
        orvex::test::Harness harness;
        MainWindow window(harness.services());
        mWindow = &window;
        EXPECT_EQ(orvex::test::runScript(window, {"Orvex"}, steps), MainWindow::RUN_OK);
        mWindow = nullptr;
    }
    std::function<void()> shoot(const std::string& name) {
        return [this, name] {
            SDL_Window* sdl = SDL_GL_GetCurrentWindow();
            ASSERT_NE(sdl, nullptr);
            int w = 0, h = 0;
            SDL_GetWindowSize(sdl, &w, &h);
            mShot.image = orvex::test::windowShot(sdl, w, h, "states_" + name);
            mShot.height = h;
            ASSERT_FALSE(mShot.image.empty());
        };
    }
    static std::function<void()> idle() {
        return [] {};
    }

    MainWindow* mWindow = nullptr;
    Shot mShot;
    fs::path mKeyFramePath;
    std::vector<std::string> mDialogs;
};

TEST_F(StateScreens, CutVideoDarkensTheRemovedPartsAndKeepsTheCuts) {
    std::unique_ptr<Editor::EditorStateCutVideo> state;
    std::unique_ptr<Editor::ColorLabel> strip;
    addRange(KEYFRAME_CUT_VIDEO, 0, 2 * kSecond, 5 * kSecond);
    addRange(KEYFRAME_CUT_VIDEO, 0, 7 * kSecond, 8 * kSecond);
    keptRanges.store({{2 * kSecond, 5 * kSecond}, {7 * kSecond, 8 * kSecond}});
    const auto labels = [&] { state->showKeyFrameLabels(strip.get()); };
    run({
        [&] {
            noteDialogs();
            state = std::make_unique<Editor::EditorStateCutVideo>(mWindow);
            // While the state is current the whole clip plays.
            EXPECT_EQ(*keptRanges.load(), (KeptRangeVector{{0, 10 * kSecond}}));
            // A light strip at the bottom stands for the thumbnail bar's label layer.
            strip = std::make_unique<Editor::ColorLabel>(mWindow, UIRect(0, 1, 0, 0), UIRect(0, 0, 20, 80),
                                                         std::vector<float>{0.8f, 0.8f, 0.8f, 1});
            strip->updateLayout();
            labels();
        },
        labels,
        labels,
        labels,
        [&] {
            labels();
            ASSERT_EQ(state->mGaps.size(), 3u);
            const KeptRangeVector expected = {
                {0, 2 * kSecond}, {5 * kSecond, 7 * kSecond}, {8 * kSecond, 10 * kSecond}};
            for (size_t j = 0; j < 3; ++j) {
                EXPECT_EQ(state->mGaps[j]->t0, expected[j].first) << j;
                EXPECT_EQ(state->mGaps[j]->t1, expected[j].second) << j;
                EXPECT_TRUE(state->mGaps[j]->label->mVisible) << j;
            }
        },
        shoot("cut_video"),
        [&] {
            // The overlays darken 0-2 s, 5-7 s and 8-10 s; the kept parts stay light.
            const UIRect& s = strip->mRect;
            const float w = s.x1 - s.x0;
            const auto at = [&](float from, float to) {
                return mShot.luma(UIRect(s.x0 + w * from, s.x0 + w * to, s.y0 + 15, s.y1 - 15));
            };
            const double gap = at(0.05f, 0.15f), kept = at(0.3f, 0.45f), between = at(0.55f, 0.65f),
                         end = at(0.85f, 0.95f);
            EXPECT_GT(kept, 150) << gap;
            EXPECT_LT(gap, 0.5 * kept);
            EXPECT_LT(between, 0.5 * kept);
            EXPECT_LT(end, 0.5 * kept);

            // A new cut lives in window 0 whichever view was current.
            KeyFrameBase started;
            started.wid = 2;
            state->onKeyFrameStart(&started);
            EXPECT_EQ(started.wid, 0);
            // The desktop has no minimum; a phone refuses kept parts under one second.
            EXPECT_EQ(state->onConfirm(), 0);
            EXPECT_TRUE(mDialogs.empty());
            const int form = gDeviceInfo->form;
            gKeyFrameManager.clear();
            addRange(KEYFRAME_CUT_VIDEO, 0, 0, 400'000);
            addRange(KEYFRAME_CUT_VIDEO, 0, kSecond, 1'400'000);
            gDeviceInfo->form = FORM_ANDROID;
            EXPECT_EQ(state->onConfirm(), -1);
            EXPECT_EQ(mDialogs, std::vector<std::string>{"trimInfo"});
            gKeyFrameManager.mKeyFrames.back().t1 = 1'600'000;  // exactly one second kept
            gKeyFrameManager.publishSnapshot();
            EXPECT_EQ(state->onConfirm(), 0);
            gDeviceInfo->form = form;
            EXPECT_FALSE(fs::exists(mKeyFramePath));
            labels();
            // The cut from 0 leaves the first overlay without length, hidden.
            ASSERT_EQ(state->mGaps.size(), 3u);
            EXPECT_FALSE(state->mGaps[0]->label->mVisible);
            EXPECT_TRUE(state->mGaps[1]->label->mVisible);
        },
        [&] {
            state.reset();
            // Leaving plays only the kept parts again.
            EXPECT_EQ(*keptRanges.load(), (KeptRangeVector{{0, 400'000}, {kSecond, 1'600'000}}));
            for (const Editor::KeyFrame& k : gKeyFrameManager.mKeyFrames) EXPECT_EQ(k.label, nullptr);
            strip.reset();
        },
    });
}

TEST_F(StateScreens, ChangeSpeedShowsAndWritesTheRangeAtThePlayHead) {
    std::unique_ptr<Editor::EditorStateChangeSpeed> state;
    Editor::KeyFrame& range = addRange(KEYFRAME_CHANGE_SPEED, 0, kSecond, 4 * kSecond, 2.5f);
    currentPlayTime = 2 * kSecond;
    std::vector<int> wheelAtStep;
    const auto wheel = [&] { return int(std::lround(state->mSpeedLayout.normalSpeedWheel->position())); };
    run({
        [&] {
            gAppPreferences.setString("user_option_high_speed_lag", "0");
            state = std::make_unique<Editor::EditorStateChangeSpeed>(mWindow);
        },
        idle(),
        idle(),
        [&] { wheelAtStep.push_back(wheel()); },
        [&] { wheelAtStep.push_back(wheel()); },
        [&] { wheelAtStep.push_back(wheel()); },
        shoot("change_speed"),
        [&] {
            Editor::EditorStateChangeSpeed::SpeedLayout& l = state->mSpeedLayout;
            // Paused on a range: its options show, normal speed, the hint hidden.
            EXPECT_TRUE(l.changeSpeedOptRoot->isVisibleInTree());
            EXPECT_TRUE(l.normalChangeSpeedBack->isVisibleInTree());
            EXPECT_FALSE(l.curveChangeSpeedBack->isVisibleInTree());
            EXPECT_FALSE(l.addKeyFrameTip->isVisibleInTree());
            EXPECT_EQ(l.typeBG->getCheckIndex(), 0);
            // No wheel value gives 2.5x: the wheel ends every frame on the value it began it with
            // (2.4x), and the range keeps its 2.5.
            ASSERT_EQ(wheelAtStep.size(), 3u);
            EXPECT_EQ(wheelAtStep[0], -18);
            EXPECT_EQ(wheelAtStep[1], -18);
            EXPECT_EQ(wheelAtStep[2], -18);
            EXPECT_EQ(l.normalSpeedLabel->mSourceText, "2.4x");
            EXPECT_FLOAT_EQ(range.params[0], 2.5f);
            // The yellow value above the wheel.
            EXPECT_GT(mShot.count(l.normalSpeedLabel->mRect, 255, 203, 0, 40), 5);

            // Curve speed on a constant range with no curve checked stores Montage, normal again 1.0.
            l.typeBG->setCheckIndex(1, true);
            EXPECT_FLOAT_EQ(range.params[0], 1000);
            EXPECT_EQ(l.curveChangeSpeedBG->getCheckIndex(), 0);
            l.curveChangeSpeedBG->setCheckIndex(4, true);
            EXPECT_FLOAT_EQ(range.params[0], 1004);
        },
        idle(), idle(), idle(),
        shoot("change_speed_curves"),
        [&] {
            Editor::EditorStateChangeSpeed::SpeedLayout& l = state->mSpeedLayout;
            // The paused range's curve shows checked: "Flash In" in yellow, the wheel hidden.
            EXPECT_TRUE(l.curveChangeSpeedBack->isVisibleInTree());
            EXPECT_FALSE(l.normalChangeSpeedBack->isVisibleInTree());
            EXPECT_EQ(l.curveChangeSpeedBG->getCheckIndex(), 4);
            const auto* flashIn = l.curveChangeSpeedBG->mChildren[4];
            const auto* montage = l.curveChangeSpeedBG->mChildren[0];
            EXPECT_GT(mShot.count(flashIn->mRect, 255, 203, 0, 40), 500);
            EXPECT_LT(mShot.count(montage->mRect, 255, 203, 0, 40), 50);
            l.typeBG->setCheckIndex(0, true);
            EXPECT_FLOAT_EQ(range.params[0], 1.0f);
            EXPECT_EQ(l.curveChangeSpeedBG->getCheckIndex(), -1);

            // Off every range a choice changes only the controls.
            currentPlayTime = 6 * kSecond;
            state->applySpeed(true, 10);
            EXPECT_EQ(l.normalSpeedLabel->mSourceText, "8.0x");
            EXPECT_FLOAT_EQ(range.params[0], 1.0f);

            // A range started there lives in window 0 and takes the normal panel's speed.
            Editor::KeyFrame& started = addRange(KEYFRAME_CHANGE_SPEED, 1, 6 * kSecond, 6 * kSecond);
            l.normalSpeedWheel->setValue(-20, false);
            state->onKeyFrameStart(&started);
            EXPECT_EQ(started.wid, 0);
            EXPECT_FLOAT_EQ(started.params[0], 2.0f);
            // Delete and lookup at the play head find it from any window.
            EXPECT_EQ(state->findKeyFrameAt(6 * kSecond), &started);
            state->deleteKeyFrame();
            EXPECT_EQ(state->findKeyFrameAt(6 * kSecond), nullptr);
        },
        idle(),
        [&] {
            // Off every range the options hide and the hint shows.
            EXPECT_FALSE(state->mSpeedLayout.changeSpeedOptRoot->isVisibleInTree());
            EXPECT_TRUE(state->mSpeedLayout.addKeyFrameTip->isVisibleInTree());
            // Nothing of this reached the key-frame file: leaving saves.
            EXPECT_FALSE(fs::exists(mKeyFramePath));
            state.reset();
        },
        shoot("change_speed_hint_gone"),
    });
}

TEST_F(StateScreens, AspectChoiceWritesTheKeyFrameButNoFile) {
    std::unique_ptr<Editor::EditorStateAspect> state;
    run({
        [&] {
            state = std::make_unique<Editor::EditorStateAspect>(mWindow, KEYFRAME_ASPECT,
                                                                Editor::EDITOR_MODE_NORMAL);
        },
        [&] {
            // Entering checks 16:9 (no export view, no aspect key frame) and writes nothing.
            ASSERT_NE(state->mBar.aspectBG, nullptr);
            EXPECT_EQ(state->mBar.aspectBG->getCheckIndex(), 1);
            EXPECT_FALSE(gKeyFrameManager.hasKeyFrame(-1, KEYFRAME_ASPECT));
            state->mBar.aspectBG->setCheckIndex(2, true);
            ASSERT_TRUE(gKeyFrameManager.hasKeyFrame(-1, KEYFRAME_ASPECT));
            std::vector<KeyFrameBase> aspect;
            gKeyFrameManager.getKeyFramesOfType(KEYFRAME_ASPECT, aspect);
            ASSERT_EQ(aspect.size(), 1u);
            EXPECT_EQ(aspect[0].t0, 0);
            EXPECT_FLOAT_EQ(aspect[0].params[0], 2);
            EXPECT_FALSE(fs::exists(mKeyFramePath));
        },
        idle(),
        idle(),
        shoot("aspect"),
        [&] {
            // The checked 1:1 item is yellow; the covers lie under the chrome at top and bottom.
            const UIRect& bar = state->mBar.aspectBG->mRect;
            EXPECT_GT(mShot.count(bar, 255, 203, 0, 40), 50);
            EXPECT_EQ(state->mChildren.front(), state->mBar.coverTop);
            // 4:3 from the desktop pop-up checks no item of the three.
            state->mBar.aspectBG->setCheckIndex(3, false);
            EXPECT_EQ(state->mBar.aspectBG->getCheckIndex(), -1);
            state.reset();
        },
    });
}

TEST_F(StateScreens, CameraControlShowsItsTwoImagesAndLeaves) {
    std::unique_ptr<Editor::EditorStateCameraControlUVC> state;
    run({
        [&] { state = std::make_unique<Editor::EditorStateCameraControlUVC>(mWindow); },
        idle(),
        idle(),
        shoot("camera_control_uvc"),
        [&] {
            // The back image at the top left and the action image at the bottom centre draw.
            const UIRect& back = state->mBackImage.mRect;
            const UIRect& action = state->mActionImage.mRect;
            EXPECT_LT(back.x0, 5);
            EXPECT_GT(back.y1, mShot.height - 5);
            EXPECT_NEAR((action.x0 + action.x1) / 2, mWindow->mRect.x1 / 2, 2);
            EXPECT_GT(mShot.luma(back), mShot.luma(UIRect(400, 600, 300, 400)) + 5);
            EXPECT_GT(mShot.luma(action), mShot.luma(UIRect(400, 600, 300, 400)) + 5);
            state->mBackImage.mOnClick();
            EXPECT_FALSE(state->mVisible);
            state.reset();
        },
    });
}

TEST_F(StateScreens, LayoutToolRebuildsWhenItsFileChangesOrAPathIsCopied) {
    const fs::path dir = orvex::test::tempDir();
    const fs::path first = dir / "first.json", second = dir / "second.json", picture = dir / "picture.png";
    const auto write = [](const fs::path& path, const char* colour) {
        std::ofstream(path)
            << "{\"ui\": {\"id\": \"block\", \"type\": \"ColorLabel\", \"relative\": \"center\", "
               "\"width\": 200, \"height\": 150, \"color\": "
            << colour << "}}";
    };
    write(first, "[1, 0, 0, 1]");
    write(second, "[0, 0, 1, 1]");
    std::ofstream(picture) << "not a layout";

    std::unique_ptr<Editor::EditorStateLayoutEdit> state;
    const UIRect centre(462, 562, 290, 390);
    std::chrono::steady_clock::time_point changedAt;
    double rebuiltAfterMs = -1;
    int reloadsBefore = 0;
    // A step that notes when the layout was built again after `changedAt`.
    const auto watch = [&] {
        if (rebuiltAfterMs < 0 && state->mReloadCount > reloadsBefore)
            rebuiltAfterMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - changedAt)
                    .count();
    };
    std::vector<std::function<void()>> steps = {
        [&] {
            // The layout tool opens the file named as the media.
            gStitchInfo.url = first.string();
            state = std::make_unique<Editor::EditorStateLayoutEdit>(mWindow);
        },
        idle(),
        idle(),
        shoot("layout_tool_red"),
        [&] {
            EXPECT_EQ(state->mReloadCount, 1);
            EXPECT_GT(mShot.count(centre, 255, 0, 0, 30), 5000);
            // Rewritten with a later time: rebuilt blue.
            write(first, "[0, 1, 0, 1]");
            fs::last_write_time(first, fs::last_write_time(first) + std::chrono::seconds(2));
            reloadsBefore = state->mReloadCount;
            changedAt = std::chrono::steady_clock::now();
        },
    };
    // Frames until the rebuild: a timed loop of steps (a fifth of a second is the poll period).
    for (int i = 0; i < 60; ++i) steps.push_back(watch);
    steps.push_back(idle());
    steps.push_back(shoot("layout_tool_green"));
    steps.push_back([&] {
        std::printf("layout rebuilt %.0f ms after its file changed\n", rebuiltAfterMs);
        EXPECT_GE(rebuiltAfterMs, 0);
        EXPECT_LE(rebuiltAfterMs, 200 + 50);  // the poll period and a frame or two
        EXPECT_GT(mShot.count(centre, 0, 255, 0, 30), 5000);
        // A picture's path stays on the clipboard and opens nothing.
        SDL_SetClipboardText(picture.string().c_str());
        reloadsBefore = state->mReloadCount;
    });
    for (int i = 0; i < 30; ++i) steps.push_back(idle());
    steps.push_back([&] {
        EXPECT_EQ(state->mReloadCount, reloadsBefore);
        char* clip = SDL_GetClipboardText();
        EXPECT_EQ(std::string(clip ? clip : ""), picture.string());
        SDL_free(clip);
        // A quoted layout path opens that file and empties the clipboard.
        SDL_SetClipboardText(("\"" + second.string() + "\"").c_str());
        changedAt = std::chrono::steady_clock::now();
        rebuiltAfterMs = -1;
    });
    for (int i = 0; i < 60; ++i) steps.push_back(watch);
    steps.push_back(idle());
    steps.push_back(shoot("layout_tool_blue"));
    steps.push_back([&] {
        EXPECT_GE(rebuiltAfterMs, 0);
        EXPECT_LE(rebuiltAfterMs, 200 + 50);
        EXPECT_EQ(gStitchInfo.url, second.string());
        EXPECT_FALSE(SDL_HasClipboardText());
        EXPECT_GT(mShot.count(centre, 0, 0, 255, 30), 5000);
        // A file that cannot be opened keeps the layout shown.
        gStitchInfo.url = (dir / "gone.json").string();
        const int before = state->mReloadCount;
        state->reloadLayout();
        EXPECT_EQ(state->mReloadCount, before);
        EXPECT_NE(state->mLayoutRecord, nullptr);
        state.reset();
    });
    run(steps);
}

}  // namespace
