// The camera pages on a real X window (Xvfb) through the main window's real loop, against the
// fake camera on the loopback. A test script waits for what the camera and the pages do (each
// wait bounded) and shoots the screens it reaches; the shots are kept as screenshots/camera_*.png
// and checked by pixel samples.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "base/FrameRequest.h"
#include "base/HostCode.h"
#include "base/LocalizationTable.h"
#include "base/OpenRequest.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "camera/CameraCredentials.h"
#include "camera/CredentialMask.h"
#include "camera/DownloadUtil.h"
#include "camera/OscUtil.h"
#include "cameraui/CameraDevicePages.h"
#include "cameraui/CameraPanel.h"
#include "cameraui/CameraPanelHost.h"
#include "cameraui/ConnectCamera.h"
#include "cameraui/ScanCamera.h"
#include "panels/PhoneHomeMenu.h"
#include "shell/MainWindow.h"
#include "tests/camera/BacklogListener.h"
#include "tests/camera/CredentialTestSupport.h"
#include "tests/camera/DownloadRecorder.h"
#include "tests/camera/FakeOscCamera.h"
#include "tests/camera/StdoutCapture.h"
#include "tests/shell/PanelHarness.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WindowShot.h"
#include "ui/ColorLabel.h"
#include "ui/ImageLabel.h"
#include "ui/ScrollBarVertical.h"
#include "ui/TextLabel.h"

using Editor::CameraPanel;
using Editor::MainWindow;
using Editor::UIBase;
using Editor::UIRect;
using Clock = std::chrono::steady_clock;

