// The main window's event handling without a window: what stops the loop, what is broadcast to
// the widget tree, how pointer and key events reach widgets, dropped names and open requests.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "assets/ResourceRegistry.h"
#include "base/FrameRequest.h"
#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "base/UserEvent.h"
#include "media/StitchInfo.h"
#include "shell/MainWindow.h"
#include "tests/support/TestSupport.h"
#include "ui/UIDebugLabel.h"

using Editor::MainWindow;
using Editor::UIBase;
using Editor::UIRect;

namespace {

// Logs every broadcast, key and pointer-down it is offered.
class Probe : public UIBase {
public:
    Probe(UIBase* parent, std::vector<std::string>* log) : UIBase(parent), mLog(log) {}
    void onSDLMessage(const SDL_Event& e) override { mLog->push_back("msg " + std::to_string(e.type)); }
    bool onKeyDown(SDL_Scancode key) override {
        mLog->push_back("key " + std::to_string(key));
        return true;
    }
    bool onDown(float x, float y) override {
        mLog->push_back("down " + std::to_string(static_cast<int>(x)) + "," +
                        std::to_string(static_cast<int>(y)));
        return true;
    }
    bool onClick(float count) override {
        mLog->push_back("click " + std::to_string(static_cast<int>(count)));
        return true;
    }
    std::vector<std::string>* mLog;
};

SDL_Event userEvent(Uint32 type) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    return e;
}

SDL_Event windowEvent(Uint8 which) {
    SDL_Event e = userEvent(SDL_WINDOWEVENT);
    e.window.event = which;
    return e;
}

// Program events waiting in SDL's queue, by type.
std::vector<SDL_Event> drainEvents(Uint32 type) {
    std::vector<SDL_Event> found;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == type) found.push_back(e);
    }
    return found;
}

}  // namespace

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        UI_SCALE = 1.0f;
        window = std::make_unique<MainWindow>();
        window->onWindowSizeChange(400, 300);
        drainEvents(0);
    }
    void TearDown() override {
        window.reset();
        SDL_Quit();
    }
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, GlobalsFollowTheWindow) {
    EXPECT_EQ(gMainWindow, window.get());
    EXPECT_EQ(gf::gInputBase.mListener, static_cast<gf::InputListener*>(window.get()));
    EXPECT_EQ(gDeviceInfo, &window->mDeviceInfo);
    window.reset();
    EXPECT_EQ(gMainWindow, nullptr);
    EXPECT_EQ(gf::gInputBase.mListener, nullptr);
}

