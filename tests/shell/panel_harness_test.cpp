// The main window's services through the real loop on SDL's offscreen driver, with harness
// screens that record their lives: page switches, opens from requests and drops, the player's
// failed start, the play state and view orientation, dialogs, toasts and the shut-down order.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/CommandLine.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "camera/DownloadUtil.h"
#include "media/StitchInfo.h"
#include "shell/MainWindow.h"
#include "tests/camera/BacklogListener.h"
#include "tests/shell/PanelHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/Button.h"
#include "ui/HelpTip.h"
#include "ui/ImageLabel.h"
#include "ui/MessageDialog.h"
#include "ui/TextLabel.h"
#include "ui/Toast.h"
#include "ui/UIDebugLabel.h"
#include "ui/UIRoot.h"
#include "ui/WaittingDialog.h"

using Editor::DownloadUtil;
using Editor::MainWindow;
using orvex::test::Harness;
using orvex::test::runScript;
using orvex::test::shownPages;

namespace {

namespace fs = std::filesystem;

struct Media {
    std::string clip;     // an openable video file
    std::string folder;   // a plain folder
    std::string collect;  // the favourites list's name; need not exist
    std::string missing;  // nothing there
};

Media makeMedia() {
    const fs::path root = orvex::test::tempDir() / "media";
    fs::create_directories(root / "rec");
    fs::create_directories(root / "folder");
    Media m{(root / "rec" / "clip.mp4").string(), (root / "folder").string(), (root / "collect.txt").string(),
            (root / "missing.mp4").string()};
    std::ofstream(m.clip) << "x";
    return m;
}

std::string request(const std::string& path) {
    return "exe -i " + quoteOpenRequestValue(path);
}

class PanelHarness : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
    // Log lines of the run, captured from standard output.
    int runCaptured(MainWindow& window, std::vector<std::string> args,
                    std::vector<std::function<void()>> steps) {
        testing::internal::CaptureStdout();
        size_t stepsRun = 0;
        const size_t stepCount = steps.size();
        const int result = runScript(window, std::move(args), std::move(steps), &stepsRun);
        fflush(stdout);
        mLog = testing::internal::GetCapturedStdout();
        std::fputs(mLog.c_str(), stdout);  // failures inside the steps were captured too
        EXPECT_EQ(stepsRun, stepCount) << mLog;
        return result;
    }
    bool logged(const std::string& line) const { return mLog.find(line) != std::string::npos; }
    std::string mLog;
};

}  // namespace

