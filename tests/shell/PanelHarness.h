#pragma once
// The panel harness: services for the main window whose screens, audio object and thumbnail
// worker only record their lives (in one ordered list), and a script runner that drives the real
// main window loop one step per drawn frame. A step runs on the UI thread with the UI context
// current, inside the main window's own task drain.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/StitchInfo.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowServices.h"
#include "ui/UIBase.h"

namespace orvex::test {

// What the harness objects did, in order.
struct Lives {
    std::vector<std::string> events;
    void add(const std::string& e) { events.push_back(e); }
    bool has(const std::string& e) const { return index(e) != events.size(); }
    size_t index(const std::string& e) const {
        return static_cast<size_t>(std::find(events.begin(), events.end(), e) - events.begin());
    }
    size_t count(const std::string& e) const {
        return static_cast<size_t>(std::count(events.begin(), events.end(), e));
    }
};

class TestPage : public Editor::Screen {
public:
    TestPage(Editor::UIBase* parent, Lives& lives, std::string name)
        : mWidget(parent), mLives(lives), mName(std::move(name)) {
        mLives.add("+" + mName);
    }
    ~TestPage() override { mLives.add("-" + mName); }
    Editor::UIBase* widget() override { return &mWidget; }

    Editor::UIBase mWidget;
    Lives& mLives;
    std::string mName;
};

class TestGallery : public Editor::GalleryScreen {
public:
    TestGallery(Editor::UIBase* parent, Lives& lives) : mPage(parent, lives, "gallery") {}
    Editor::UIBase* widget() override { return mPage.widget(); }
    void showMediaList(int source) override { mPage.mLives.add("list " + std::to_string(source)); }
    TestPage mPage;
};

class TestPlayer : public Editor::PlayerScreen {
public:
    TestPlayer(Editor::UIBase* parent, Lives& lives, Editor::AudioPlayFlags* audio, int initResult)
        : mPage(parent, lives, "player " + gStitchInfo.url), mAudio(audio), mInitResult(initResult) {}
    Editor::UIBase* widget() override { return mPage.widget(); }
    int init() override {
        mPage.mLives.add("init " + mPage.mName);
        return mInitResult;
    }
    void applyTemplate(const std::string& path) override { mPage.mLives.add("template " + path); }
    void setViewOrientation(const float* q) override {
        mPage.mLives.add(q ? "orientation " + std::to_string(q[0]) + " " + std::to_string(q[3])
                           : "orientation none");
    }
    bool isPlaying() override { return mPlaying; }
    void storePlaying(bool playing) override { mPlaying = playing; }
    int editorStateType() override { return mStateType; }
    bool hasExportingPanel() override { return mExporting; }
    Editor::AudioPlayFlags* audio() override { return mAudio; }

    TestPage mPage;
    Editor::AudioPlayFlags* mAudio;
    int mInitResult;
    bool mPlaying = false;
    int mStateType = 0;
    bool mExporting = false;
};

class TestAudio : public Editor::MainWindowAudio {
public:
    explicit TestAudio(Lives& lives) : mLives(lives) { mLives.add("audio start"); }
    void stop() override {
        mRunning = false;
        mLives.add("audio stop");
    }
    void join() override {
        if (mJoined) return;
        mJoined = true;
        mLives.add("audio join");
    }
    void setPlaying(bool playing) override { mPlaying = playing; }
    void setExporting(bool exporting) override { mExporting = exporting; }

    Lives& mLives;
    std::atomic<bool> mRunning{true};
    std::atomic<bool> mPlaying{false};
    std::atomic<bool> mExporting{false};
    bool mJoined = false;
};

class TestWorker : public Editor::MainWindowWorker {
public:
    explicit TestWorker(Lives& lives, SDL_GLContext shared) : mLives(lives) {
        mLives.add(shared ? "worker start" : "worker start without context");
    }
    void stop() override { mLives.add("worker stop"); }
    void join() override {
        // The UI context must still exist: the worker's shared context lives on its display.
        mLives.add(SDL_GL_GetCurrentContext() ? "worker join, UI context alive"
                                              : "worker join, UI context gone");
    }
    Lives& mLives;
};

// The services of one harness run. A player fails its init while failInit is set.
struct Harness {
    Lives lives;
    bool failInit = false;
    TestAudio* audio = nullptr;  // until the run ends

