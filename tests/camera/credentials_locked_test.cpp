// The camera credentials against a locked login keyring, in a real gnome-keyring on a private
// session bus, with a virtual display for its unlock prompt. Nobody answers the prompt: the
// caller gets "unavailable" once the bound has passed, the prompt stays up for the user, later
// calls are answered at once, and a program that ends meanwhile exits without waiting for it.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>
#include <cstring>

#include "base/PreferencesUtil.h"
#include "camera/CameraCredentials.h"
#include "tests/camera/CredentialTestSupport.h"
#include "tests/camera/KeyringSession.h"
#include "tests/camera/StdoutCapture.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using Editor::CameraCredentials;
using Editor::CredentialAccess;

const char* const kChildFlag = "--locked-child";

bool lockLoginKeyring() {
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    if (!service) return false;
    SecretCollection* login = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                               SECRET_COLLECTION_NONE, nullptr, nullptr);
    bool locked = false;
    if (login) {
        GList* objects = g_list_append(nullptr, login);
        locked = secret_service_lock_sync(service, objects, nullptr, nullptr, nullptr) == 1;
        g_list_free(objects);
        g_object_unref(login);
    }
    g_object_unref(service);
    return locked;
}

template <typename Call>
std::chrono::steady_clock::duration timed(Call call, CredentialAccess& access) {
    const auto start = std::chrono::steady_clock::now();
    access = call();
    return std::chrono::steady_clock::now() - start;
}

TEST(LockedKeyring, CallersGetUnavailableWithinTheBoundAndThePromptStaysUp) {
    Editor::PreferencesUtil preferences;
    preferences.init("");
    CameraCredentials::useStore(nullptr, &preferences);
    ASSERT_EQ(CameraCredentials::set(CameraCredentials::kAuthCode, "LOCKED-CODE-51"),
              CredentialAccess::kDone);
    ASSERT_TRUE(lockLoginKeyring());
    CameraCredentials::useStore(nullptr, &preferences);  // a new run meets the locked keyring
    orvex::test::StdoutCapture log;

    std::string value = "untouched";
    CredentialAccess access{};
    auto took = timed([&] { return CameraCredentials::get(CameraCredentials::kAuthCode, value); }, access);
    EXPECT_EQ(access, CredentialAccess::kUnavailable);
    EXPECT_EQ(value, "untouched");
    EXPECT_GE(took, CameraCredentials::kStoreBound - 50ms);
    // The run's first call: the search for the keyring comes on top of the call's own bound.
    EXPECT_LT(took, CameraCredentials::kServiceBound + CameraCredentials::kStoreBound + 500ms);
    // The unlock prompt is still there for the user to answer: nothing cancelled it.
    EXPECT_TRUE(orvex::test::busNameOwned("org.gnome.keyring.SystemPrompter"));

    took = timed([&] { return CameraCredentials::get(CameraCredentials::kAuthCode, value); }, access);
    EXPECT_EQ(access, CredentialAccess::kUnavailable);
    EXPECT_LT(took, 100ms);
    took = timed([] { return CameraCredentials::set(CameraCredentials::kLastSessionId, "SID-52"); }, access);
    EXPECT_EQ(access, CredentialAccess::kUnavailable);
    EXPECT_LT(took, 100ms);
    EXPECT_EQ(orvex::test::readFile(preferences.path()).find("SID-52"), std::string::npos);
    EXPECT_FALSE(log.contains("LOCKED-CODE-51"));
    EXPECT_FALSE(std::filesystem::exists(CameraCredentials::fallbackPath()));
}

TEST(LockedKeyring, AProgramEndingWhileThePromptIsUpExitsAtOnce) {
    ASSERT_TRUE(lockLoginKeyring());
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto start = std::chrono::steady_clock::now();
    const auto child = orvex::test::run("'" + self + "' " + kChildFlag);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("child: unavailable"), std::string::npos) << child.output;
    // The start of a run (the search for the keyring) comes on top of the call's own bound.
    EXPECT_LT(took, CameraCredentials::kServiceBound + CameraCredentials::kStoreBound + 3s);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], kChildFlag) == 0) {
        // The child of the exit case: one read that meets the prompt, then main returns while
        // the worker still waits in the keyring.
        gAppPreferences.init("");
        std::string value;
        const bool unavailable =
            CameraCredentials::get(CameraCredentials::kAuthCode, value) == CredentialAccess::kUnavailable;
        std::printf("child: %s\n", unavailable ? "unavailable" : "answered");
        return 0;
    }
    return orvex::test::runTestsWithKeyring(argc, argv);
}
