#pragma once
// The camera link's two credentials, "camera_auth_code" (the pairing code the camera issued)
// and "last_connect_sessionid", kept in protected storage and never in preferences.txt.
//
// The store is chosen on first use: the Secret Service when one answers within kStoreBound,
// else memory for this run, announced by one warning line. A value an earlier version left in
// the application's preferences file is moved into the store and taken out of the file on
// first use, whichever store it is. Values are never logged. Safe from any thread; calls are
// serialised and each service call is bounded.
#include <chrono>
#include <memory>
#include <string>

#include "camera/CredentialStore.h"

namespace Editor {

class PreferencesUtil;

class CameraCredentials {
public:
    static constexpr const char* kAuthCode = "camera_auth_code";
    static constexpr const char* kLastSessionId = "last_connect_sessionid";
    static constexpr std::chrono::milliseconds kStoreBound{2000};

    // The value, empty when none is stored.
    static std::string get(const std::string& key);
    // Stores the value; an empty value removes it.
    static void set(const std::string& key, const std::string& value);

    // Uses this store and these preferences from now on (the application's preferences when
    // null); a null store makes the next use choose again. For tests.
    static void useStore(std::unique_ptr<CredentialStore> store, PreferencesUtil* preferences = nullptr);
    // True when the values live in memory for this run only.
    static bool inMemory();
};

}  // namespace Editor
