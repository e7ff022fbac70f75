// The camera credentials in a real Secret Service: the program runs itself again inside
// dbus-run-session, starts an unlocked gnome-keyring-daemon on that private bus, and checks
// round trips, the move of old plain values and of the fallback file's values into the keyring,
// that the keyring file holds no plain value, and the file fallback for a service without a
// login collection.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>
#include <cstdlib>

#include "base/PreferencesUtil.h"
#include "camera/CameraCredentials.h"
#include "camera/FileCredentialStore.h"
#include "camera/SecretServiceStore.h"
#include "tests/camera/CredentialTestSupport.h"
#include "tests/camera/KeyringSession.h"
#include "tests/camera/StdoutCapture.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using Editor::CameraCredentials;
using orvex::test::credential;

// Each test starts without a preferences file or a fallback file. The keyring is not emptied: one
// daemon serves the whole run, so a value stored by one test is still there for the next.
class Keyring : public ::testing::Test {
protected:
    void SetUp() override {
        preferences.init("");
        std::filesystem::remove(preferences.path());
        std::filesystem::remove(CameraCredentials::fallbackPath());
    }
    // Runs before the fixture's preferences are destroyed, whose address the tests hand to
    // useStore.
    void TearDown() override { CameraCredentials::useStore(nullptr); }
    Editor::PreferencesUtil preferences;
};

TEST_F(Keyring, TheStoreRoundTripsAValue) {
    auto store = SecretServiceStore::open(CameraCredentials::kStoreBound);
    ASSERT_NE(store, nullptr);
    std::string value;
    // Holds only while nothing else uses this key; the erase at the end leaves it unused again for
    // a repeated run.
    EXPECT_EQ(store->lookup("round-trip", value), CredentialLookup::kMissing);
    // Quotes and a two-byte UTF-8 character must come back byte for byte.
    ASSERT_TRUE(store->store("round-trip", "V-\"quoted\" \xc3\xa9"));
    ASSERT_EQ(store->lookup("round-trip", value), CredentialLookup::kFound);
    EXPECT_EQ(value, "V-\"quoted\" \xc3\xa9");
    // A second store under the same key has to replace the first value, since the lookup below
    // must find the new one.
    ASSERT_TRUE(store->store("round-trip", "second"));
    ASSERT_EQ(store->lookup("round-trip", value), CredentialLookup::kFound);
    EXPECT_EQ(value, "second");
    EXPECT_TRUE(store->erase("round-trip"));
    EXPECT_EQ(store->lookup("round-trip", value), CredentialLookup::kMissing);
}

TEST_F(Keyring, OldPlainValuesMoveIntoTheKeyringAndLeaveTheFile) {
    // Planted before useStore, so the credentials meet it as a value that an earlier run left in
    // plain text.
    preferences.setString(CameraCredentials::kAuthCode, "KEYRING-CODE-41");
    CameraCredentials::useStore(nullptr, &preferences);
    orvex::test::StdoutCapture log;
    EXPECT_FALSE(CameraCredentials::usesFallbackFile());
    EXPECT_EQ(credential(CameraCredentials::kAuthCode), "KEYRING-CODE-41");
    CameraCredentials::set(CameraCredentials::kLastSessionId, "KEYRING-SID-42");
    // Checks both ways in: the old value has left the preferences, and the one just set never
    // stayed there.
    EXPECT_EQ(orvex::test::readFile(preferences.path()), "");

    // Another client of the service sees both values.
    auto store = SecretServiceStore::open(CameraCredentials::kStoreBound);
    ASSERT_NE(store, nullptr);
    std::string value;
    ASSERT_EQ(store->lookup(CameraCredentials::kAuthCode, value), CredentialLookup::kFound);
    EXPECT_EQ(value, "KEYRING-CODE-41");
    ASSERT_EQ(store->lookup(CameraCredentials::kLastSessionId, value), CredentialLookup::kFound);
    EXPECT_EQ(value, "KEYRING-SID-42");
    EXPECT_FALSE(log.contains("KEYRING-CODE-41"));
    // These are the opening words of the warning that goes with the file fallback, so their
    // absence backs up the usesFallbackFile check.
    EXPECT_FALSE(log.contains("the camera credentials are kept in"));

    // On disk the keyring holds the values enciphered.
    const auto keyrings = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "keyrings";
    // Guards the loop against passing on an empty folder, where no search for the values would
    // have run.
    bool sawFile = false;
    for (const auto& item : std::filesystem::directory_iterator(keyrings)) {
        sawFile = true;
        const std::string bytes = orvex::test::readFile(item.path());
        EXPECT_EQ(bytes.find("KEYRING-CODE-41"), std::string::npos) << item.path();
        EXPECT_EQ(bytes.find("KEYRING-SID-42"), std::string::npos) << item.path();
    }
    EXPECT_TRUE(sawFile);
}