TEST_F(PanelHarness, DesktopOpensSwitchesAndShowsOnePage) {
    const Media m = makeMedia();
    Harness h;
    MainWindow window(h.services());
    Editor::UIBase* firstExplorer = nullptr;
    const std::string clipRequest = request(m.clip);
    const std::vector<std::function<void()>> steps = {
        [&] {
            // No media named: the explorer, at an empty folder.
            ASSERT_TRUE(h.lives.has("+explorer "));
            EXPECT_LT(h.lives.index("favourites"), h.lives.index("+explorer "));
            EXPECT_LT(h.lives.index("worker start"), h.lives.index("+explorer "));
            EXPECT_EQ(shownPages(window), 1);
            firstExplorer = window.mExplorerPanel->widget();
            MainWindow::openFile(clipRequest.c_str());
        },
        [&] {
            ASSERT_NE(window.mPlayerPanel, nullptr);
            EXPECT_TRUE(h.lives.has("init player " + m.clip));
            EXPECT_EQ(gStitchInfo.url, m.clip);
            EXPECT_EQ(window.mFileArgs, clipRequest);
            EXPECT_TRUE(window.mPlayerPanel->widget()->isVisibleInTree());
            EXPECT_EQ(shownPages(window), 1);
            EXPECT_EQ(Editor::installedPlayStateHost(), window.mPlayerPanel.get());
            window.onBack();
        },
        [&] {
            // Back from the player: the explorer that existed, shown again.
            EXPECT_EQ(window.mPlayerPanel, nullptr);
            EXPECT_TRUE(h.lives.has("-player " + m.clip));
            EXPECT_EQ(Editor::installedPlayStateHost(), nullptr);
            ASSERT_NE(window.mExplorerPanel, nullptr);
            EXPECT_EQ(window.mExplorerPanel->widget(), firstExplorer);
            EXPECT_EQ(shownPages(window), 1);
            EXPECT_EQ(window.mFileArgs, "");
            MainWindow::openFile(request(m.folder).c_str());
        },
        [&] {
            // A folder: the explorer made again, there.
            EXPECT_TRUE(h.lives.has("-explorer "));
            EXPECT_TRUE(h.lives.has("+explorer " + m.folder));
            EXPECT_EQ(gStitchInfo.url, m.folder);
            EXPECT_EQ(shownPages(window), 1);
            MainWindow::openFile(request(m.collect).c_str());
        },
        [&] {
            EXPECT_TRUE(h.lives.has("+explorer " + m.collect));
            EXPECT_EQ(shownPages(window), 1);
            EXPECT_EQ(window.mMessageDialog, nullptr);
            MainWindow::openFile(request(m.missing).c_str());
        },
        [&] {
            // A missing file: the notice, and the screen and options stay as they were.
            ASSERT_NE(window.mMessageDialog, nullptr);
            EXPECT_TRUE(window.mMessageDialog->isVisibleInTree());
            EXPECT_EQ(window.mMessageDialog->mLayout.titleLable->mSourceText, "notifiInfo");
            EXPECT_EQ(window.mMessageDialog->mLayout.infoLable->mSourceText, "OpenFileFailTip");
            EXPECT_EQ(gStitchInfo.url, m.collect);
            EXPECT_EQ(window.mFileArgs, request(m.collect));
            EXPECT_EQ(h.lives.count("+explorer " + m.collect), 1u);
            EXPECT_TRUE(window.mExplorerPanel->widget()->isVisibleInTree());
            h.failInit = true;
            MainWindow::openFile(clipRequest.c_str());
        },
        [&] {
            // The player fails its start: gone again, back on the explorer, with the notice.
            EXPECT_EQ(h.lives.count("init player " + m.clip), 2u);
            EXPECT_EQ(h.lives.count("-player " + m.clip), 2u);
            EXPECT_EQ(window.mPlayerPanel, nullptr);
            ASSERT_NE(window.mExplorerPanel, nullptr);
            EXPECT_TRUE(window.mExplorerPanel->widget()->isVisibleInTree());
            EXPECT_EQ(shownPages(window), 1);
            ASSERT_NE(window.mMessageDialog, nullptr);
            EXPECT_TRUE(window.mMessageDialog->isVisibleInTree());
            EXPECT_FALSE(
                static_cast<bool>(window.mMessageDialog->mCallback));  // the desktop's notice only informs
            EXPECT_EQ(window.mFileArgs, "");
            window.onBack();  // the explorer shows: the program ends
        },
    };
    const int result = runCaptured(window, {"Orvex", "--console"}, steps);
    EXPECT_EQ(result, MainWindow::RUN_OK);
    EXPECT_TRUE(logged("renderThread init error")) << mLog;
    EXPECT_TRUE(logged("MainWindow::run end"));
    // The audio thread is told to stop before the screens go and joined after them; the
    // thumbnail worker is joined while the UI context still exists.
    const auto& L = h.lives;
    ASSERT_TRUE(L.has("audio join"));
    EXPECT_LT(L.index("audio stop"), L.index("-explorer " + m.collect));
    EXPECT_LT(L.index("-explorer " + m.collect), L.index("audio join"));
    EXPECT_LT(L.index("audio join"), L.index("worker stop"));
    EXPECT_TRUE(L.has("worker join, UI context alive"));
    EXPECT_EQ(window.mExplorerPanel, nullptr);
    EXPECT_EQ(window.mMessageDialog, nullptr);
}