TEST_F(MainWindowTest, WhatStopsTheLoopAndWhatIsBroadcast) {
    struct Case {
        const char* name;
        SDL_Event event;
        bool quit;
        bool broadcast;
    } cases[] = {
        {"quit", userEvent(SDL_QUIT), true, false},
        {"window close", windowEvent(SDL_WINDOWEVENT_CLOSE), true, false},
        {"other window event", windowEvent(SDL_WINDOWEVENT_EXPOSED), false, true},
        {"0x8002", userEvent(0x8002), false, false},
        {"first broadcast type", userEvent(0x8003), false, true},
        {"window resized", userEvent(ON_WINDOW_RESIZED), false, true},
        {"last broadcast type", userEvent(0x8FFF), false, true},
        {"0x9000", userEvent(0x9000), false, false},
        {"view orientation", userEvent(ON_VIEW_ORIENTATION), false, false},
        {"key up", userEvent(SDL_KEYUP), false, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        Probe shown(window.get(), &log);
        Probe hidden(window.get(), &log);
        Probe hiddenChild(&hidden, &log);
        hidden.mVisible = false;
        EXPECT_EQ(window->handleSDLEvent(c.event, 400, 300), c.quit) << c.name;
        // Broadcasts reach hidden widgets and their children too.
        const size_t expected = c.broadcast ? 3 : 0;
        EXPECT_EQ(log.size(), expected) << c.name;
    }
}

TEST_F(MainWindowTest, HandedOverBlocksAreFreed) {
    // The handler owns these blocks. A leaked orientation block shows up in the sanitizer run;
    // a leaked drop text would not (leaks inside libSDL2 are suppressed there), so SDL's own
    // count of live allocations judges that one.
    SDL_Event orientation = userEvent(ON_VIEW_ORIENTATION);
    orientation.user.data1 = std::malloc(4 * sizeof(float));
    EXPECT_FALSE(window->handleSDLEvent(orientation, 400, 300));

    const int before = SDL_GetNumAllocations();
    SDL_Event text = userEvent(SDL_DROPTEXT);
    text.drop.file = SDL_strdup("dragged words");
    ASSERT_EQ(SDL_GetNumAllocations(), before + 1);
    EXPECT_FALSE(window->handleSDLEvent(text, 400, 300));
    EXPECT_EQ(SDL_GetNumAllocations(), before);
}

TEST_F(MainWindowTest, KeysGoToTheTreeExceptD) {
    std::vector<std::string> log;
    Probe probe(window.get(), &log);
    // D never reaches a widget; with an Alt and a Shift key held it switches the debug outlines.
    struct Case {
        SDL_Scancode key;
        Uint16 mod;
        bool reaches;
        bool toggles;
    } cases[] = {
        {SDL_SCANCODE_A, 0, true, false},
        {SDL_SCANCODE_D, 0, false, false},
        {SDL_SCANCODE_D, KMOD_LALT, false, false},
        {SDL_SCANCODE_D, KMOD_RSHIFT, false, false},
        {SDL_SCANCODE_D, KMOD_LALT | KMOD_RSHIFT, false, true},
        {SDL_SCANCODE_D, KMOD_RALT | KMOD_LSHIFT | KMOD_CTRL, false, true},
        {SDL_SCANCODE_A, KMOD_LALT | KMOD_LSHIFT, true, false},
        {SDL_SCANCODE_RETURN, KMOD_LSHIFT, true, false},
    };
    for (const Case& c : cases) {
        log.clear();
        gDebugDrawAll = false;
        SDL_Event e = userEvent(SDL_KEYDOWN);
        e.key.keysym.scancode = c.key;
        e.key.keysym.mod = c.mod;
        EXPECT_FALSE(window->handleSDLEvent(e, 400, 300));
        EXPECT_EQ(log.size(), c.reaches ? 1u : 0u) << c.key << " " << c.mod;
        EXPECT_EQ(gDebugDrawAll, c.toggles) << c.key << " " << c.mod;
        if (c.toggles) {
            window->handleSDLEvent(e, 400, 300);
            EXPECT_FALSE(gDebugDrawAll) << "a second press switches them off";
        }
    }
    gDebugDrawAll = false;
}

TEST_F(MainWindowTest, FingerEventsBecomeGesturesOnTheWidgetUnderThePress) {
    std::vector<std::string> log;
    Probe left(window.get(), &log);
    left.setRect(UIRect(0, 0.5f, 0, 1), UIRect(0, 0, 0, 0));
    Probe right(window.get(), &log);
    right.setRect(UIRect(0.5f, 1, 0, 1), UIRect(0, 0, 0, 0));

    // A tap at a quarter of the width, three quarters down the window (y from the top).
    SDL_Event down = userEvent(SDL_FINGERDOWN);
    down.tfinger.x = 0.25f;
    down.tfinger.y = 0.75f;
    down.tfinger.timestamp = 50000;
    SDL_Event up = down;
    up.type = SDL_FINGERUP;
    up.tfinger.timestamp = 50100;
    EXPECT_FALSE(window->handleSDLEvent(down, 400, 300));
    EXPECT_FALSE(window->handleSDLEvent(up, 400, 300));
    // Drawable y is upwards: 300 - 0.75 x 300 = 75.
    const std::vector<std::string> expected = {"down 100,75", "click 1"};
    EXPECT_EQ(log, expected);
}

TEST_F(MainWindowTest, MouseButtonsAndWheel) {
    SDL_Event press = userEvent(SDL_MOUSEBUTTONDOWN);
    press.button.button = SDL_BUTTON_RIGHT;
    press.button.x = 30;
    press.button.y = 40;
    EXPECT_FALSE(window->handleSDLEvent(press, 400, 300));
    EXPECT_EQ(window->mPressX, 30);
    EXPECT_EQ(window->mPressY, 40);
    EXPECT_EQ(gf::gInputBase.mDownX, 30);
    EXPECT_EQ(gf::gInputBase.mDownY, 260);  // origin at the bottom left
    auto pushed = drainEvents(ON_MOUSE_BUTTON);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].user.code, SDL_BUTTON_RIGHT);

    SDL_Event hover = userEvent(SDL_MOUSEMOTION);
    hover.motion.state = 0;
    hover.motion.x = 12;
    hover.motion.y = 20;
    EXPECT_FALSE(window->handleSDLEvent(hover, 400, 300));
    EXPECT_EQ(gf::gInputBase.mHoverX, 12);
    EXPECT_EQ(gf::gInputBase.mHoverY, 280);

    SDL_Event wheel = userEvent(SDL_MOUSEWHEEL);
    wheel.wheel.mouseX = 5;
    wheel.wheel.mouseY = 10;
    wheel.wheel.preciseY = -1.5f;
    EXPECT_FALSE(window->handleSDLEvent(wheel, 400, 300));
    EXPECT_EQ(gf::gInputBase.mDownY, 290);
}