TEST_F(Keyring, TheFallbackFilesValuesMoveIntoTheKeyringThatAppearedSince) {
    // What a run without a Secret Service left behind.
    FileCredentialStore left(CameraCredentials::fallbackPath());
    // In declaration order the keyring still holds KEYRING-CODE-41 from the test before, so the
    // lookups below also require the waiting value to win over a stored one.
    ASSERT_TRUE(left.store(CameraCredentials::kAuthCode, "WAITING-CODE-43"));
    CameraCredentials::useStore(nullptr, &preferences);
    orvex::test::StdoutCapture log;
    EXPECT_FALSE(CameraCredentials::usesFallbackFile());
    // Checked before any value is read: asking which store is in use must already have completed
    // the move and removed the file.
    EXPECT_FALSE(std::filesystem::exists(CameraCredentials::fallbackPath()));
    EXPECT_EQ(credential(CameraCredentials::kAuthCode), "WAITING-CODE-43");
    auto store = SecretServiceStore::open(CameraCredentials::kStoreBound);
    ASSERT_NE(store, nullptr);
    std::string value;
    ASSERT_EQ(store->lookup(CameraCredentials::kAuthCode, value), CredentialLookup::kFound);
    EXPECT_EQ(value, "WAITING-CODE-43");
    EXPECT_FALSE(log.contains("WAITING-CODE-43"));
}

// Sets or clears the service's default alias (null: none), returning the collection it named.
SecretCollection* swapDefaultCollection(SecretCollection* collection) {
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    // Read before the alias changes, since afterwards the old collection could not be found
    // through it. The caller owns the returned reference and must release it; it is null when the
    // alias named nothing.
    SecretCollection* previous = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, nullptr, nullptr);
    secret_service_set_alias_sync(service, SECRET_COLLECTION_DEFAULT, collection, nullptr, nullptr);
    g_object_unref(service);
    return previous;
}

TEST_F(Keyring, AServiceWithoutALoginCollectionGivesTheFileAndNoPrompt) {
    SecretCollection* login = swapDefaultCollection(nullptr);
    // Without a collection to take away, the test would prove nothing about losing it.
    ASSERT_NE(login, nullptr);
    CameraCredentials::useStore(nullptr, &preferences);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(CameraCredentials::usesFallbackFile());
    // Nobody is there to answer a prompt, so waiting for one would show up as time spent here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(CameraCredentials::set(CameraCredentials::kAuthCode, "NO-LOGIN-44"),
              Editor::CredentialAccess::kDone);
    // The value is now in a file, which only its owner may read and write.
    EXPECT_EQ(orvex::test::fileMode(CameraCredentials::fallbackPath()), 0600);
    // The daemon outlives this test, so the alias is put back for tests that run after it, as in a
    // shuffled or repeated run. The reference from the first swap is needed until this call is
    // done.
    swapDefaultCollection(login);
    g_object_unref(login);
}

}  // namespace

// Normally entered twice: the first pass is replaced by dbus-run-session, and the second returns
// the tests' result. It returns 1 if the keyring never came up, so a missing daemon counts as a
// failure and not as a skipped test.
int main(int argc, char** argv) {
    return orvex::test::runTestsWithKeyring(argc, argv);
}
