// The camera credentials with an injected store: values go to the store, never to
// preferences.txt; old plain values move into the store and leave the file; no value is logged.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "base/PreferencesUtil.h"
#include "camera/CameraCredentials.h"
#include "tests/camera/StdoutCapture.h"
#include "tests/support/TestSupport.h"

namespace {

using Editor::CameraCredentials;

// A store whose contents the test can see after handing it over.
class SharedStore : public CredentialStore {
public:
    explicit SharedStore(std::shared_ptr<std::map<std::string, std::string>> values)
        : mValues(std::move(values)) {}
    bool store(const std::string& key, const std::string& value) override {
        (*mValues)[key] = value;
        return true;
    }
    bool lookup(const std::string& key, std::string& value) override {
        const auto found = mValues->find(key);
        if (found == mValues->end()) return false;
        value = found->second;
        return true;
    }
    bool erase(const std::string& key) override {
        mValues->erase(key);
        return true;
    }

private:
    std::shared_ptr<std::map<std::string, std::string>> mValues;
};

class Credentials : public ::testing::Test {
protected:
    void SetUp() override {
        preferences.init("");
        std::filesystem::remove(preferences.path());
        preferences.setString("language", "de");
        CameraCredentials::useStore(std::make_unique<SharedStore>(values), &preferences);
    }
    void TearDown() override { CameraCredentials::useStore(nullptr); }
    std::string file() const { return orvex::test::readFile(preferences.path()); }

    Editor::PreferencesUtil preferences;
    std::shared_ptr<std::map<std::string, std::string>> values =
        std::make_shared<std::map<std::string, std::string>>();
};

TEST_F(Credentials, ValuesGoToTheStoreAndNeverToThePreferencesFile) {
    orvex::test::StdoutCapture log;
    CameraCredentials::set(CameraCredentials::kAuthCode, "PAIRING-7781");
    CameraCredentials::set(CameraCredentials::kLastSessionId, "SID-5512");
    EXPECT_EQ(CameraCredentials::get(CameraCredentials::kAuthCode), "PAIRING-7781");
    EXPECT_EQ(CameraCredentials::get(CameraCredentials::kLastSessionId), "SID-5512");
    EXPECT_EQ((*values)[CameraCredentials::kAuthCode], "PAIRING-7781");
    EXPECT_EQ(file(), "language|de\n");
    CameraCredentials::set(CameraCredentials::kAuthCode, "");
    EXPECT_EQ(CameraCredentials::get(CameraCredentials::kAuthCode), "");
    EXPECT_EQ(values->count(CameraCredentials::kAuthCode), 0u);
    EXPECT_FALSE(log.contains("PAIRING-7781"));
    EXPECT_FALSE(log.contains("SID-5512"));
}

TEST_F(Credentials, OldPlainValuesMoveIntoTheStoreAndLeaveTheFile) {
    preferences.setString(CameraCredentials::kAuthCode, "OLD-CODE-1");
    preferences.setString(CameraCredentials::kLastSessionId, "OLD-SID-2");
    CameraCredentials::useStore(std::make_unique<SharedStore>(values), &preferences);
    orvex::test::StdoutCapture log;
    EXPECT_EQ(CameraCredentials::get(CameraCredentials::kLastSessionId), "OLD-SID-2");
    EXPECT_EQ(file(), "language|de\n");
    EXPECT_EQ((*values)[CameraCredentials::kAuthCode], "OLD-CODE-1");
    EXPECT_EQ((*values)[CameraCredentials::kLastSessionId], "OLD-SID-2");
    EXPECT_EQ(CameraCredentials::get(CameraCredentials::kAuthCode), "OLD-CODE-1");
    EXPECT_TRUE(log.contains("CameraCredentials moved camera_auth_code out of "));
    EXPECT_FALSE(log.contains("OLD-CODE-1"));
    EXPECT_FALSE(log.contains("OLD-SID-2"));
}

TEST_F(Credentials, ManyThreadsAtOnceSeeWholeValues) {
    std::vector<std::thread> threads;
    std::atomic<int> torn{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &torn] {
            const std::string mine = "VALUE-" + std::to_string(t);
            for (int i = 0; i < 200; ++i) {
                CameraCredentials::set(CameraCredentials::kLastSessionId, mine);
                const std::string seen = CameraCredentials::get(CameraCredentials::kLastSessionId);
                if (seen.rfind("VALUE-", 0) != 0 || seen.size() != mine.size()) ++torn;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(file(), "language|de\n");
}

TEST_F(Credentials, AStoreThatRefusesLeavesTheValueInMemoryNotInTheFile) {
    class Refusing : public CredentialStore {
    public:
        bool store(const std::string&, const std::string&) override { return false; }
        bool lookup(const std::string&, std::string&) override { return false; }
        bool erase(const std::string&) override { return false; }
    };
    preferences.setString(CameraCredentials::kAuthCode, "OLD-CODE-3");
    CameraCredentials::useStore(std::make_unique<Refusing>(), &preferences);
    orvex::test::StdoutCapture log;
    EXPECT_EQ(CameraCredentials::get(CameraCredentials::kAuthCode), "OLD-CODE-3");
    EXPECT_TRUE(CameraCredentials::inMemory());
    EXPECT_EQ(file(), "language|de\n");
    CameraCredentials::set(CameraCredentials::kLastSessionId, "SID-9");
    EXPECT_EQ(CameraCredentials::get(CameraCredentials::kLastSessionId), "SID-9");
    EXPECT_EQ(file(), "language|de\n");
    EXPECT_TRUE(log.contains("kept in memory for this run"));
}

}  // namespace
