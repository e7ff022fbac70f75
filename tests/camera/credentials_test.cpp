// The camera credentials with an injected store: values go to the store, never to
// preferences.txt; old plain values move into the store and leave the file; what the store
// refuses waits in the 0600 fallback file and moves into a willing store later; a store that
// hangs (a locked keyring) costs a caller at most the bound; no value is logged.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/PreferencesUtil.h"
#include "camera/CameraCredentials.h"
#include "camera/FileCredentialStore.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/camera/CredentialTestSupport.h"
#include "tests/camera/StdoutCapture.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using Editor::CameraCredentials;
using Editor::CredentialAccess;
using orvex::test::credential;
using orvex::test::fileMode;

// A store whose contents the test can see after handing it over, and that can be told to
// refuse writes or to hang until released, recording the thread that calls it.
class SharedStore : public CredentialStore {
public:
    struct Shared {
        std::mutex lock;
        std::condition_variable released;
        std::map<std::string, std::string> values;
        bool refuse = false;
        bool hang = false;
        std::chrono::milliseconds storeDelay{0};  // each write takes this long
        std::thread::id caller;
    };
    explicit SharedStore(std::shared_ptr<Shared> shared) : mShared(std::move(shared)) {}
    bool store(const std::string& key, const std::string& value) override {
        std::unique_lock<std::mutex> guard(enter());
        std::this_thread::sleep_for(mShared->storeDelay);
        if (mShared->refuse) return false;
        mShared->values[key] = value;
        return true;
    }
    CredentialLookup lookup(const std::string& key, std::string& value) override {
        std::unique_lock<std::mutex> guard(enter());
        const auto found = mShared->values.find(key);
        if (found == mShared->values.end()) return CredentialLookup::kMissing;
        value = found->second;
        return CredentialLookup::kFound;
    }
    bool erase(const std::string& key) override {
        std::unique_lock<std::mutex> guard(enter());
        mShared->values.erase(key);
        return true;
    }

private:
    std::unique_lock<std::mutex> enter() {
        std::unique_lock<std::mutex> guard(mShared->lock);
        mShared->caller = std::this_thread::get_id();
        mShared->released.wait(guard, [&] { return !mShared->hang; });
        return guard;
    }
    std::shared_ptr<Shared> mShared;
};

class Credentials : public ::testing::Test {
protected:
    void SetUp() override {
        preferences.init("");
        std::filesystem::remove(preferences.path());
        std::filesystem::remove(CameraCredentials::fallbackPath());
        preferences.setString("language", "de");
        restart();
    }
    void TearDown() override {
        release();
        CameraCredentials::useStore(nullptr);
    }
    // As a new run of the program would start, with the shared store as its Secret Service.
    void restart() { CameraCredentials::useStore(std::make_unique<SharedStore>(shared), &preferences); }
    void release() {
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            shared->hang = false;
        }
        shared->released.notify_all();
    }
    std::string file() const { return orvex::test::readFile(preferences.path()); }
    std::string value(const std::string& key) {
        std::lock_guard<std::mutex> guard(shared->lock);
        return shared->values.count(key) ? shared->values[key] : "<none>";
    }

    Editor::PreferencesUtil preferences;
    std::shared_ptr<SharedStore::Shared> shared = std::make_shared<SharedStore::Shared>();
};

TEST_F(Credentials, ValuesGoToTheStoreAndNeverToThePreferencesFile) {
    orvex::test::StdoutCapture log;
    EXPECT_EQ(CameraCredentials::set(CameraCredentials::kAuthCode, "PAIRING-7781"), CredentialAccess::kDone);
    EXPECT_EQ(CameraCredentials::set(CameraCredentials::kLastSessionId, "SID-5512"), CredentialAccess::kDone);
    EXPECT_EQ(credential(CameraCredentials::kAuthCode), "PAIRING-7781");
    EXPECT_EQ(credential(CameraCredentials::kLastSessionId), "SID-5512");
    EXPECT_EQ(value(CameraCredentials::kAuthCode), "PAIRING-7781");
    EXPECT_EQ(file(), "language|de\n");
    EXPECT_FALSE(CameraCredentials::usesFallbackFile());
    EXPECT_FALSE(std::filesystem::exists(CameraCredentials::fallbackPath()));
    CameraCredentials::set(CameraCredentials::kAuthCode, "");
    EXPECT_EQ(credential(CameraCredentials::kAuthCode), "");
    EXPECT_EQ(value(CameraCredentials::kAuthCode), "<none>");
    EXPECT_FALSE(log.contains("PAIRING-7781"));
    EXPECT_FALSE(log.contains("SID-5512"));
}

TEST_F(Credentials, OldPlainValuesMoveIntoTheStoreAndLeaveTheFile) {
    preferences.setString(CameraCredentials::kAuthCode, "OLD-CODE-1");
    preferences.setString(CameraCredentials::kLastSessionId, "OLD-SID-2");
    restart();
    orvex::test::StdoutCapture log;
    EXPECT_EQ(credential(CameraCredentials::kLastSessionId), "OLD-SID-2");
    EXPECT_EQ(file(), "language|de\n");
    EXPECT_EQ(value(CameraCredentials::kAuthCode), "OLD-CODE-1");
    EXPECT_EQ(value(CameraCredentials::kLastSessionId), "OLD-SID-2");
    EXPECT_EQ(credential(CameraCredentials::kAuthCode), "OLD-CODE-1");
    EXPECT_TRUE(log.contains("CameraCredentials moved camera_auth_code out of "));
    EXPECT_FALSE(log.contains("OLD-CODE-1"));
    EXPECT_FALSE(log.contains("OLD-SID-2"));
}

