#pragma once
// The camera link's two credentials, "camera_auth_code" (the pairing code the camera issued)
// and "last_connect_sessionid", kept in protected storage and never in preferences.txt.
//
// Where they live is chosen on first use in a run: the desktop's Secret Service when one with a
// login collection answers within kServiceBound; else a file only this user may read (0600),
// "camera_credentials" in the per-user data folder, announced by one warning line. Values in
// that file move into the Secret Service, and the file is removed, in the first run that finds
// one. A value an earlier version left in the application's preferences file moves into the
// chosen place and out of the file. Values are never logged.
//
// Threads: any thread may call; the UI thread is meant to. The Secret Service is only ever
// called from the store's own worker thread ("Credentials"), one call at a time, and a caller
// waits at most kStoreBound for its answer; until the run's store is chosen and old plain values
// have moved, kServiceBound longer. When the bound passes (a locked keyring whose unlock
// prompt the user has not answered yet, a service that hangs) the caller gets kUnavailable and
// the prompt stays up for the user; while that call is still out, later callers get
// kUnavailable at once instead of waiting behind it.
#include <chrono>
#include <memory>
#include <string>

#include "camera/CredentialStore.h"

namespace Editor {

class PreferencesUtil;

enum class CredentialAccess { kDone, kUnavailable };

class CameraCredentials {
public:
    static constexpr const char* kAuthCode = "camera_auth_code";
    static constexpr const char* kLastSessionId = "last_connect_sessionid";
    static constexpr const char* kFallbackFileName = "camera_credentials";
    // A sanitizer build runs several times slower; its bounds grow alike, so that they still
    // tell a hanging keyring from a slow start.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr int kBoundScale = 3;
#else
    static constexpr int kBoundScale = 1;
#endif
    static constexpr std::chrono::milliseconds kStoreBound{2000 * kBoundScale};
    // How long the search for a Secret Service may take; the first caller of a run waits this
    // much longer, so it still gets its answer from the fallback file when the search gives up.
    static constexpr std::chrono::milliseconds kServiceBound{1500 * kBoundScale};

    // kDone with the value, empty when none is stored; kUnavailable with value untouched.
    static CredentialAccess get(const std::string& key, std::string& value);
    // Stores the value; an empty value removes it.
    static CredentialAccess set(const std::string& key, const std::string& value);
    // True when the values live in the fallback file; false when unavailable too.
    static bool usesFallbackFile();
    // The fallback file's path; empty without a per-user data folder.
    static std::string fallbackPath();

    // Starts afresh, as a new run would: this store in place of the Secret Service (null: look
    // for one again) and these preferences (the application's when null). A worker still
    // busy with the previous choice finishes alone. For tests.
    static void useStore(std::unique_ptr<CredentialStore> store, PreferencesUtil* preferences = nullptr);
};

}  // namespace Editor
