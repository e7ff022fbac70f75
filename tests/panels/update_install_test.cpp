// The about page's update button against a local update service: an https server on 127.0.0.1
// with a test CA plays the maker's service (the update reply and the installer), the main window
// runs its real loop (SDL's offscreen driver) with its real update check and download worker,
// and each frame the scenario reads the button. Opening the installer is intercepted, so nothing
// is ever started: the test sees which file would have been handed to the desktop's handler.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "base/FrameRequest.h"
#include "base/LocalizationTable.h"
#include "base/PreferencesUtil.h"
#include "base/UpdateFileDir.h"
#include "camera/DownloadUtil.h"
#include "camera/HttpSupport.h"
#include "panels/AboutPanel.h"
#include "panels/PanelHost.h"
#include "shell/MainWindow.h"
#include "shell/UpdateCheck.h"
#include "tests/shell/PanelHarness.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TlsTestServer.h"
#include "ui/Button.h"
#include "ui/TextLabel.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Editor::AboutPanel;
using Editor::MainWindow;
using orvex::test::tempDir;
using orvex::test::TlsTestServer;

namespace {

// The update service: the reply to the update question and the installer at "/installer.exe",
// both held back at a gate until the scenario opens it (each gate waits at most 20 s).
class UpdateService {
public:
    struct Gate {
        bool open = false;
        bool reached = false;
    };

    std::string reply;
    std::string installer;
    Gate replyGate;
    Gate quarterGate;  // after the first quarter of the installer
    int installerRequests = 0;

    void openGate(Gate& gate) {
        std::lock_guard<std::mutex> guard(mLock);
        gate.open = true;
        mChanged.notify_all();
    }
    bool reached(Gate& gate) {
        std::lock_guard<std::mutex> guard(mLock);
        return gate.reached;
    }
    int requests() {
        std::lock_guard<std::mutex> guard(mLock);
        return installerRequests;
    }