namespace {

// errorShows puts this prefix before the expected message and compares the whole source text, so
// the trailing space is part of the match.
const std::string kWarn = "\xEE\x80\x8E ";

// What the pages asked of the program around them.
struct Asked {
    // Guards the lists below, because the pages' callbacks write them while the script's checks
    // read them. It is not recursive: openRequests() and toasted() lock it themselves, so calling
    // either while already holding a guard would deadlock.
    std::mutex mutex;
    std::vector<std::string> opens;
    std::vector<std::string> toasts;
    std::vector<std::string> dialogs;
    std::vector<int> galleries;
    std::vector<std::pair<int, std::string>> host;  // the app host's requests: code, data
    // Hands out a copy made under the lock, so a caller can look through the requests without
    // holding the mutex while new ones arrive.
    std::vector<std::string> openRequests() {
        std::lock_guard<std::mutex> guard(mutex);
        return opens;
    }
    // Searches everything recorded so far. A tag stays found until the list is cleared, so a test
    // that waits for the same toast twice has to empty the list in between.
    bool toasted(const std::string& tag) {
        std::lock_guard<std::mutex> guard(mutex);
        for (const auto& t : toasts)
            if (t == tag) return true;
        return false;
    }
};
// recordHost is a plain function and cannot capture the fixture, so it reaches the current test's
// record through this pointer. It must be set before hostCallback is installed and stay set until
// the callback is removed.
Asked* gAsked = nullptr;

void recordHost(int code, float value, const char* data, int length) {
    (void)value;
    std::lock_guard<std::mutex> guard(gAsked->mutex);
    // With null data the length is ignored and an empty string is stored. Otherwise exactly
    // `length` bytes are copied, so the data needs no terminating zero.
    gAsked->host.emplace_back(code, std::string(data ? data : "", data ? size_t(length) : 0));
}

// The camera page as a screen of the test's main window.
class CameraScreen : public Editor::Screen {
public:
    // The panel is a member, not a separate allocation, so the pointer that widget() returns stays
    // valid exactly as long as this screen does.
    explicit CameraScreen(UIBase* parent) : mPanel(parent) {}
    UIBase* widget() override { return &mPanel; }
    CameraPanel mPanel;
};

// Pixels of a shot within `tolerance` of (r, g, b) inside a widget rectangle (drawable pixels,
// origin at the bottom left as the widgets count).
int pixelsNear(const cv::Mat& shot, const UIRect& r, int red, int green, int blue, int tolerance) {
    int n = 0;
    // The loops are clamped to the shot, so a widget partly outside the window counts just its
    // visible part and one wholly outside gives 0, without reading past the image.
    for (int y = std::max(0, int(r.y0)); y < std::min(shot.rows, int(r.y1)); ++y) {
        for (int x = std::max(0, int(r.x0)); x < std::min(shot.cols, int(r.x1)); ++x) {
            // Widgets count y from the bottom and image rows count from the top, so the row is
            // flipped: in a shot of 600 rows, y = 0 reads row 599. OpenCV keeps the channels as
            // blue, green, red, which is why red is compared with p[2].
            const cv::Vec3b p = shot.at<cv::Vec3b>(shot.rows - 1 - y, x);
            if (std::abs(p[2] - red) <= tolerance && std::abs(p[1] - green) <= tolerance &&
                std::abs(p[0] - blue) <= tolerance)
                ++n;
        }
    }
    return n;
}
// The area is not clamped to the shot as pixelsNear is. A check such as "more than area / 2"
// therefore also fails when too much of the widget lies outside the window.
int area(const UIRect& r) {
    return int((r.x1 - r.x0) * (r.y1 - r.y0));
}

// One step of a script: called once a frame until it returns true.
using Step = std::function<bool()>;

// Runs the steps one per frame on the UI thread (in a task of the main window, as the harness's
// driver does), each until it says it is done or its time is up, then quits the loop.
class Script : public UIBase {
public:
    // The window is passed on as the parent widget, which puts the script in the window's tree,
    // where drawSelf gets called with the frames.
    Script(MainWindow* window, std::vector<std::pair<std::string, Step>> steps)
        : UIBase(window), mWindow(window), mSteps(std::move(steps)) {}
    void drawSelf(Editor::UIPrograme&) override {
        // Asks for the next frame during this one, so the steps keep being polled, and their time
        // limit keeps being checked, even when nothing on the screen changes.
        Editor::requestRedraw();
        // At most one task is outstanding. If the window draws again before the posted task has
        // run, no second one is queued and a step is not called twice for it.
        if (mPosted) return;
        mPosted = true;
        // Steps click buttons and so create and destroy pages. Doing that in a posted task keeps
        // it out of the drawing of the widget tree, which is still being walked here.
        mWindow->postTask([this] {
            mPosted = false;
            // Reached after the last step, or after a time-out moved mNext to the end. Frames may
            // still be drawn before the loop sees SDL_QUIT, so mQuit makes sure the event is
            // pushed once.
            if (mNext >= mSteps.size()) {
                if (!mQuit) pushUserEvent(SDL_QUIT, 0, nullptr);
                mQuit = true;
                return;
            }
            // A default time_point means "not started". The clock of a step starts at its first
            // call and is reset when it finishes, so 20 s is the limit for one step and not for
            // the whole script.
            if (mStarted == Clock::time_point()) mStarted = Clock::now();
            if (mSteps[mNext].second()) {
                ++mNext;
                mStarted = Clock::time_point();
            } else if (Clock::now() - mStarted > std::chrono::seconds(20)) {
                ADD_FAILURE() << "step [" << mSteps[mNext].first << "] did not finish within 20 s";
                // Gives up the remaining steps, since they would rely on pages that never
                // appeared; the next task then quits the loop. The limit is tested after a step
                // returns, so a step that blocks inside its own call is not cut short.
                mNext = mSteps.size();
            }
        });
    }
    size_t mNext = 0;

private:
    MainWindow* mWindow;
    std::vector<std::pair<std::string, Step>> mSteps;
    bool mPosted = false;
    bool mQuit = false;
    Clock::time_point mStarted;
};

// Every test gets a fresh fake camera and an empty record. The test body builds a list of steps
// and passes it to run(), which blocks until the script ends; what the steps capture by reference
// must therefore be declared before that call.
class CameraPages : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads this variable when its video part starts, so it has to be set before run()
        // creates the window.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        gAppPreferences.init("");
        gAppPreferences.setString("language", "en");
        gAppPreferences.setString("has_show_welcome_panel", "1");
        // Preferences can carry over from an earlier test. A remembered camera would change the
        // scan rows, and the first test expects the WLAN dialog to be asked for, so both entries
        // are cleared.
        gAppPreferences.remove("paired_device_name");
        gAppPreferences.remove("user_option_no_use_this_wlan");
        mFolder = orvex::test::tempDir() / "camera_files";
        std::filesystem::create_directories(mFolder);
        // The temporary stream is closed at the end of this statement, so the full 1 MiB is on
        // disk before the camera starts serving the folder.
        std::ofstream(mFolder / "clip.mp4") << std::string(1024 * 1024, 'v');
        mCamera = std::make_unique<orvex::test::FakeOscCamera>(mFolder);
        // A fatal failure here makes gtest skip the test body but still call TearDown, which is
        // why mCamera is created before anything can fail in this function.
        ASSERT_TRUE(mCamera->start());
        gAsked = &mAsked;
        hostCallback = recordHost;
    }
    void TearDown() override {
        // The order matters: first no new host requests are recorded, then the clients of the
        // camera are stopped, then the camera itself. gAsked is cleared last, because it points
        // into this fixture, which is about to be destroyed.
        hostCallback = nullptr;
        OscUtil::stop();
        Editor::DownloadUtil::cancelAll();
        mCamera->stop();
        gAsked = nullptr;
    }

    // Reads the global on every call and is null until the page has been created, so steps should
    // ask again and not keep the pointer across frames.
    CameraPanel* panel() { return Editor::gCameraPanel.load(); }
    // Dereferences without a check. It may be used in steps, since run() puts a step in front that
    // waits until the panel exists, but not while the list of steps is being built.
    Editor::ConnectCamera& connectPage() { return *panel()->mConnectCamera; }

    // The script's window: the harness's screens, the real camera page, and a host for the
    // pages that records what they ask.
    void run(std::vector<std::pair<std::string, Step>> steps) {
        orvex::test::Harness harness;
        Editor::MainWindowServices services = harness.services();
        // Replaces the camera screen of the harness with the real panel; the other screens stay as
        // the harness supplies them.
        services.createCameraPanel = [](UIBase* parent) -> std::unique_ptr<Editor::Screen> {
            return std::make_unique<CameraScreen>(parent);
        };
        MainWindow window(services);
        mWindow = &window;
        Editor::CameraPanelHost host;
        host.showToast = [this](const char* tag, bool) {
            std::lock_guard<std::mutex> guard(mAsked.mutex);
            mAsked.toasts.push_back(tag);
        };
        // Records the text and the option key joined by a bar, with a null key as an empty string.
        // The answer callback is dropped, so the dialog stays unanswered and the page must go on
        // without a choice.
        host.showMessageDialog = [this](const char*, const char* text, std::function<void(bool)>, const char*,
                                        const char*, const char* optionKey) {
            std::lock_guard<std::mutex> guard(mAsked.mutex);
            mAsked.dialogs.push_back(std::string(text) + "|" + (optionKey ? optionKey : ""));
        };
        host.openFile = [this](const std::string& request) {
            std::lock_guard<std::mutex> guard(mAsked.mutex);
            mAsked.opens.push_back(request);
        };
        host.showGalleryPanel = [this](int list) {
            std::lock_guard<std::mutex> guard(mAsked.mutex);
            mAsked.galleries.push_back(list);
        };
        host.makeBottomMenu = [](UIBase* parent) -> std::unique_ptr<UIBase> {
            return std::make_unique<Editor::PhoneHomeMenu>(parent, 1);
        };
        Editor::setCameraPanelHost(host);
        // Goes before the caller's steps, so each of those can rely on panel(). It returns false,
        // and asks for the page again on the next frame, until the global pointer is set.
        steps.insert(steps.begin(), {"camera page", [this] {
                                         mWindow->showCameraPanel();
                                         return panel() != nullptr;
                                     }});
        // Declared after the window, and so destroyed before it, as a child widget must be.
        Script script(&window, std::move(steps));
        // The address option points the pages at the fake camera. These strings must outlive the
        // loop, since argv holds pointers into them; argv has three entries with its closing null,
        // while the count passed on is 2.
        std::vector<std::string> args = {"Orvex", "--camera_ip=" + mCamera->address()};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Returns once the script has pushed SDL_QUIT. The check is not fatal, so the clean-up
        // below still runs after a failed start.
        EXPECT_EQ(window.run(int(args.size()), argv.data()), MainWindow::RUN_OK);
        mWindow = nullptr;
        // The host's callbacks hold a pointer to this fixture, so they are replaced before the
        // fixture can go away.
        Editor::setCameraPanelHost({});
    }

    // Waits `frames` frames (the X screen shows the frame swapped before the current one), then
    // shoots the window and hands the shot to `check`.
    std::pair<std::string, Step> shot(const std::string& name, std::function<void(const cv::Mat&)> check) {
        // Shared, because a step is a std::function and may be copied: all copies have to count
        // the same frames. The first three calls return false and the fourth takes the shot.
        auto frames = std::make_shared<int>(0);
        return {"shot " + name, [this, name, check, frames] {
                    if (++*frames < 4) return false;
                    // Steps run on the UI thread, where the window's GL context is current, so
                    // this finds the window without the main window having to expose it.
                    SDL_Window* sdl = SDL_GL_GetCurrentWindow();
                    int w = 0, h = 0;
                    SDL_GetWindowSize(sdl, &w, &h);
                    const cv::Mat image = orvex::test::windowShot(sdl, w, h, "camera_" + name);
                    // ASSERT macros need a function that returns void and cannot be used here. The
                    // failure is noted and `check` is skipped, so the checks can index the image
                    // without testing for an empty one.
                    EXPECT_FALSE(image.empty());
                    if (!image.empty()) check(image);
                    return true;
                }};
    }
    // The step is done after one call, whatever its checks say. A failed ASSERT inside the action
    // leaves just that action, and the script goes on with the next step.
    static std::pair<std::string, Step> act(const std::string& name, std::function<void()> action) {
        return {name, [action] {
                    action();
                    return true;
                }};
    }
    // The condition is polled once a frame and bounded by the script's 20 s. It should test
    // pointers before using them, since pages come and go between two polls.
    static std::pair<std::string, Step> waitFor(const std::string& name, std::function<bool()> condition) {
        return {name, condition};
    }
    // Waits a while of real time (for requests that must not come).
    static std::pair<std::string, Step> pause(int ms) {
        // The end time is set at the first call and not when the list of steps is built, so the
        // wait counts from the moment the script gets here. It has to stay below the script's
        // limit of 20 s.
        auto until = std::make_shared<Clock::time_point>();
        return {"pause", [until, ms] {
                    if (*until == Clock::time_point()) *until = Clock::now() + std::chrono::milliseconds(ms);
                    return Clock::now() >= *until;
                }};
    }

    // The names of the commands the camera received, in order.
    std::vector<std::string> commandNames() {
        std::vector<std::string> names;
        for (const auto& r : mCamera->requestsTo("/osc/commands/execute")) {
            try {
                // A missing name gives an empty string. A body that is not JSON, or has the wrong
                // shape, throws and gets a placeholder, so the list keeps one entry per request
                // and the order stays meaningful.
                names.push_back(nlohmann::json::parse(r.body).value("name", ""));
            } catch (const nlohmann::json::exception&) {
                names.push_back("<unparsable>");
            }
        }
        return names;
    }
    size_t countCommands(const std::string& name) {
        size_t n = 0;
        // Adds 1 for a match and 0 otherwise, as the comparison converts to a number. The count
        // covers the whole test, so later checks compare it with an earlier count.
        for (const auto& c : commandNames()) n += c == name;
        return n;
    }
    bool errorShows(const std::string& text) {
        Editor::TextLabel* label = connectPage().mLayout.errorLabel;
        // Requires the page and the label to be visible as well as the text to match, because a
        // hidden label may still hold the message of an earlier attempt.
        return connectPage().isVisibleInTree() && label->isVisibleInTree() && label->mSourceText == kWarn + text;
    }
    // Connect from the connect page, then wait for the device page.
    std::vector<std::pair<std::string, Step>> connectSteps() {
        // Calls the button's handler directly, with no mouse event. The second step waits for the
        // page object itself, so steps appended after these may use mMyDevice.
        return {act("connect", [this] { connectPage().mLayout.connectButton->mOnClick(); }),
                waitFor("device page", [this] { return panel()->mMyDevice != nullptr; })};
    }

    std::filesystem::path mFolder;
    std::unique_ptr<orvex::test::FakeOscCamera> mCamera;
    Asked mAsked;
    // Points at a local of run() and is valid just while the loop runs.
    MainWindow* mWindow = nullptr;
};