TEST_F(Credentials, TheFirstCallerWaitsForTheStartAsWellAsForItsAnswer) {
    // A slow first write (a keyring busy at login, a loaded machine) while the old value moves:
    // the connection that asks first still gets the pairing code.
    preferences.setString(CameraCredentials::kAuthCode, "OLD-CODE-4");
    shared->storeDelay = CameraCredentials::kStoreBound + 300ms;
    restart();
    EXPECT_EQ(credential(CameraCredentials::kAuthCode), "OLD-CODE-4");
    EXPECT_EQ(file(), "language|de\n");
}

TEST_F(Credentials, ManyThreadsAtOnceSeeWholeValues) {
    std::vector<std::thread> threads;
    std::atomic<int> torn{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &torn] {
            const std::string mine = "VALUE-" + std::to_string(t);
            for (int i = 0; i < 200; ++i) {
                CameraCredentials::set(CameraCredentials::kLastSessionId, mine);
                const std::string seen = credential(CameraCredentials::kLastSessionId);
                if (seen.rfind("VALUE-", 0) != 0 || seen.size() != mine.size()) ++torn;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(file(), "language|de\n");
}

TEST_F(Credentials, WhatTheStoreRefusesWaitsInTheUsersOwnFileAndMovesInLater) {
    shared->refuse = true;
    preferences.setString(CameraCredentials::kAuthCode, "OLD-CODE-3");
    restart();
    orvex::test::StdoutCapture log;
    EXPECT_EQ(credential(CameraCredentials::kAuthCode), "OLD-CODE-3");
    EXPECT_EQ(file(), "language|de\n");
    const std::string fallback = CameraCredentials::fallbackPath();
    EXPECT_EQ(fileMode(fallback), 0600);
    EXPECT_EQ(orvex::test::readFile(fallback).find("OLD-CODE-3"), std::string::npos) << "kept as hex";
    // A new value the store refuses is reported, not silently kept elsewhere.
    EXPECT_EQ(CameraCredentials::set(CameraCredentials::kLastSessionId, "SID-9"),
              CredentialAccess::kUnavailable);
    EXPECT_EQ(file(), "language|de\n");
    EXPECT_TRUE(log.contains("the Secret Service refused camera_auth_code"));

    // The next run finds the store willing: the waiting value moves in and the file goes.
    shared->refuse = false;
    restart();
    EXPECT_EQ(credential(CameraCredentials::kAuthCode), "OLD-CODE-3");
    EXPECT_EQ(value(CameraCredentials::kAuthCode), "OLD-CODE-3");
    EXPECT_FALSE(std::filesystem::exists(fallback));
    EXPECT_FALSE(log.contains("OLD-CODE-3"));
}

TEST_F(Credentials, AStoreThatHangsCostsACallerTheBoundAndNoMore) {
    CameraCredentials::set(CameraCredentials::kAuthCode, "BEFORE");
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->hang = true;  // as a locked keyring waiting for its unlock prompt
    }
    orvex::test::StdoutCapture log;
    const auto timed = [](const std::function<CredentialAccess()>& call, std::chrono::nanoseconds& took) {
        const auto start = std::chrono::steady_clock::now();
        const CredentialAccess access = call();
        took = std::chrono::steady_clock::now() - start;
        return access;
    };
    std::chrono::nanoseconds took{};
    std::string seen = "untouched";
    EXPECT_EQ(timed([&] { return CameraCredentials::get(CameraCredentials::kAuthCode, seen); }, took),
              CredentialAccess::kUnavailable);
    EXPECT_EQ(seen, "untouched");
    EXPECT_GE(took, CameraCredentials::kStoreBound - 50ms);
    EXPECT_LT(took, CameraCredentials::kStoreBound + 500ms);
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        EXPECT_NE(shared->caller, std::this_thread::get_id()) << "the caller itself is never the one waiting";
    }
    // While that call is out, later ones are told at once instead of queueing behind it.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(timed([] { return CameraCredentials::set(CameraCredentials::kAuthCode, "DURING"); }, took),
                  CredentialAccess::kUnavailable);
        EXPECT_LT(took, 100ms);
    }
    EXPECT_TRUE(log.contains("the camera credentials are unavailable"));

    // Answered at last: the store serves again, and the writes that were refused stay undone.
    release();
    ASSERT_TRUE(
        orvex::test::waitFor([] { return credential(CameraCredentials::kAuthCode) != "<unavailable>"; }, 3s));
    EXPECT_EQ(credential(CameraCredentials::kAuthCode), "BEFORE");
}

TEST(TestIsolation, ATestRunOutsideItsTemporaryFoldersRefusesToStart) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const struct {
        std::string environment;
        bool runs;
    } cases[] = {
        {"env -u ORVEX_TEST_TMP", false},
        {"env HOME=/root", false},
        {"env XDG_DATA_HOME=/root/.local/share", false},
        {"env XDG_CONFIG_HOME=" + orvex::test::tempDir().string() + "/../../../etc", false},
        {"env", true},
    };
    for (const auto& c : cases) {
        const auto result =
            orvex::test::run(c.environment + " '" + self + "' --gtest_filter=TestIsolation.Nothing");
        EXPECT_EQ(result.exitCode, c.runs ? 0 : 2) << c.environment << "\n" << result.output;
        EXPECT_EQ(result.output.find("refusing to run") != std::string::npos, !c.runs) << c.environment;
    }
}

TEST(TestIsolation, Nothing) {}

}  // namespace