    TlsTestServer::Handler handler() {
        return [this](const httplib::Request& request, httplib::Response& response) {
            if (request.path.rfind("/api/", 0) == 0) {
                pass(replyGate);
                response.set_content(reply, "application/json");
                return;
            }
            if (request.path != "/installer.exe") {
                response.status = 404;
                return;
            }
            {
                std::lock_guard<std::mutex> guard(mLock);
                ++installerRequests;
            }
            response.set_content_provider(installer.size(), "application/octet-stream",
                                          [this](size_t offset, size_t, httplib::DataSink& sink) {
                                              const size_t quarter = installer.size() / 4;
                                              if (offset == 0) return sink.write(installer.data(), quarter);
                                              pass(quarterGate);
                                              return sink.write(installer.data() + offset,
                                                                installer.size() - offset);
                                          });
        };
    }

private:
    void pass(Gate& gate) {
        std::unique_lock<std::mutex> guard(mLock);
        gate.reached = true;
        mChanged.wait_for(guard, 20s, [&] { return gate.open; });
    }
    std::mutex mLock;
    std::condition_variable mChanged;
};

// Runs the stages in turn, one check per frame: a stage returns true when it is done. The loop
// ends after the last stage, or with a failure when the time runs out.
class Scenario : public Editor::UIBase {
public:
    using Stage = std::function<bool()>;
    Scenario(MainWindow* window, std::vector<Stage> stages) : UIBase(window), mStages(std::move(stages)) {
        mDeadline = std::chrono::steady_clock::now() + 60s;
    }
    void drawSelf(Editor::UIPrograme&) override {
        if (mEnded) return;
        // The stages poll other threads' progress: keep the loop drawing while they run.
        Editor::requestRedrawIn(5);
        if (std::chrono::steady_clock::now() > mDeadline) {
            ADD_FAILURE() << "the scenario timed out in stage " << mNext
                          << (mDescribe ? ": " + mDescribe() : "");
            end();
            return;
        }
        // The about page draws after this widget: its texts are those of the previous frame.
        if (mNext < mStages.size() && mStages[mNext]()) ++mNext;
        if (mNext == mStages.size()) end();
    }
    size_t mNext = 0;
    std::function<std::string()> mDescribe;  // what a time-out reports

private:
    void end() {
        mEnded = true;
        pushUserEvent(SDL_QUIT, 0, nullptr);
    }
    std::vector<Stage> mStages;
    std::chrono::steady_clock::time_point mDeadline;
    bool mEnded = false;
};

std::string md5Of(const std::string& bytes) {
    const fs::path file = tempDir() / "md5-probe";
    std::ofstream(file, std::ios::binary) << bytes;
    return Editor::fileMd5(file);
}

class UpdateInstall : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sMade = orvex::test::makeTestCertificates(tempDir() / "pki"); }
    void SetUp() override {
        ASSERT_TRUE(sMade);
        setHttpsCaBundle((tempDir() / "pki" / "ca.pem").string());
        gAppPreferences.init("");
        setLanguage("en");
        std::error_code error;
        fs::remove_all(getUpdateFileDir(), error);
        mService.installer = std::string(4000, '\0');
        for (size_t i = 0; i < mService.installer.size(); ++i) mService.installer[i] = char(i * 7 + 3);
        Editor::gUpdateDownloadPercent = -1;
        waitForIdleDownloads();
    }
    void TearDown() override {
        waitForIdleDownloads();
        gAppPreferences.remove(kUpdateServicePreference);
        setHttpsCaBundle(kDefaultCaBundle);
        Editor::gUpdateDownloadPercent = -1;
    }

    // The update reply offering build 1881 "V1.9.0" at the installer address with the digest.
    void offer(const std::string& address, const std::string& digest) {
        nlohmann::json data = {{"update", true},     {"build_number", "1881"}, {"version", "V1.9.0"},
                               {"desc", "Fixes"},    {"file_size", "4000"},    {"file_md5", digest},
                               {"file_url", address}};
        mService.reply = nlohmann::json{{"data", data}}.dump();
    }
    std::string installerAddress(bool https = true) const {
        return std::string(https ? "https" : "http") + "://127.0.0.1:" + std::to_string(mServer->port()) +
               "/installer.exe";
    }
    void startServer() {
        mServer = std::make_unique<TlsTestServer>(tempDir() / "pki" / "good.pem",
                                                  tempDir() / "pki" / "good.key", mService.handler());
        ASSERT_TRUE(mServer->ok());
    }
    // No download of an earlier case may still run into the shared folder.
    static void waitForIdleDownloads() {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (Editor::DownloadUtil::isBusy() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(5ms);
        EXPECT_FALSE(Editor::DownloadUtil::isBusy());
    }

    // Runs the main window with an about page and the stages; the panel host's dialog, opener
    // and quit are the test's.
    void run(const std::function<std::vector<Scenario::Stage>()>& makeStages) {
        orvex::test::Harness harness;
        MainWindow window(harness.services());
        Editor::PanelHost host = Editor::panelHost();
        host.showMessageDialog = [this](const char*, const char* text, std::function<void(bool)> result,
                                        const char*, const char*) {
            mDialogs.push_back(text);
            mDialogResult = std::move(result);
        };
        host.openFile = [this](const std::string& path) {
            mOpened.push_back(path);
            mOpenedDigest = Editor::fileMd5(path);
            return true;
        };
        host.quit = [this] { ++mQuits; };
        Editor::setPanelHost(host);
        mWindow = &window;
        Scenario scenario(&window, makeStages());
        scenario.mDescribe = [this] {
            if (!mAbout) return std::string("no about page");
            return "the button reads \"" + buttonText() + "\"" + (buttonEnabled() ? "" : " (disabled)") +
                   ", download at " + std::to_string(Editor::gUpdateDownloadPercent.load()) + " %";
        };
        mScenario = &scenario;
        std::vector<std::string> args = {"Orvex"};
        std::vector<char*> argv = {args[0].data(), nullptr};
        EXPECT_EQ(window.run(1, argv.data()), MainWindow::RUN_OK);
        mAbout.reset();
        mWindow = nullptr;
        mScenario = nullptr;
    }

    // Stages shared by the scenarios.
    // Makes the about page and starts the check against the test service (the check at the
    // run's start found no service), so a held reply is held for a few frames only: the update
    // client gives up on a reply after five seconds.
    Scenario::Stage makeAbout() {
        return [this] {
            mAbout = std::make_unique<AboutPanel>(mWindow);
            EXPECT_TRUE(gAppPreferences.setString(kUpdateServicePreference,
                                                  "https://127.0.0.1:" + std::to_string(mServer->port())));
            mWindow->startCheckUpdate();
            return true;
        };
    }
    Scenario::Stage buttonReads(const std::string& text, bool enabled) {
        return [this, text, enabled] { return buttonText() == text && buttonEnabled() == enabled; };
    }
    Scenario::Stage click() {
        return [this] {
            mAbout->mLayout.checkUpdateButton->onClick(1);
            return true;
        };
    }
    std::string buttonText() {
        Editor::TextLabel* label = mAbout->mLayout.checkUpdateButton->findChildTextLabel();
        return label ? Editor::TextLabel::displayText(label->mSourceText) : std::string();
    }
    bool buttonEnabled() { return !mAbout->mLayout.checkUpdateButton->isDisabledInTree(); }
    fs::path installer(bool downloading) {
        return Editor::installerPath(getUpdateFileDir(), 1881, downloading);
    }

    static bool sMade;
    UpdateService mService;
    std::unique_ptr<TlsTestServer> mServer;
    MainWindow* mWindow = nullptr;
    Scenario* mScenario = nullptr;
    std::unique_ptr<AboutPanel> mAbout;
    std::vector<std::string> mDialogs;
    std::function<void(bool)> mDialogResult;
    std::vector<std::string> mOpened;
    std::string mOpenedDigest;
    int mQuits = 0;
};
bool UpdateInstall::sMade = false;