// The whole road: the connect page with the device card, the connecting page, the session
// request byte for byte with the credentials that moved out of the plain preferences, the
// device page, the live preview's open request, and disconnecting with downloads running.
TEST_F(CameraPages, ConnectPreviewAndDisconnect) {
    // An earlier version left both credentials in the plain preferences file.
    gAppPreferences.setString(Editor::CameraCredentials::kAuthCode, "PAIR-CODE-7731");
    gAppPreferences.setString(Editor::CameraCredentials::kLastSessionId, "SID_OLD_42");
    Editor::CameraCredentials::useStore(nullptr);
    std::error_code ignored;
    // A file left by an earlier run could already hold the expected values. Without it, what is
    // found at the end must have come from the plain preferences. The error code keeps an absent
    // file from throwing.
    std::filesystem::remove(Editor::CameraCredentials::fallbackPath(), ignored);
    // Starts before the window and is read after run() returns, so it covers everything logged
    // while the old credentials are moved and the session is open.
    orvex::test::StdoutCapture log;
    orvex::test::DownloadRecorder downloads;
    const std::string downloadFolder = (orvex::test::tempDir() / "downloads").string();
    std::filesystem::create_directories(downloadFolder);
    // The remaining space is 5 * 1024 * 1024 * 1024 bytes, which the connect page has to show as
    // "5.00GB".
    const std::string battery = R"({"state":{"batteryLevel":80,"remainingSpace":5368709120}})";
    run({
        act("battery", [&] {
            SDL_Event e{};
            e.type = ON_RECEIVE_JSON_MESSAGE;
            // The event carries a bare pointer. The string lives in the test body and the panel is
            // called directly, not through the event queue, so the text is still there when it is
            // read.
            e.user.data1 = const_cast<char*>(battery.c_str());
            panel()->onSDLMessage(e);
        }),
        shot("connect",
             [this](const cv::Mat& image) {
                 Editor::ConnectCamera& page = connectPage();
                 EXPECT_EQ(page.mLayout.connectButtonText->mSourceText, "Connect to Orvex V3_2216 Camera");
                 EXPECT_FALSE(page.mLayout.connectButtonWaitting->isVisibleInTree());
                 EXPECT_EQ(page.mLayout.batteryLabel->mSourceText, "80%");
                 EXPECT_EQ(page.mLayout.tfLabel->mSourceText, "5.00GB");
                 EXPECT_TRUE(page.mLayout.cameraInfoBase->isVisibleInTree());
                 EXPECT_FALSE(page.mLayout.errorLabel->isVisibleInTree());
                 const UIRect& button = page.mLayout.connectButton->mRect;
                 // A minimum size, so that the share of blue pixels below is measured on a button
                 // that was really laid out.
                 EXPECT_GT(area(button), 5000);
                 EXPECT_GT(pixelsNear(image, button, 6, 95, 211, 20), area(button) / 2) << "the blue button";
                 // Text is checked with a wide tolerance and a low count, because the smoothed
                 // edges of the letters blend into the background.
                 EXPECT_GT(pixelsNear(image, page.mLayout.connectButtonText->mRect, 255, 255, 255, 60), 30);
                 EXPECT_GT(pixelsNear(image, page.mLayout.batteryLabel->mRect, 128, 128, 128, 60), 10);
                 // The tolerance is narrow on purpose: the white of the card and the grey 242 of
                 // the page differ by just 13, and the two must not be mistaken for each other.
                 EXPECT_GT(pixelsNear(image, panel()->mPageBase->mRect, 255, 255, 255, 2),
                           area(panel()->mPageBase->mRect) / 3)
                     << "the white card";
                 EXPECT_GT(pixelsNear(image, panel()->mBackground->mRect, 242, 242, 242, 2), 2000) << "the grey page";
             }),
        // The session reply waits, so the connecting page stays long enough to be seen.
        act("slow camera",
            [this] {
                orvex::test::Injection slow;
                // Long enough to catch and shoot the connecting page, and well below the 20 s a
                // step may take.
                slow.delayMs = 3000;
                mCamera->inject("/osc/commands/execute", slow);
                connectPage().mLayout.connectButton->mOnClick();
            }),
        waitFor("connecting page", [this] { return panel()->mConnectingCamera && !connectPage().isVisibleInTree(); }),
        waitFor("session asked", [this] { return panel()->mConnectingCamera->mTitle->mSourceText == "establishing_session"; }),
        shot("connecting",
             [this](const cv::Mat& image) {
                 Editor::ConnectingCamera& page = *panel()->mConnectingCamera;
                 EXPECT_EQ(page.mName->mSourceText, "Orvex V3_2216");
                 EXPECT_GT(pixelsNear(image, page.mTitle->mRect, 6, 95, 211, 60), 20) << "the blue status line";
                 EXPECT_GT(pixelsNear(image, page.mCancelButton->mRect, 242, 242, 242, 3),
                           area(page.mCancelButton->mRect) / 2);
                 EXPECT_GT(pixelsNear(image, page.mName->mRect, 32, 32, 32, 40), 10) << "the camera's name";
             }),
        act("camera answers", [this] { mCamera->clearInjections(); }),
        waitFor("device page", [this] { return panel()->mMyDevice != nullptr; }),
        shot("device",
             [this](const cv::Mat& image) {
                 Editor::MyDevice& page = *panel()->mMyDevice;
                 // The connecting page must be gone once the device page exists; the panel does
                 // not keep both.
                 EXPECT_EQ(panel()->mConnectingCamera, nullptr);
                 EXPECT_EQ(page.mName->mSourceText, "Orvex V3_2216");
                 EXPECT_FALSE(page.mPreviewButton->isVisibleInTree());
                 const UIRect& gallery = page.mGalleryButton->mRect;
                 EXPECT_GT(pixelsNear(image, gallery, 6, 95, 211, 20), area(gallery) / 2) << "the album button";
                 EXPECT_GT(pixelsNear(image, page.mDisconnectCaption->mRect, 128, 128, 128, 50), 10);
                 EXPECT_GT(pixelsNear(image, page.mName->mRect, 32, 32, 32, 40), 10);
             }),
        act("session checks",
            [this] {
                // The first command, byte for byte, with the code moved out of the plain file.
                const auto commands = mCamera->requestsTo("/osc/commands/execute");
                // Fatal, because the comparison below indexes the first element.
                ASSERT_FALSE(commands.empty());
                // The separator between the parameters: a comma, a line break and twenty spaces.
                // The uneven spacing in the expected body, such as none after "timeout", is part
                // of the comparison.
                const std::string pad = ",\n" + std::string(20, ' ');
                EXPECT_EQ(commands[0].body, "{\"name\":\"camera.startSession\",\"parameters\":{\"_sessionAlone\": true" +
                                                pad + "\"_language\": \"zh\"" + pad + "\"_clientVersion\": 4" + pad +
                                                "\"_auth\": \"PAIR-CODE-7731\"" + pad + "\"timeout\":200}}");
                EXPECT_EQ(OscUtil::sessionId(), "SID_1");
                std::lock_guard<std::mutex> guard(mAsked.mutex);
                // Compares the whole list, so a second dialog, or another text or option key,
                // fails as well.
                EXPECT_EQ(mAsked.dialogs, std::vector<std::string>{"no_use_this_wlan|no_use_this_wlan"});
            }),
        act("album", [this] { panel()->mMyDevice->mGalleryButton->mOnClick(); }),
        // The preview reply waits, so the message layer can be seen.
        act("preview",
            [this] {
                orvex::test::Injection slow;
                slow.delayMs = 3000;
                mCamera->inject("/osc/commands/execute", slow);
                // The device page shows this button hidden, as checked above. Calling its handler
                // directly works all the same, since it does not depend on a click reaching the
                // widget.
                panel()->mMyDevice->mPreviewButton->mOnClick();
            }),
        waitFor("message layer", [this] { return panel()->mMessageLayer->isVisibleInTree(); }),
        shot("preview_opening",
             [this](const cv::Mat& image) {
                 EXPECT_EQ(panel()->mMessageLabel->mSourceText, "正在打开预览");
                 const UIRect& box = panel()->mMessageBox->mRect;
                 EXPECT_GT(pixelsNear(image, box, 255, 255, 255, 2), area(box) / 2) << "the white box";
                 // The page around the box is dimmed to half.
                 const UIRect& page = panel()->mBackground->mRect;
                 // The grey page is 242, and half of that is 121. The strip is 40 pixels wide
                 // along the left edge and leaves out 100 at the top and bottom, so it stays clear
                 // of the message box in the middle.
                 EXPECT_GT(pixelsNear(image, UIRect(page.x0, page.x0 + 40, page.y0 + 100, page.y1 - 100), 121, 121, 121,
                                      4),
                           1000);
                 EXPECT_GT(pixelsNear(image, panel()->mMessageLabel->mRect, 32, 32, 32, 60), 10);
             }),
        act("camera answers", [this] { mCamera->clearInjections(); }),
        waitFor("preview opened", [this] { return !mAsked.openRequests().empty(); }),
        waitFor("layer hidden", [this] { return !panel()->mMessageLayer->isVisibleInTree(); }),
        act("preview checks",
            [this] {
                const auto opens = mAsked.openRequests();
                // Fatal, since the next line reads the first request; it also shows that one
                // preview gives one open request.
                ASSERT_EQ(opens.size(), 1u);
                const auto args = splitOpenRequest(opens[0]);
                // The address must arrive as a single argument after the first one, so the request
                // splits into exactly two.
                ASSERT_EQ(args.size(), 2u);
                EXPECT_EQ(args[1], "-itcp://" + mCamera->address() + "/live");
                EXPECT_EQ(countCommands("_camera.startLivePreview"), 1u) << "the first success ends the requests";
            }),
        // Two downloads from the camera: one running slowly, one waiting behind it.
        act("downloads",
            [&] {
                orvex::test::Injection trickle;
                // 1 MiB in pieces of 4096 bytes is 256 pieces; at 50 ms each that takes about 12.8
                // s. The first download is therefore still running when the disconnect is clicked.
                trickle.slowPieceBytes = 4096;
                trickle.slowIntervalMs = 50;
                mCamera->inject("/files/clip.mp4", trickle);
                Editor::DownloadUtil::download(mCamera->fileUrl("clip.mp4"), downloadFolder + "/a.mp4",
                                               downloads.callback("a"));
                Editor::DownloadUtil::download(mCamera->fileUrl("clip.mp4"), downloadFolder + "/b.mp4",
                                               downloads.callback("b"));
            }),
        waitFor("download running", [&] { return downloads.countOf("a", 1) > 0; }),
        act("disconnect", [this] { panel()->mMyDevice->mDisconnectRow->mOnClick(); }),
        waitFor("connect page", [this] { return panel()->mMyDevice == nullptr && connectPage().isVisibleInTree(); }),
        waitFor("disconnected toast", [this] { return mAsked.toasted("conn_disconnected"); }),
        shot("disconnected",
             [&](const cv::Mat& image) {
                 // These names cover just the command requests. The check on requests() below
                 // looks at all paths, so a file request sent after the close would show there.
                 const auto names = commandNames();
                 ASSERT_FALSE(names.empty());
                 EXPECT_EQ(names.back(), "camera.closeSession");
                 const auto all = mCamera->requests();
                 EXPECT_NE(all.back().body.find("camera.closeSession"), std::string::npos)
                     << "nothing reached the camera after the close request";
                 // Disconnecting has to empty the download queue, both the running entry and the
                 // waiting one, and not merely stop the transfer.
                 EXPECT_EQ(Editor::DownloadUtil::pendingCount(), 0u);
                 EXPECT_FALSE(downloads.finished("a")) << "the running download ends without its callback";
                 EXPECT_TRUE(downloads.eventsOf("b").empty()) << "the queued download never starts";
                 EXPECT_FALSE(connectPage().mLayout.errorLabel->isVisibleInTree());
                 const UIRect& button = connectPage().mLayout.connectButton->mRect;
                 EXPECT_GT(pixelsNear(image, button, 6, 95, 211, 20), area(button) / 2);
                 std::lock_guard<std::mutex> guard(mAsked.mutex);
                 // The album click some steps earlier asked for the gallery exactly once, with
                 // list 1; it is checked here together with the rest of the record.
                 EXPECT_EQ(mAsked.galleries, std::vector<int>{1});
             }),
    });

    // The credentials: in the store, never in the plain preferences or the log.
    std::ifstream file(gAppPreferences.path());
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string plain((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Looks for the names of the entries and not just their values, so an entry left behind with
    // an empty value would fail too.
    EXPECT_EQ(plain.find("camera_auth_code"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("last_connect_sessionid"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("PAIR-CODE-7731"), std::string::npos);
    EXPECT_EQ(orvex::test::credential(Editor::CameraCredentials::kAuthCode), "PAIR-CODE-7731");
    // The session just opened has replaced the old id that was moved over from the preferences.
    EXPECT_EQ(orvex::test::credential(Editor::CameraCredentials::kLastSessionId), "SID_1");
    const std::string text = log.text();
    EXPECT_EQ(text.find("PAIR-CODE-7731"), std::string::npos) << "the pairing code in the log";
    EXPECT_EQ(text.find("SID_OLD_42"), std::string::npos) << "the old session id in the log";
    EXPECT_EQ(text.find("\"SID_1\""), std::string::npos) << "the session id in the log";
    // Without this the three checks above would also pass if nothing about the session had been
    // logged at all.
    EXPECT_NE(text.find(kCredentialMask), std::string::npos) << "the mask in its place";
    // No Secret Service on this test's bus: the values live in the user's 0600 file, announced once.
    EXPECT_TRUE(Editor::CameraCredentials::usesFallbackFile());
    EXPECT_EQ(orvex::test::fileMode(Editor::CameraCredentials::fallbackPath()), 0600);
    size_t warnings = 0;
    // Each search starts one character after the last hit, so every occurrence is counted once and
    // the loop ends when nothing more is found.
    for (size_t at = text.find("no Secret Service"); at != std::string::npos; at = text.find("no Secret Service", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u);
}

// What the connect page says when the camera refuses the session or does not answer.
TEST_F(CameraPages, RefusalsAndTimeOut) {
    Editor::CameraCredentials::useStore(nullptr);
    // Stays alive until run() has returned, as the last steps connect to its address.
    orvex::test::BacklogListener silent;
    ASSERT_TRUE(silent.ok());
    const std::string silentAddress = silent.address();
    std::vector<std::pair<std::string, Step>> steps;
    // Cancelled while the camera has not answered yet: the connect page without a status line,
    // the host told to stop joining and the camera's hotspot off, and the late answer opens
    // nothing.
    steps.push_back(act("slow camera", [this] {
        orvex::test::Injection slow;
        slow.delayMs = 3000;
        mCamera->inject("/osc/commands/execute", slow);
        connectPage().mLayout.connectButton->mOnClick();
    }));
    steps.push_back(waitFor("session asked", [this] {
        // The connecting page does not exist on the first polls after the click, so the pointer is
        // tested before its title is read.
        return panel()->mConnectingCamera && panel()->mConnectingCamera->mTitle->mSourceText == "establishing_session";
    }));
    steps.push_back(act("cancel", [this] { panel()->mConnectingCamera->mCancelButton->mOnClick(); }));
    steps.push_back(waitFor("connect page", [this] {
        return !panel()->mConnectingCamera && connectPage().isVisibleInTree();
    }));
    // Longer than the 3000 ms delay of the reply. The request was sent before this wait began, so
    // the late answer is due within it and would have opened the device page by its end.
    steps.push_back(pause(3500));
    steps.push_back(act("nothing after the cancel", [this] {
        EXPECT_EQ(panel()->mMyDevice, nullptr) << "the cancelled connection opened the device page";
        EXPECT_FALSE(connectPage().mLayout.errorLabel->isVisibleInTree());
        // Asked before the guard below is taken, because toasted() locks the same mutex.
        EXPECT_FALSE(mAsked.toasted("conn_disconnected"));
        std::lock_guard<std::mutex> guard(mAsked.mutex);
        // The flags collect over the whole record, so the order of the two requests and others
        // between them do not matter.
        bool joinStopped = false, hotspotOff = false;
        for (const auto& [code, data] : mAsked.host) {
            joinStopped |= code == HOST_WIFI_JOIN;
            hotspotOff |= code == HOST_BLE_SEND_JSON && data == R"({"name":"stopSoftAp", "parameters" : {}})";
        }
        EXPECT_TRUE(joinStopped);
        EXPECT_TRUE(hotspotOff);
        // Removes the delay, so the refusals below are answered without it.
        mCamera->clearInjections();
    }));
    // A 200 reply can still be a refusal, told by its state and error code. Exclusive use has a
    // message of its own; another code is appended, as in "(busy)"; an error status with an empty
    // body shows the status itself, "(403)".
    const struct {
        const char* name;
        int status;
        const char* body;
        std::string shown;
    } refusals[] = {
        {"exclusive", 200, R"({"name":"camera.startSession","state":"error","error":{"code":"cameraInExclusiveUse"}})",
         getLocalizedText("conn_error_already_connected")},
        {"other_code", 200, R"({"name":"camera.startSession","state":"error","error":{"code":"busy"}})",
         std::string(getLocalizedText("session_setup_failed")) + "(busy)"},
        {"forbidden", 403, "", std::string(getLocalizedText("session_setup_failed")) + "(403)"},
    };
    for (const auto& r : refusals) {
        // The steps run long after this pass of the loop, so the text and the injection are
        // captured by value.
        const std::string shown = r.shown;
        orvex::test::Injection refusal;
        refusal.status = r.status;
        refusal.body = r.body;
        steps.push_back(act(std::string("refuse ") + r.name, [this, refusal] {
            mCamera->inject("/osc/commands/execute", refusal);
            connectPage().mLayout.connectButton->mOnClick();
        }));
        // The text of the previous refusal may still be on the page when this wait begins. The
        // three expected texts differ, so an old one cannot satisfy it; a new row in the table
        // needs a text of its own too.
        steps.push_back(waitFor(std::string("text ") + r.name, [this, shown] { return errorShows(shown); }));
        steps.push_back(shot(std::string("refused_") + r.name, [this](const cv::Mat& image) {
            EXPECT_EQ(panel()->mConnectingCamera, nullptr);
            EXPECT_EQ(panel()->mMyDevice, nullptr);
            // The yellow status line over the blue button.
            EXPECT_GT(pixelsNear(image, connectPage().mLayout.errorLabel->mRect, 255, 204, 0, 70), 10);
        }));
    }
    // Each retry replaced the refused connection without a word: no "Disconnected" in between.
    steps.push_back(act("no disconnection notice", [this] { EXPECT_FALSE(mAsked.toasted("conn_disconnected")); }));
    // A camera that never accepts the connection: the client's time-out, 14.
    const std::string timedOut = std::string(getLocalizedText("session_establishment_timeout")) + "(14)";
    steps.push_back(act("silent camera", [this, silentAddress] {
        // The last refusal would otherwise stay in force on the fake camera.
        mCamera->clearInjections();
        connectPage().mLayout.connectButton->mOnClick();
        // The connect event carries the page's own address; this one goes to the silent listener.
        SDL_FlushEvent(ON_CONNECT_CAMERA_WIFI);
        // The event holds a bare pointer to this text, and connecting goes on after the step has
        // returned, so the string must outlive the step. The assignment is separate because a
        // static is initialised just once.
        static std::string address;
        address = silentAddress;
        SDL_Event e{};
        e.type = ON_CONNECT_CAMERA_WIFI;
        e.user.data1 = const_cast<char*>(address.c_str());
        panel()->onSDLMessage(e);
    }));
    // The client's own time-out has to come before the script's 20 s limit for this step.
    steps.push_back(waitFor("time-out text", [this, timedOut] { return errorShows(timedOut); }));
    run(std::move(steps));
}

// A camera that never answers the preview with 200 gets exactly five requests; a preview address
// that would add options to the open request is refused and opens nothing.
TEST_F(CameraPages, PreviewFailuresAndHostileAddresses) {
    Editor::CameraCredentials::useStore(nullptr);
    // The session is opened normally first; the error is injected afterwards, so it meets the
    // preview requests and not the session request.
    std::vector<std::pair<std::string, Step>> steps = connectSteps();
    steps.push_back(act("preview against errors", [this] {
        orvex::test::Injection error;
        error.status = 500;
        mCamera->inject("/osc/commands/execute", error);
        panel()->mMyDevice->startPreview();
    }));
    steps.push_back(waitFor("attempts used", [this] {
        Editor::MyDevice& page = *panel()->mMyDevice;
        // All three conditions are needed: with no attempts left the last request may still be on
        // its way, and the layer must have been taken down again.
        return page.mPreviewAttempts == 0 && !page.mPreviewPending && !panel()->mMessageLayer->isVisibleInTree();
    }));
    // Gives a sixth request time to arrive before the count is checked.
    steps.push_back(pause(500));
    steps.push_back(act("five requests", [this] {
        EXPECT_EQ(countCommands("_camera.startLivePreview"), 5u);
        EXPECT_TRUE(mAsked.openRequests().empty());
    }));
    // Three ways in which text in an address could be read as a further option: a leading space, a
    // double quote that ends a quoted argument, and a line break.
    for (const char* hostile : {" -o /tmp/x", "127.0.0.1:1\" -o \"/tmp/x", "127.0.0.1:1\n-o /tmp/x"}) {
        // dump() escapes the quote and the line break, so the reply is valid JSON and the page
        // gets these characters back when it parses the address.
        const std::string body =
            nlohmann::json{{"name", "_camera.startLivePreview"}, {"state", "done"}, {"results", {{"previewUrl", hostile}}}}
                .dump();
        // Filled by one step and read by a later one. The two lambdas are separate objects, so
        // they share the number through a pointer.
        auto before = std::make_shared<size_t>(0);
        steps.push_back(act("hostile preview", [this, body, before] {
            {
                // A toast from the previous round would end the next wait at once. The inner block
                // releases the lock before startPreview(), since the toast callback takes the same
                // mutex.
                std::lock_guard<std::mutex> guard(mAsked.mutex);
                mAsked.toasts.clear();
            }
            *before = countCommands("_camera.startLivePreview");
            orvex::test::Injection reply;
            reply.status = 200;
            reply.body = body;
            mCamera->inject("/osc/commands/execute", reply);
            panel()->mMyDevice->startPreview();
        }));
        steps.push_back(waitFor("refused", [this] { return mAsked.toasted("OpenFileFailTip"); }));
        steps.push_back(act("nothing opened", [this, before] {
            EXPECT_TRUE(mAsked.openRequests().empty());
            // After the five failed requests the first round starts at 5 and expects 6, the next
            // expects 7 and the last 8: a refused address is not asked for again.
            EXPECT_EQ(countCommands("_camera.startLivePreview"), *before + 1) << "a done reply ends the requests";
        }));
    }
    run(std::move(steps));
}

// The scan list with rows from the app host, the help dialog and the pairing dialog.
TEST_F(CameraPages, ScanListHelpAndPairing) {
    // Set before run(), so the name is already remembered when the pages are built. It is stored
    // with "Zu-", while the camera later reports itself with "ZU-".
    gAppPreferences.setString("paired_device_name", "Zu-Orvex_300-30000009999");
    auto scan = [this](const std::string& name, const std::string& id) {
        // Static, because the event passes a bare pointer. Each call overwrites the text, so the
        // panel is called directly and handles one result before the next is made.
        static std::string text;
        text = nlohmann::json::array({name, id}).dump();
        SDL_Event e{};
        e.type = ON_SCAN_RESULT;
        e.user.data1 = const_cast<char*>(text.c_str());
        panel()->onSDLMessage(e);
    };
    run({
        act("direct mode off", [this] {
            // As after a pairing choice: the page leaves the direct mode.
            panel()->mDirectMode = false;
            connectPage().mLayout.moreCameraButton->mOnClick();
        }),
        shot("scan_empty",
             [this](const cv::Mat& image) {
                 // Fatal, because the picture is reached through this pointer on the next line.
                 ASSERT_NE(panel()->mScanCamera, nullptr);
                 Editor::ImageLabel& picture = *panel()->mScanCamera->mEmptyPicture;
                 EXPECT_TRUE(picture.isVisibleInTree());
                 // The picture's blue magnifier in the middle of the empty list.
                 int blue = 0;
                 for (int y = int(picture.mRect.y0); y < int(picture.mRect.y1); ++y) {
                     for (int x = int(picture.mRect.x0); x < int(picture.mRect.x1); ++x) {
                         const cv::Vec3b p = image.at<cv::Vec3b>(image.rows - 1 - y, x);
                         // Counts a range and not one colour: strong blue with little red, with
                         // the channels in the order blue, green, red. Unlike pixelsNear, these
                         // loops do not clamp, so the picture must lie wholly inside the shot.
                         blue += p[0] > 200 && p[2] < 130;
                     }
                 }
                 EXPECT_GT(blue, 200);
                 // The pair caption of a row is drawn in this blue, as the next shot checks, so
                 // the count must be exactly zero while the list is empty.
                 EXPECT_EQ(pixelsNear(image, panel()->mScanCamera->mList->mRect, 6, 95, 211, 30), 0) << "no rows";
             }),
        act("results",
            [&] {
                scan("Phone-123", "00:00:00:00:00:01");  // not a camera
                scan("Zu-Orvex_300-30000001111", "AA:00:00:00:00:01");
                scan("ZU-Orvex_300-30000001111", "AA:00:00:00:00:01");  // the same camera, now paired
                scan("Zu-Orvex_300-30000002222", "AA:00:00:00:00:02");
                scan("ZU-Orvex_300-30000009999", "AA:00:00:00:00:09");  // the remembered one, paired elsewhere
                scan("Zu-Orvex_300-30000003333", "AA:00:00:00:00:03");
                scan("Zu-Orvex_300-30000004444", "AA:00:00:00:00:04");
                scan("Zu-Orvex_300-30000005555", "AA:00:00:00:00:05");
            }),
        shot("scan",
             [this](const cv::Mat& image) {
                 Editor::ScanCamera& page = *panel()->mScanCamera;
                 // Eight results give six rows: the phone is left out and the second report of
                 // 1111 updates row 0 by its id. The rows are then 1111, 2222, 9999, 3333, 4444
                 // and 5555, which is why 9999 is row 2 further down.
                 ASSERT_EQ(page.mRows.size(), 6u);
                 EXPECT_FALSE(page.mEmptyPicture->isVisibleInTree());
                 EXPECT_EQ(page.mRows[0]->mName, "ZU-Orvex_300-30000001111") << "updated in place";
                 EXPECT_TRUE(page.mRows[0]->mPairedNote->mVisible);
                 EXPECT_FALSE(page.mRows[0]->mButton->mVisible);
                 EXPECT_EQ(page.mRows[1]->mButtonCaption->mSourceText, "conn_match");
                 // The shown name is made from the camera's long one and ends in its last four
                 // digits: "Zu-Orvex_300-30000002222" becomes "Orvex V3_2222".
                 EXPECT_EQ(page.mRows[1]->mNameCaption->mSourceText, "Orvex V3_2222");
                 for (size_t j = 1; j < page.mRows.size(); ++j) {
                     // y counts from the bottom, so an earlier row has the larger top edge and the
                     // difference is positive: one row height of 80 units, scaled.
                     const float step = page.mRows[j - 1]->mAbsoluteRect.y1 - page.mRows[j]->mAbsoluteRect.y1;
                     EXPECT_NEAR(step, 80 * UI_SCALE, 0.5f) << j;
                 }
                 const UIRect& free = page.mRows[1]->mButton->mRect;
                 EXPECT_GT(pixelsNear(image, free, 242, 242, 242, 3), area(free) / 3) << "the light pair button";
                 EXPECT_GT(pixelsNear(image, page.mRows[1]->mButtonCaption->mRect, 6, 95, 211, 70), 5);
                 EXPECT_GT(pixelsNear(image, page.mCancelButton->mRect, 242, 242, 242, 3),
                           area(page.mCancelButton->mRect) / 2);
             }),
        act("unpair look",
            [&] {
                // In direct mode the remembered camera is this program's: its row offers "unpair".
                panel()->mDirectMode = true;
                // Reporting the camera again makes the panel refresh the existing row with the new
                // mode; no seventh row is expected.
                scan("ZU-Orvex_300-30000009999", "AA:00:00:00:00:09");
                Editor::ScanCamera::ScanCameraItem& row = *panel()->mScanCamera->mRows[2];
                EXPECT_EQ(row.mButtonCaption->mSourceText, "unpair");
                EXPECT_TRUE(row.mButton->mVisible);
                // Empties the queue of this event type, so the one taken out below is sure to come
                // from this click.
                SDL_FlushEvent(ON_CLICK_PAIR_CAMERA_BUTTON);
                row.onClick();
                EXPECT_EQ(row.mButtonCaption->mSourceText, "canceling");
                SDL_Event e{};
                // Takes the event out of the queue within the same step, before the main loop can
                // handle it. The request is checked but no pairing change follows from it.
                ASSERT_EQ(SDL_PeepEvents(&e, 1, SDL_GETEVENT, ON_CLICK_PAIR_CAMERA_BUTTON, ON_CLICK_PAIR_CAMERA_BUTTON), 1);
                EXPECT_EQ(e.user.code, 1);
                EXPECT_EQ(std::string(static_cast<const char*>(e.user.data1)),
                          R"({"deviceName":"ZU-Orvex_300-30000009999","deviceId":"AA:00:00:00:00:09"})");
                // The row remembers that unpairing was asked: the first click sent code 1, and the
                // next one sends 0.
                row.onClick();
                ASSERT_EQ(SDL_PeepEvents(&e, 1, SDL_GETEVENT, ON_CLICK_PAIR_CAMERA_BUTTON, ON_CLICK_PAIR_CAMERA_BUTTON), 1);
                EXPECT_EQ(e.user.code, 0) << "a second click asks to pair";
            }),
        act("cancel", [this] { panel()->mScanCamera->mCancelButton->mOnClick(); }),
        waitFor("back on the connect page",
                [this] { return panel()->mScanCamera == nullptr && connectPage().isVisibleInTree(); }),
        act("help", [this] { connectPage().mLayout.helpButton->mOnClick(); }),
        shot("help",
             [this](const cv::Mat& image) {
                 CameraPanel::HelpDialog* help = panel()->mHelpDialog.get();
                 ASSERT_NE(help, nullptr);
                 EXPECT_TRUE(help->isVisibleInTree());
                 EXPECT_GT(pixelsNear(image, help->mRect, 246, 246, 246, 2), area(help->mRect) / 5) << "the grey page";
                 EXPECT_GT(pixelsNear(image, help->mRect, 255, 255, 255, 1), area(help->mRect) / 10) << "the cards";
                 // The back key closes the dialog and is reported as handled. Once hidden, the
                 // dialog leaves keys alone, which the last line checks with an ordinary key.
                 EXPECT_TRUE(help->onKeyDown(SDL_SCANCODE_AC_BACK));
                 EXPECT_FALSE(help->mVisible);
                 EXPECT_FALSE(help->onKeyDown(SDL_SCANCODE_A));
             }),
        act("pairing",
            [this] {
                // The id contains an escaped quote, so it is req"7 after parsing. The answer to
                // the host must escape it again, or the quote would end the JSON string early.
                static const std::string ask = R"({"name":"auth","state":"inProgress","id":"req\"7"})";
                SDL_Event e{};
                e.type = ON_RECEIVE_JSON_MESSAGE;
                e.user.data1 = const_cast<char*>(ask.c_str());
                panel()->onSDLMessage(e);
            }),
        shot("pairing",
             [this](const cv::Mat& image) {
                 CameraPanel::AuthDialog* dialog = panel()->mAuthDialog.get();
                 ASSERT_NE(dialog, nullptr);
                 const UIRect& sheet = dialog->mSheet->mRect;
                 EXPECT_GT(pixelsNear(image, sheet, 255, 255, 255, 2), area(sheet) / 2) << "the white sheet";
                 EXPECT_GT(pixelsNear(image, dialog->mCancelButton->mRect, 242, 242, 242, 3),
                           area(dialog->mCancelButton->mRect) / 2);
                 std::lock_guard<std::mutex> guard(mAsked.mutex);
                 // The request is searched for in the whole record, since other host requests may
                 // have come before or after it.
                 bool keepWaiting = false;
                 for (const auto& [code, data] : mAsked.host)
                     keepWaiting |= code == HOST_BLE_SEND_JSON && data == R"({"id":"req\"7"})";
                 EXPECT_TRUE(keepWaiting) << "the keep-waiting request with the id as a JSON string";
             }),
        act("paired",
            [this] {
                static const std::string done =
                    R"({"name":"auth","state":"done","results":{"authType":1,"authCode":"NEW\"CODE"}})";
                SDL_Event e{};
                e.type = ON_RECEIVE_JSON_MESSAGE;
                e.user.data1 = const_cast<char*>(done.c_str());
                panel()->onSDLMessage(e);
                // Checked straight after the call, with no wait: handling the message must remove
                // the dialog before it returns.
                EXPECT_EQ(panel()->mAuthDialog, nullptr);
                // The stored code is the parsed value, with a bare quote and no backslash.
                EXPECT_EQ(orvex::test::credential(Editor::CameraCredentials::kAuthCode), "NEW\"CODE");
                std::lock_guard<std::mutex> guard(mAsked.mutex);
                ASSERT_FALSE(mAsked.host.empty());
                // Storing the code is followed at once by the session request, the last one in the
                // record. The code is escaped again there, and the spacing is compared exactly.
                EXPECT_EQ(mAsked.host.back().second,
                          R"({"name":"startSession", "parameters" : {"authCode":"NEW\"CODE", "language" : "zh","minIntervalTime":10}})");
            }),
    });
    // The default comes back when the entry is missing, so this shows that the new code was not
    // written to the plain preferences.
    EXPECT_EQ(gAppPreferences.getString("camera_auth_code", "absent"), "absent");
    gAppPreferences.remove("paired_device_name");
}

}  // namespace
