// Without a Secret Service the credentials live in memory, chosen within the store's bound: a
// session bus that does not exist, and one that takes the connection but never answers.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>

#include "base/PreferencesUtil.h"
#include "camera/CameraCredentials.h"
#include "tests/camera/StdoutCapture.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using Editor::CameraCredentials;

class NoSecretService : public ::testing::Test {
protected:
    void SetUp() override {
        preferences.init("");
        std::filesystem::remove(preferences.path());
        CameraCredentials::useStore(nullptr, &preferences);
    }
    void TearDown() override { CameraCredentials::useStore(nullptr); }

    // Chooses a store afresh and checks the memory fallback; how long the choice took.
    std::chrono::steady_clock::duration chooseAndUse() {
        orvex::test::StdoutCapture log;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(CameraCredentials::inMemory());
        const auto took = std::chrono::steady_clock::now() - start;
        CameraCredentials::set(CameraCredentials::kAuthCode, "MEM-CODE");
        EXPECT_EQ(CameraCredentials::get(CameraCredentials::kAuthCode), "MEM-CODE");
        EXPECT_EQ(orvex::test::readFile(preferences.path()), "");
        const std::string text = log.text();
        const std::string warning = "kept in memory for this run";
        const size_t first = text.find(warning);
        EXPECT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.find(warning, first + 1), std::string::npos) << text;
        EXPECT_EQ(text.find("MEM-CODE"), std::string::npos);
        return took;
    }

    Editor::PreferencesUtil preferences;
};

TEST_F(NoSecretService, AMissingBusFallsBackToMemoryAtOnce) {
    const std::string address = "unix:path=" + (orvex::test::tempDir() / "no-bus").string();
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    EXPECT_LT(chooseAndUse(), 1s);
}

TEST_F(NoSecretService, ABusThatNeverAnswersIsGivenUpAfterTheBound) {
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
    EXPECT_GE(took, CameraCredentials::kStoreBound - 100ms);
    EXPECT_LT(took, CameraCredentials::kStoreBound + 1s);
    close(listener);
}

}  // namespace