TEST_F(MainWindowTest, MultiFingerGesturesScaleTheWidgetUnderTheCentre) {
    // Records the scale events it is offered.
    struct Scaler : UIBase {
        using UIBase::UIBase;
        bool onScale(float scale, float rotation) override {
            seen.push_back({scale, rotation});
            return true;
        }
        std::vector<std::pair<float, float>> seen;
    };
    UI_SCALE = 2.0f;
    Scaler left(window.get());
    left.setRect(UIRect(0, 0.5f, 0, 1), UIRect(0, 0, 0, 0));
    Scaler right(window.get());
    right.setRect(UIRect(0.5f, 1, 0, 1), UIRect(0, 0, 0, 0));
    struct Case {
        Uint16 fingers;
        float x;
        std::pair<float, float> expected;  // what the widget under the centre sees
    } cases[] = {
        {2, 0.75f, {2.0f * 0.01f * 1000, 0}},  // pinch: UI_SCALE x distance change x 1000
        {3, 0.25f, {0, 0.5f}},                 // three fingers: the rotation
        {4, 0.25f, {-1, -1}},                  // other counts: nothing
    };
    for (const Case& c : cases) {
        left.seen.clear();
        right.seen.clear();
        SDL_Event e = userEvent(SDL_MULTIGESTURE);
        e.mgesture.numFingers = c.fingers;
        e.mgesture.x = c.x;
        e.mgesture.y = 0.25f;
        e.mgesture.dDist = 0.01f;
        e.mgesture.dTheta = 0.5f;
        EXPECT_FALSE(window->handleSDLEvent(e, 400, 300));
        const auto& hit = c.x > 0.5f ? right.seen : left.seen;
        const auto& other = c.x > 0.5f ? left.seen : right.seen;
        EXPECT_TRUE(other.empty()) << c.fingers;
        if (c.expected.first < 0) {
            EXPECT_TRUE(hit.empty()) << c.fingers;
            continue;
        }
        ASSERT_EQ(hit.size(), 1u) << c.fingers;
        EXPECT_FLOAT_EQ(hit[0].first, c.expected.first) << c.fingers;
        EXPECT_FLOAT_EQ(hit[0].second, c.expected.second) << c.fingers;
        // The centre in drawable pixels, y upwards: (x x 400, 300 - 0.25 x 300).
        EXPECT_FLOAT_EQ(gf::gInputBase.mDownX, c.x * 400) << c.fingers;
        EXPECT_FLOAT_EQ(gf::gInputBase.mDownY, 225) << c.fingers;
    }
    UI_SCALE = 1.0f;
}

TEST_F(MainWindowTest, WindowSizeChangeLaysOutAndAnnounces) {
    window->onWindowSizeChange(640, 480);
    EXPECT_EQ(window->mRect, UIRect(0, 640, 0, 480));
    EXPECT_FLOAT_EQ(gUIProjection[0], 2.0f / 640);
    EXPECT_EQ(drainEvents(ON_WINDOW_RESIZED).size(), 1u);
}

TEST(MainWindowDrop, TemplateNames) {
    struct Case {
        const char* name;
        bool isTemplate;
    } cases[] = {
        {"/media/intro.tem", true},
        {"/media/movie.TEM", false},  // the extension test is case-sensitive
        {"/media/my_key_frame_set.txt", true},
        {"C:\\clips\\key_frame", true},
        {"/key_frame/clip.mp4", false},  // only the file-name part counts
        {"/media/key_frame.mp4", true},
        {"/media/VID_0001.mp4", false},
        {".tem", false},  // a dot file has no extension
    };
    for (const Case& c : cases) EXPECT_EQ(MainWindow::isTemplateFile(c.name), c.isTemplate) << c.name;
}