TEST_F(PanelHarness, AppHostGoesBackThroughTheGalleryAndEnds) {
    const Media m = makeMedia();
    orvex::test::BacklogListener peer;  // a camera that never answers: the download stays busy
    ASSERT_TRUE(peer.ok());
    const std::string remote = "http://" + peer.address() + "/DCIM/b.mp4";
    Harness h;
    MainWindow window(h.services());
    const std::vector<std::function<void()>> steps = {
        [&] {
            // The app-host form starts on the camera page and has no thumbnail worker.
            EXPECT_TRUE(h.lives.has("+camera"));
            EXPECT_FALSE(h.lives.has("worker start"));
            EXPECT_EQ(shownPages(window), 1);
            MainWindow::openFile(request(m.missing).c_str());
        },
        [&] {
            // Not there: a log line only, the camera page stays.
            EXPECT_EQ(window.mMessageDialog, nullptr);
            EXPECT_TRUE(window.mCameraPanel->widget()->isVisibleInTree());
            MainWindow::openFile(request(m.clip).c_str());
        },
        [&] {
            ASSERT_NE(window.mPlayerPanel, nullptr);
            EXPECT_FALSE(window.mCameraPanel->widget()->isVisibleInTree());
            EXPECT_EQ(shownPages(window), 1);
            EXPECT_FALSE(DownloadUtil::isPaused());  // a local file leaves downloads alone
            // A download that waits for its connection, then a remote video.
            DownloadUtil::download("http://" + peer.address() + "/DCIM/a.mp4",
                                   (orvex::test::tempDir() / "a.mp4").string(),
                                   [](int32_t, int64_t, int64_t) {});
            for (int i = 0; i < 200 && !DownloadUtil::isBusy(); ++i) SDL_Delay(10);
            ASSERT_TRUE(DownloadUtil::isBusy());
            MainWindow::openFile(request(remote).c_str());
        },
        [&] {
            // Downloads wait while a remote video plays.
            EXPECT_TRUE(h.lives.has("init player " + remote));
            EXPECT_TRUE(DownloadUtil::isPaused());
            ASSERT_NE(window.mToast, nullptr);
            EXPECT_EQ(window.mToast->mLayout.text->mSourceText, "DownloadPauseTip");
            window.onBack();
        },
        [&] {
            // Back from the player: the gallery, keeping its list; the download goes on.
            EXPECT_EQ(window.mPlayerPanel, nullptr);
            EXPECT_TRUE(h.lives.has("+gallery"));
            EXPECT_TRUE(h.lives.has("list -1"));
            EXPECT_EQ(shownPages(window), 1);
            EXPECT_FALSE(DownloadUtil::isPaused());
            ASSERT_NE(window.mToast, nullptr);
            EXPECT_EQ(window.mToast->mLayout.text->mSourceText, "DownloadResetTip");
            DownloadUtil::cancelAll();
            h.failInit = true;
            MainWindow::openFile(request(m.clip).c_str());
        },
        [&] {
            // A failed start shows the notice over the empty screen; confirming it goes back,
            // and without a player back ends the program.
            EXPECT_EQ(window.mPlayerPanel, nullptr);
            EXPECT_EQ(shownPages(window), 0);
            EXPECT_EQ(h.lives.count("+explorer "), 0u);
            ASSERT_NE(window.mMessageDialog, nullptr);
            ASSERT_TRUE(static_cast<bool>(window.mMessageDialog->mCallback));
            window.mMessageDialog->mCallback(true);
            EXPECT_FALSE(window.mRunning);
        },
    };
    const int result = runCaptured(window, {"Orvex", "--console", "--simulator", "purax"}, steps);
    EXPECT_EQ(result, MainWindow::RUN_OK);
    EXPECT_TRUE(logged("[" + m.missing + "] can not open, You need to use the -i parameter")) << mLog;
    EXPECT_TRUE(logged("renderThread init error"));
}

