#include "camera/CameraCredentials.h"

#include <mutex>

#include "base/Log.h"
#include "base/PreferencesUtil.h"
#include "camera/MemoryCredentialStore.h"
#include "camera/SecretServiceStore.h"

namespace Editor {
namespace {

struct State {
    std::mutex lock;
    std::unique_ptr<CredentialStore> store;
    bool inMemory = false;
    bool migrated = false;
    PreferencesUtil* preferences = nullptr;
};

State& state() {
    static State value;
    return value;
}

void fallBackToMemory(State& s, const char* why) {
    logWarning("CameraCredentials: %s; the camera credentials are kept in memory for this run", why);
    s.store = std::make_unique<MemoryCredentialStore>();
    s.inMemory = true;
}

// With the lock held: a store to use and the old plain values moved out of the file.
CredentialStore& ready(State& s) {
    if (!s.store) {
        s.store = SecretServiceStore::open(CameraCredentials::kStoreBound);
        s.inMemory = false;
        if (!s.store) fallBackToMemory(s, "no Secret Service answered");
    }
    if (!s.migrated) {
        s.migrated = true;
        PreferencesUtil& preferences = s.preferences ? *s.preferences : gAppPreferences;
        for (const char* key : {CameraCredentials::kAuthCode, CameraCredentials::kLastSessionId}) {
            const std::string plain = preferences.getString(key, std::string());
            if (plain.empty()) continue;
            if (!s.store->store(key, plain)) {
                fallBackToMemory(s, "the Secret Service refused a value");
                s.store->store(key, plain);
            }
            // Out of the plain file even when only memory could take it.
            if (preferences.remove(key)) {
                logInfo("CameraCredentials moved %s out of %s", key, preferences.path().c_str());
            } else {
                logError("CameraCredentials could not take %s out of %s", key, preferences.path().c_str());
            }
        }
    }
    return *s.store;
}

}  // namespace

std::string CameraCredentials::get(const std::string& key) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    std::string value;
    if (!ready(s).lookup(key, value)) value.clear();
    return value;
}

void CameraCredentials::set(const std::string& key, const std::string& value) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    CredentialStore& store = ready(s);
    const bool ok = value.empty() ? store.erase(key) : store.store(key, value);
    if (!ok && !s.inMemory) {
        fallBackToMemory(s, "the Secret Service refused a value");
        if (!value.empty()) s.store->store(key, value);
    }
}

void CameraCredentials::useStore(std::unique_ptr<CredentialStore> store, PreferencesUtil* preferences) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.store = std::move(store);
    s.inMemory = false;
    s.migrated = false;
    s.preferences = preferences;
}

bool CameraCredentials::inMemory() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    ready(s);
    return s.inMemory;
}

}  // namespace Editor
