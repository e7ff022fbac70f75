// Without a Secret Service the credentials live in a file only this user may read, chosen within
// the bound: a session bus that does not exist, and one that takes the connection but never
// answers. The value survives a restart of the program; preferences.txt never holds it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>

#include "base/PreferencesUtil.h"
#include "camera/CameraCredentials.h"
#include "tests/camera/CredentialTestSupport.h"
#include "tests/camera/StdoutCapture.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using Editor::CameraCredentials;
using Editor::CredentialAccess;
using orvex::test::credential;

void useMissingBus() {
    const std::string address = "unix:path=" + (orvex::test::tempDir() / "no-bus").string();
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

class NoSecretService : public ::testing::Test {
protected:
    void SetUp() override {
        preferences.init("");
        std::filesystem::remove(preferences.path());
        std::filesystem::remove(CameraCredentials::fallbackPath());
        CameraCredentials::useStore(nullptr, &preferences);
    }
    void TearDown() override { CameraCredentials::useStore(nullptr); }

    // Chooses a store afresh and checks the file fallback; how long the choice took.
    std::chrono::steady_clock::duration chooseAndUse() {
        orvex::test::StdoutCapture log;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(CameraCredentials::usesFallbackFile());
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(CameraCredentials::set(CameraCredentials::kAuthCode, "FILE-CODE"), CredentialAccess::kDone);
        EXPECT_EQ(credential(CameraCredentials::kAuthCode), "FILE-CODE");
        EXPECT_EQ(orvex::test::fileMode(CameraCredentials::fallbackPath()), 0600);
        EXPECT_EQ(orvex::test::readFile(preferences.path()), "");
        const std::string text = log.text();
        const std::string warning = "the camera credentials are kept in " + CameraCredentials::fallbackPath();
        const size_t first = text.find(warning);
        EXPECT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.find(warning, first + 1), std::string::npos) << "one warning only\n" << text;
        EXPECT_EQ(text.find("FILE-CODE"), std::string::npos);
        return took;
    }

    Editor::PreferencesUtil preferences;
};

TEST_F(NoSecretService, AMissingBusFallsBackToTheFileAtOnce) {
    useMissingBus();
    EXPECT_LT(chooseAndUse(), 1s);
}

TEST_F(NoSecretService, ABusThatNeverAnswersIsGivenUpWithinTheBound) {
    const std::string path = (orvex::test::tempDir() / "silent-bus").string();
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 8), 0);  // connections queue up; nobody accepts or answers
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
    const auto took = chooseAndUse();
    EXPECT_GE(took, CameraCredentials::kServiceBound - 100ms);
    EXPECT_LT(took, CameraCredentials::kStoreBound);
    close(listener);
}

TEST_F(NoSecretService, AValueAndAnOldPlainOneSurviveARestart) {
    useMissingBus();
    preferences.setString(CameraCredentials::kLastSessionId, "OLD-SID-7");
    // Each run is a process of its own, started from the same per-user folder.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto runPhase = [&](const char* phase) {
        return orvex::test::run("'" + self +
                                "' --gtest_also_run_disabled_tests --gtest_filter=CredentialRun." + phase);
    };
    const auto first = runPhase("DISABLED_StoresAValue");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(orvex::test::readFile(preferences.path()), "");
    const auto second = runPhase("DISABLED_ReadsBothBack");
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(second.output.find("FILE-CODE-8"), std::string::npos);
    EXPECT_EQ(second.output.find("OLD-SID-7"), std::string::npos);
}

// The two runs of the restart case; they run only when it starts them.
TEST(CredentialRun, DISABLED_StoresAValue) {
    gAppPreferences.init("");
    ASSERT_EQ(CameraCredentials::set(CameraCredentials::kAuthCode, "FILE-CODE-8"), CredentialAccess::kDone);
    EXPECT_TRUE(CameraCredentials::usesFallbackFile());
}

TEST(CredentialRun, DISABLED_ReadsBothBack) {
    gAppPreferences.init("");
    EXPECT_TRUE(CameraCredentials::usesFallbackFile());
    EXPECT_EQ(credential(CameraCredentials::kAuthCode), "FILE-CODE-8");
    EXPECT_EQ(credential(CameraCredentials::kLastSessionId), "OLD-SID-7");
}

}  // namespace