// Checking, the offer, the download with its quarter, the digest and the rename, the install
// question, the second digest check and the hand-over of the verified file, then the end.
TEST_F(UpdateInstall, TheButtonDrivesTheWholeUpdate) {
    startServer();
    offer(installerAddress(), md5Of(mService.installer));
    std::vector<std::string> seen;
    run([&] {
        return std::vector<Scenario::Stage>{
            makeAbout(),
            buttonReads("Checking for Updates...", false),
            [&] {
                EXPECT_TRUE(mService.reached(mService.replyGate));
                mService.openGate(mService.replyGate);
                return true;
            },
            buttonReads("Download V1.9.0", true),
            [&] {
                mAbout->mLayout.checkUpdateButton->onClick(1);
                EXPECT_EQ(Editor::gUpdateDownloadPercent.load(), 0.0f) << "queued at once";
                return true;
            },
            [&] {
                seen.push_back(buttonText());
                EXPECT_FALSE(buttonEnabled());
                return buttonText() == "25.0%";
            },
            [&] {
                EXPECT_TRUE(mService.reached(mService.quarterGate));
                // The download worker holds the partial body under a name of its own until it
                // is complete: neither installer name stands yet.
                EXPECT_FALSE(fs::exists(installer(true)));
                EXPECT_FALSE(fs::exists(installer(false)));
                mService.openGate(mService.quarterGate);
                return true;
            },
            buttonReads("Install V1.9.0", true),
            [&] {
                EXPECT_TRUE(fs::is_regular_file(installer(false)));
                EXPECT_FALSE(fs::exists(installer(true)));
                mAbout->mLayout.checkUpdateButton->onClick(1);
                EXPECT_EQ(mDialogs, std::vector<std::string>{"UpdateTip"});
                EXPECT_TRUE(mOpened.empty()) << "nothing opens before the user confirms";
                if (mDialogResult) mDialogResult(true);
                return true;
            },
        };
    });
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.front() == "0.0%" || seen.front() == "25.0%") << seen.front();
    EXPECT_EQ(mOpened, std::vector<std::string>{installer(false).string()});
    EXPECT_EQ(mOpenedDigest, md5Of(mService.installer));
    EXPECT_EQ(mQuits, 1);
    EXPECT_EQ(mService.requests(), 1);
}

// An installer whose bytes are not the ones the digest names: deleted after the download, never
// offered for install, and the button offers the download again.
TEST_F(UpdateInstall, ATamperedDownloadIsDeletedAndNeverOpened) {
    startServer();
    offer(installerAddress(), md5Of("the installer the service meant"));
    mService.openGate(mService.replyGate);
    mService.openGate(mService.quarterGate);
    run([&] {
        return std::vector<Scenario::Stage>{
            makeAbout(),
            buttonReads("Download V1.9.0", true),
            click(),
            [&] { return mService.requests() == 1 && Editor::gUpdateDownloadPercent.load() == -1.0f; },
            buttonReads("Download V1.9.0", true),
        };
    });
    EXPECT_FALSE(fs::exists(installer(true)));
    EXPECT_FALSE(fs::exists(installer(false)));
    EXPECT_TRUE(mDialogs.empty());
    EXPECT_TRUE(mOpened.empty());
    EXPECT_EQ(mQuits, 0);
}

// An installer changed on disk after its download: the check at install time deletes it and
// starts nothing; the button offers the download again.
TEST_F(UpdateInstall, AnInstallerChangedOnDiskIsDeletedAtInstall) {
    startServer();
    offer(installerAddress(), md5Of(mService.installer));
    mService.openGate(mService.replyGate);
    std::ofstream(installer(false), std::ios::binary) << mService.installer << "appended";
    run([&] {
        return std::vector<Scenario::Stage>{
            makeAbout(),
            buttonReads("Install V1.9.0", true),
            [&] {
                mAbout->mLayout.checkUpdateButton->onClick(1);
                EXPECT_EQ(mDialogs, std::vector<std::string>{"UpdateTip"});
                if (mDialogResult) mDialogResult(true);
                return true;
            },
            buttonReads("Download V1.9.0", true),
        };
    });
    EXPECT_FALSE(fs::exists(installer(false)));
    EXPECT_TRUE(mOpened.empty());
    EXPECT_EQ(mQuits, 0);
    EXPECT_EQ(mService.requests(), 0);
}

// An installer address that is not https: refused with a message, nothing is fetched.
TEST_F(UpdateInstall, AnHttpInstallerAddressIsRefused) {
    startServer();
    offer(installerAddress(false), md5Of(mService.installer));
    mService.openGate(mService.replyGate);
    run([&] {
        return std::vector<Scenario::Stage>{
            makeAbout(),
            buttonReads("Download V1.9.0", true),
            click(),
            [&] {
                EXPECT_EQ(mDialogs, std::vector<std::string>{"UpdateAddressRefusedTip"});
                EXPECT_EQ(Editor::gUpdateDownloadPercent.load(), -1.0f);
                return true;
            },
            buttonReads("Download V1.9.0", true),
        };
    });
    EXPECT_EQ(mService.requests(), 0);
    EXPECT_FALSE(fs::exists(installer(true)));
    EXPECT_TRUE(mOpened.empty());
}

}  // namespace