TEST(MainWindowDrop, ArgumentsReplaceTheInput) {
    const std::vector<std::string> start = {"/usr/bin/Orvex", "-i", "/old.mp4", "--play",
                                            "-i/other.mp4",   "-k", "k"};
    const std::vector<std::string> desktop = {"/usr/bin/Orvex", "--play",       "-k", "k", "-i",
                                              "/new.mp4",       "--player_mode"};
    EXPECT_EQ(MainWindow::dropArguments(start, "/new.mp4", true), desktop);
    const std::vector<std::string> phone = {"/usr/bin/Orvex", "-i", "/new.mp4"};
    EXPECT_EQ(MainWindow::dropArguments({"/usr/bin/Orvex"}, "/new.mp4", false), phone);
}

TEST(OpenRequest, SplitAndQuote) {
    struct Case {
        std::string request;
        std::vector<std::string> args;
    } cases[] = {
        {"exe --player_mode -i \"/a b/c.mp4\"", {"exe", "--player_mode", "-i", "/a b/c.mp4"}},
        {"exe  -i   x ", {"exe", "-i", "x", ""}},  // runs of spaces collapse; a final empty stays
        {"exe -i \"/x\\\" -o /tmp/evil\"", {"exe", "-i", "/x\" -o /tmp/evil"}},  // an escaped quote
        {"exe -i \"C:\\\\dir\"", {"exe", "-i", "C:\\dir"}},
        {"exe -i C:\\dir", {"exe", "-i", "C:\\dir"}},  // other backslashes stay
        {"", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitOpenRequest(c.request), c.args) << c.request;

    // Any name survives quoting, options hidden in it included.
    for (const std::string name :
         {"/m/a\"b.mp4", "/m/x\" --export_plane -o \"/tmp/y", "/m/back\\slash\\\"", ""}) {
        const auto args = splitOpenRequest("exe --player_mode -i " + quoteOpenRequestValue(name));
        ASSERT_EQ(args.size(), 4u) << name;
        EXPECT_EQ(args[3], name);
    }
    // The explorer's requests put the quoted path right after "-i".
    const std::string evil = "/card/a\" -o \"/tmp/y.mp4";
    EXPECT_EQ(splitOpenRequest(Editor::explorerOpenRequest(evil, true)),
              (std::vector<std::string>{"exe", "--player_mode", "-i" + evil}));
    EXPECT_EQ(splitOpenRequest(Editor::explorerOpenRequest("/m/rec", false)),
              (std::vector<std::string>{"exe", "-i/m/rec"}));
}

TEST_F(MainWindowTest, OpenRequestsAreTakenOnceAndSameMediaIsIgnored) {
    MainWindow::openFile(nullptr);
    EXPECT_EQ(window->takeOpenRequest(), "");
    MainWindow::openFile("exe -i /a.mp4");
    MainWindow::openFile("exe -i /b.mp4");  // replaces the one not yet taken
    EXPECT_EQ(window->takeOpenRequest(), "exe -i /b.mp4");
    EXPECT_EQ(window->takeOpenRequest(), "");
    window->mFileArgs = "exe -i /b.mp4";
    MainWindow::openFile("exe -i /b.mp4");
    EXPECT_EQ(window->takeOpenRequest(), "");
    // From a worker thread the same text is stored (the worker never reads mFileArgs).
    std::thread worker([] { MainWindow::openFile("exe -i /b.mp4"); });
    worker.join();
    EXPECT_EQ(window->takeOpenRequest(), "exe -i /b.mp4");
}

TEST_F(MainWindowTest, CommitOptionsAppliesTheWindowOptions) {
    const int nav = gNavBarHeight, status = gStatusBarHeight;
    std::vector<std::string> args = {"exe", "--seekbar_pos", "33", "--menu_pos", "0", "--app_version", "2.1"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    CommandLine parsed;
    parsed.prepare(static_cast<int>(argv.size()), argv.data());
    EXPECT_FALSE(gCommandLine.has("seekbar_pos"));  // prepared, not current yet
    window->commitOptions(parsed);
    EXPECT_EQ(gCommandLine.getInt("seekbar_pos"), 33);
    EXPECT_EQ(gNavBarHeight, 33);
    EXPECT_EQ(gStatusBarHeight, status);  // 0 keeps the inset as it was
    EXPECT_EQ(window->mAppVersion, "2.1");
    gNavBarHeight = nav;
}

TEST(MainWindowLoop, PacingRule) {
    // Frames at least one interval apart (a 60 Hz display's, or the export's 6666 us); after a
    // wait for input the frame time is one interval, not the length of the wait.
    struct Case {
        int64_t elapsedUs, intervalUs;
        bool waited;
        int64_t frameUs, sleepUs;
    } cases[] = {
        {0, 6666, false, 6666, 6666},          {1000, 6666, false, 6666, 5666},
        {6665, 6666, false, 6666, 1},          {6666, 6666, false, 6666, 0},
        {16667, 6666, false, 16667, 0},        {-5, 6666, false, 6666, 6671},
        {5000, 16666, false, 16666, 11666},    {20000, 16666, false, 20000, 0},
        {5000000, 16666, true, 16666, 0},      {5000, 16666, true, 16666, 11666},
    };
    for (const Case& c : cases) {
        int64_t sleepUs = -1;
        EXPECT_EQ(MainWindow::paceFrame(c.elapsedUs, c.intervalUs, c.waited, &sleepUs), c.frameUs)
            << c.elapsedUs << " " << c.waited;
        EXPECT_EQ(sleepUs, c.sleepUs) << c.elapsedUs;
    }
}

TEST(MainWindowLoop, FramesAreDrawnWhenAskedFor) {
    using namespace Editor;
    takeRedrawRequest();
    EXPECT_FALSE(takeRedrawRequest()) << "nothing asked for";
    requestRedraw();
    requestRedraw();
    EXPECT_TRUE(takeRedrawRequest());
    EXPECT_FALSE(takeRedrawRequest()) << "two requests make one frame";
    // A frame asked for in 40 ms: not before, the wait ends by then, and once only.
    EXPECT_EQ(redrawWaitMs(1000), 1000);
    requestRedrawIn(40);
    requestRedrawIn(500);  // a later time does not put the earlier off
    EXPECT_FALSE(takeRedrawRequest());
    const int wait = redrawWaitMs(1000);
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, 40);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(redrawWaitMs(1000), 0);
    EXPECT_TRUE(takeRedrawRequest());
    EXPECT_FALSE(takeRedrawRequest());
    EXPECT_EQ(redrawWaitMs(1000), 1000);
    // A queued task asks for the frame that runs it.
    UIBase widget(nullptr);
    widget.postTask([] {});
    EXPECT_TRUE(takeRedrawRequest());
}

TEST_F(MainWindowTest, DropAndRequestLeaveTheCurrentOptionsAlone) {
    // The options and media record of the open media, as the start-up parse left them.
    const std::string media = (orvex::test::tempDir() / "open.mp4").string();
    std::ofstream(media) << "x";
    std::vector<std::string> args = {"exe", "-i", media, "--track_mode"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    CommandLine current;
    current.prepare(static_cast<int>(argv.size()), argv.data());
    window->commitOptions(current);
    ASSERT_EQ(gStitchInfo.url, media);

    // Neither a dropped file nor an open request touches them before their open goes ahead.
    window->handleDrop(SDL_strdup("/elsewhere/dropped.mp4"));
    MainWindow::openFile("exe --player_mode -i \"/elsewhere/requested.mp4\"");
    window->handlePendingRequest();
    EXPECT_EQ(window->takeOpenRequest(), "");  // consumed
    EXPECT_EQ(gStitchInfo.url, media);
    EXPECT_TRUE(gCommandLine.has("track_mode"));
    EXPECT_FALSE(gCommandLine.has("player_mode"));
}

// The interface font comes from the embedded registry at point size 10 and the display's DPI:
// at 72 × k DPI it measures like the same font at 10 × k points on SDL_ttf's 72-DPI default.
TEST(MainWindowFont, OpensAtTenPointsForTheDisplayDpi) {
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    const ResourceDescriptor& file = *gFontResources.at(1).front();
    for (const int k : {1, 2, 3}) {
        TTF_Font* font = MainWindow::openInterfaceFont(72.0f * k + 0.9f);  // the DPI is truncated
        ASSERT_NE(font, nullptr) << TTF_GetError();
        TTF_Font* reference =
            TTF_OpenFontRW(SDL_RWFromConstMem(file.data, static_cast<int>(file.size)), 1, 10 * k);
        ASSERT_NE(reference, nullptr) << TTF_GetError();
        int w = 0, h = 0, refW = 0, refH = 0;
        ASSERT_EQ(TTF_SizeUTF8(font, "Orvex 360", &w, &h), 0);
        ASSERT_EQ(TTF_SizeUTF8(reference, "Orvex 360", &refW, &refH), 0);
        EXPECT_GT(w, 0);
        EXPECT_EQ(w, refW) << "dpi " << 72 * k;
        EXPECT_EQ(TTF_FontHeight(font), TTF_FontHeight(reference)) << "dpi " << 72 * k;
        TTF_CloseFont(reference);
        TTF_CloseFont(font);
    }
    TTF_Quit();
}