TEST_F(PanelHarness, StartUpMediaPlayStateOrientationAndTemplates) {
    const Media m = makeMedia();
    Harness h;
    MainWindow window(h.services());
    auto player = [&] { return static_cast<orvex::test::TestPlayer*>(window.mPlayerPanel.get()); };
    std::vector<int> announced;
    struct Listener : Editor::UIBase {
        Listener(UIBase* p, std::vector<int>* a) : UIBase(p), mAnnounced(a) {}
        void onSDLMessage(const SDL_Event& e) override {
            if (e.type == ON_PLAY_STATE_CHANGED) mAnnounced->push_back(e.user.code);
        }
        std::vector<int>* mAnnounced;
    } listener(&window, &announced);
    auto orientation = [](float x, float w) {
        float* q = static_cast<float*>(std::malloc(4 * sizeof(float)));
        q[0] = x, q[1] = 0, q[2] = 0, q[3] = w;
        return q;
    };
    auto drop = [](const std::string& name) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(name.c_str());
        SDL_PushEvent(&e);
    };
    const std::vector<std::function<void()>> steps = {
        [&] {
            // The media of the command line opens at once; the explorer is never made.
            ASSERT_NE(player(), nullptr);
            EXPECT_EQ(window.mFileArgs, "Orvex --console -i " + m.clip + " ");
            EXPECT_FALSE(h.lives.has("+explorer "));
            EXPECT_EQ(player()->mAudio, h.audio);
            Editor::UIBase::pushUserEvent(SDL_PLAYPUASE, 1, nullptr);
        },
        [&] {
            EXPECT_TRUE(player()->mPlaying);
            EXPECT_TRUE(h.audio->mPlaying);
            player()->mExporting = true;
            Editor::UIBase::pushUserEvent(SDL_PLAYPUASE, 1, nullptr);  // unchanged: flags only
        },
        [&] {
            EXPECT_TRUE(h.audio->mExporting);
            Editor::UIBase::pushUserEvent(SDL_PLAYPUASE, 0, nullptr);
        },
        [&] {
            EXPECT_FALSE(player()->mPlaying);
            EXPECT_FALSE(h.audio->mPlaying);
            Editor::UIBase::pushUserEvent(ON_VIEW_ORIENTATION, 0, orientation(0.5f, 0.75f));
        },
        [&] {
            EXPECT_TRUE(h.lives.has("orientation 0.500000 0.750000"));
            Editor::UIBase::pushUserEvent(ON_VIEW_ORIENTATION, 0, nullptr);
            drop("/somewhere/intro.tem");
        },
        [&] {
            EXPECT_TRUE(h.lives.has("orientation none"));
            EXPECT_TRUE(h.lives.has("template /somewhere/intro.tem"));
            window.onBack();
        },
        [&] {
            // Back from the player without an explorer: one is made at the media's folder.
            EXPECT_EQ(player(), nullptr);
            EXPECT_TRUE(h.lives.has("+explorer " + fs::path(m.clip).parent_path().string()));
            EXPECT_EQ(shownPages(window), 1);
            drop(m.folder);  // not a template: replaces the input, opens the explorer there
        },
        [&] {
            EXPECT_EQ(player(), nullptr);
            EXPECT_TRUE(h.lives.has("+explorer " + m.folder));
            EXPECT_EQ(gStitchInfo.url, m.folder);
            EXPECT_TRUE(gCommandLine.has("player_mode"));
            EXPECT_EQ(window.mFileArgs, "");
            // Without a player the play request and the orientation change nothing.
            Editor::UIBase::pushUserEvent(SDL_PLAYPUASE, 1, nullptr);
            Editor::UIBase::pushUserEvent(ON_VIEW_ORIENTATION, 0, orientation(1, 1));
        },
        [&] {
            EXPECT_EQ(announced, (std::vector<int>{1, 0}));
        },
    };
    const int result = runCaptured(window, {"Orvex", "--console", "-i", m.clip}, steps);
    EXPECT_EQ(result, MainWindow::RUN_OK);
    EXPECT_EQ(h.lives.count("orientation 1.000000 1.000000"), 0u);
}