    Editor::MainWindowServices services() {
        Editor::MainWindowServices s;
        s.startAudio = [this] {
            auto made = std::make_unique<TestAudio>(lives);
            audio = made.get();
            return made;
        };
        s.loadFavorites = [this] { lives.add("favourites"); };
        s.startThumbnailWorker = [this](SDL_GLContext ui) { return std::make_unique<TestWorker>(lives, ui); };
        s.createPlayerPanel = [this](Editor::UIBase* parent, Editor::MainWindowAudio* a) {
            return std::make_unique<TestPlayer>(parent, lives, a, failInit ? 1 : 0);
        };
        s.createExplorerPanel = [this](Editor::UIBase* parent, const std::string& folder) {
            return std::make_unique<TestPage>(parent, lives, "explorer " + folder);
        };
        s.createCameraPanel = [this](Editor::UIBase* parent) {
            return std::make_unique<TestPage>(parent, lives, "camera");
        };
        s.createGalleryPanel = [this](Editor::UIBase* parent) {
            return std::make_unique<TestGallery>(parent, lives);
        };
        return s;
    }
};

// Queues the key press D with the modifiers `mod` (Alt+Shift switches the debug outlines).
inline void pushKeyD(Uint16 mod) {
    SDL_Event key;
    SDL_zero(key);
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_D;
    key.key.keysym.mod = mod;
    SDL_PushEvent(&key);
}

// The number of top-level pages that show.
inline int shownPages(Editor::MainWindow& w) {
    int n = 0;
    for (Editor::Screen* page :
         {static_cast<Editor::Screen*>(w.mPlayerPanel.get()), w.mExplorerPanel.get(), w.mCameraPanel.get(),
          static_cast<Editor::Screen*>(w.mGalleryPanel.get()), w.mMePanel.get()}) {
        if (page && page->widget()->isVisibleInTree()) ++n;
    }
    return n;
}

// Posts the next step to the main window at every frame it is drawn in, so each step runs at
// the start of its own frame; after the last step the loop is asked to quit. A modal layer
// captures the window by drawing the whole tree again, which drains the main window's tasks
// within the same frame: a step found running in the frame it was posted in waits for the next.
class ScriptDriver : public Editor::UIBase {
public:
    ScriptDriver(Editor::MainWindow* window, std::vector<std::function<void()>> steps)
        : UIBase(window), mWindow(window), mSteps(std::move(steps)) {}
    void drawSelf(Editor::UIPrograme&) override {
        if (mPosted) return;
        mPosted = true;
        const int64_t postedIn = mWindow->mLastFrameTime;
        mWindow->postTask([this, postedIn] {
            mPosted = false;
            if (mWindow->mLastFrameTime == postedIn) return;
            if (mNext < mSteps.size()) {
                mSteps[mNext++]();
            } else if (!mQuitAsked) {
                mQuitAsked = true;
                pushUserEvent(SDL_QUIT, 0, nullptr);
            }
        });
    }
    size_t stepsRun() const { return mNext; }

private:
    Editor::MainWindow* mWindow;
    std::vector<std::function<void()>> mSteps;
    size_t mNext = 0;
    bool mPosted = false;
    bool mQuitAsked = false;
};

// Runs the window with `args` (argv[0] first) and the steps; returns run's result.
inline int runScript(Editor::MainWindow& window, std::vector<std::string> args,
                     std::vector<std::function<void()>> steps, size_t* stepsRun = nullptr) {
    ScriptDriver driver(&window, std::move(steps));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int result = window.run(static_cast<int>(args.size()), argv.data());
    if (stepsRun) *stepsRun = driver.stepsRun();
    return result;
}

}  // namespace orvex::test