TEST_F(PanelHarness, DialogsToastsAndOverlaysAreReplacedAndDeleted) {
    Harness h;
    MainWindow window(h.services());
    gAppPreferences.init("");
    gAppPreferences.setString("user_option_seen", "1");
    int calls = 0;
    Editor::MessageDialog* first = nullptr;
    Editor::Toast* toast = nullptr;
    struct Hovered : Editor::UIBase {  // plain UIBase widgets get no label
        using UIBase::UIBase;
    } hovered(&window);
    auto countOf = [&](const std::type_info& type) {
        int n = 0;
        for (Editor::UIBase* child : window.mChildren) n += typeid(*child) == type ? 1 : 0;
        return n;
    };
    const std::vector<std::function<void()>> steps = {
        [&] {
            MainWindow::showToast("OpenTip", true);
            toast = window.mToast.get();
            MainWindow::showToast("OpenFileFailTip", false);
            // Replaced at once; the one without its icon still has its text.
            EXPECT_EQ(countOf(typeid(Editor::Toast)), 1);
            ASSERT_NE(window.mToast, nullptr);
            EXPECT_FALSE(window.mToast->mLayout.icon->mVisible);
            EXPECT_EQ(window.mToast->mLayout.text->mSourceText, "OpenFileFailTip");
            EXPECT_TRUE(window.mToast->mVisible);

            // A notice ticked "do not show again" shows nothing, and its callback never runs.
            MainWindow::showMessageDialog(
                "notifiInfo", "OpenTip", [&](bool) { ++calls; }, "ConfirmOption", nullptr, "seen");
            EXPECT_EQ(window.mMessageDialog, nullptr);
            MainWindow::showMessageDialog("notifiInfo", "OpenTip", {}, "ConfirmOption", nullptr, nullptr);
            ASSERT_NE(window.mMessageDialog, nullptr);
            first = window.mMessageDialog.get();
        },
        [&] {
            // A dialog whose confirmation shows the next one, clicked: the first is hidden and
            // its own result handling (hiding, the remembered choice) runs on a live object.
            MainWindow::showMessageDialog(
                "notifiInfo", "OpenTip",
                [&](bool confirmed) {
                    ++calls;
                    if (confirmed)
                        MainWindow::showMessageDialog("notifiInfo", "OpenFileFailTip", {}, "ConfirmOption",
                                                      nullptr, nullptr);
                },
                "ConfirmOption", "cancelOption", "chain");
            // The first one is hidden at once and deleted at the next loop turn.
            EXPECT_FALSE(first->mVisible);
            EXPECT_EQ(countOf(typeid(Editor::MessageDialog)), 2);
            Editor::Button* confirm = window.mMessageDialog->mLayout.correctImageButton;
            ASSERT_NE(confirm, nullptr);
            const float x = (confirm->mRect.x0 + confirm->mRect.x1) / 2;
            const float y = (confirm->mRect.y0 + confirm->mRect.y1) / 2;
            EXPECT_TRUE(window.onInput(4, x, y, 1, 0));
            EXPECT_EQ(calls, 1);
            ASSERT_NE(window.mMessageDialog, nullptr);
            EXPECT_EQ(window.mMessageDialog->mLayout.infoLable->mSourceText, "OpenFileFailTip");
            EXPECT_EQ(countOf(typeid(Editor::MessageDialog)), 3);
            // The waiting dialog follows the later of two calls, from any thread.
            std::thread([] {
                MainWindow::showWaittingDialog(true);
                MainWindow::showWaittingDialog(false);
                MainWindow::showWaittingDialog(true);
            }).join();
        },
        [&] {
            EXPECT_EQ(countOf(typeid(Editor::MessageDialog)), 1);
            EXPECT_NE(window.mWaittingDialog, nullptr);
            EXPECT_EQ(countOf(typeid(Editor::WaittingDialog)), 1);
            // Alt+Shift+D with the pointer over a widget: the debug outlines and the label.
            orvex::test::pushKeyD(KMOD_LALT | KMOD_RSHIFT);
            hovered.setRect(Editor::UIRect(0, 0, 0, 0), Editor::UIRect(10, 60, 10, 60));
            hovered.mHelpTip = "OpenTip";
            gf::gInputBase.mHoverX = 30;
            gf::gInputBase.mHoverY = 30;
        },
        [] {},  // the key's turn draws nothing; this frame draws the outlines
        [&] {
            EXPECT_TRUE(gDebugDrawAll);
            ASSERT_NE(gDebugLabel, nullptr);
            EXPECT_EQ(gDebugLabel->mParent, &window);
            ASSERT_NE(gHelpTip, nullptr);  // made on the first request, shown after its rest
            EXPECT_EQ(gHelpTip->mParent, &window);
            gDebugDrawAll = false;
            MainWindow::showWaittingDialog(false);
        },
        [&] { EXPECT_EQ(window.mWaittingDialog, nullptr); },
    };
    const int result = runCaptured(window, {"Orvex", "--console"}, steps);
    EXPECT_EQ(result, MainWindow::RUN_OK);
    EXPECT_EQ(gAppPreferences.getInt("user_option_chain", 0), 0);  // the box was not ticked
    (void)toast;
    // Everything the run made is gone with it.
    EXPECT_EQ(gDebugLabel, nullptr);
    EXPECT_EQ(gHelpTip, nullptr);
    EXPECT_EQ(window.mToast, nullptr);
    EXPECT_EQ(window.mMessageDialog, nullptr);
    EXPECT_EQ(window.mWaittingDialog, nullptr);
    EXPECT_EQ(countOf(typeid(Editor::Toast)) + countOf(typeid(Editor::MessageDialog)) +
                  countOf(typeid(Editor::WaittingDialog)) + countOf(typeid(Editor::HelpTip)) +
                  countOf(typeid(Editor::UIDebugLabel)),
              0);
    gf::gInputBase.mHoverX = 0;
    gf::gInputBase.mHoverY = 0;
}

TEST(PanelHarnessStartUp, AFailedStartStillStopsAndJoinsTheAudio) {
    // Without a usable video driver SDL does not start; the audio object that the constructor
    // started is stopped and joined all the same, and nothing else was made.
    setenv("SDL_VIDEODRIVER", "nonexistent", 1);
    Harness h;
    {
        MainWindow window(h.services());
        std::vector<std::string> args = {"Orvex"};
        std::vector<char*> argv = {args[0].data(), nullptr};
        EXPECT_EQ(window.run(1, argv.data()), MainWindow::RUN_SDL_FAILED);
        EXPECT_TRUE(h.lives.has("audio join"));
    }
    EXPECT_EQ(h.lives.events,
              (std::vector<std::string>{"audio start", "audio stop", "audio stop", "audio join"}));
}

TEST(MainWindowLoop, SleepsOnlyWhileMinimizedWithAPlayer) {
    DeviceInfo desktop;
    DeviceInfo phone;
    phone.form = FORM_HARMONY;
    struct Case {
        const DeviceInfo* device;
        Uint32 flags;
        bool player;
        int swapInterval;
        bool sleeps;
    } cases[] = {
        {&desktop, SDL_WINDOW_MINIMIZED, true, 1, true},
        {&desktop, SDL_WINDOW_SHOWN, true, 1, false},
        {&desktop, SDL_WINDOW_MINIMIZED, false, 1, false},
        {&desktop, SDL_WINDOW_MINIMIZED, true, 0, false},  // no vsync: the pace is not the swap's
        {&phone, SDL_WINDOW_MINIMIZED, true, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MainWindow::sleepsWhileMinimized(*c.device, c.flags, c.player, c.swapInterval), c.sleeps)
            << c.flags << " " << c.player << " " << c.swapInterval;
    }
}
