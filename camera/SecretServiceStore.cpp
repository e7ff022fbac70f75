#include "camera/SecretServiceStore.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/Log.h"
#include "base/PlatformUtils.h"

namespace {

const SecretSchema* schema() {
    static const SecretSchema value = {
        "org.tessary.editor.CameraCredential",
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &value;
}

// Runs call(cancellable) on this thread while a watchdog cancels it once the bound has passed.
template <typename Call>
auto bounded(std::chrono::milliseconds bound, Call call) {
    GCancellable* cancellable = g_cancellable_new();
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
        setThreadName("SecretWatchdog");
        std::unique_lock<std::mutex> guard(lock);
        if (!finished.wait_for(guard, bound, [&] { return done; })) g_cancellable_cancel(cancellable);
    });
    auto result = call(cancellable);
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    g_object_unref(cancellable);
    return result;
}

// The message names the service's failure, never a value.
void logFailure(const char* what, GError* error) {
    logWarning("SecretServiceStore %s failed: %s", what, error ? error->message : "unknown");
    if (error) g_error_free(error);
}

}  // namespace

std::unique_ptr<SecretServiceStore> SecretServiceStore::open(std::chrono::milliseconds bound) {
    const bool usable = bounded(bound, [](GCancellable* cancellable) {
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &error);
        if (!service) {
            // Information only: the caller announces the fallback with its own warning.
            logInfo("SecretServiceStore no service: %s", error ? error->message : "unknown");
            if (error) g_error_free(error);
            return false;
        }
        // Without a default (login) collection a store would ask the user to make a keyring.
        SecretCollection* collection = secret_collection_for_alias_sync(
            service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error);
        g_object_unref(service);
        if (!collection) {
            logInfo("SecretServiceStore no login collection%s%s", error ? ": " : "",
                    error ? error->message : "");
            if (error) g_error_free(error);
            return false;
        }
        g_object_unref(collection);
        return true;
    });
    if (!usable) return nullptr;
    return std::unique_ptr<SecretServiceStore>(new SecretServiceStore());
}

// The calls below are not cancelled: a locked keyring shows its unlock prompt, and the call
// waits for the user's answer. CameraCredentials makes them on a worker of its own and gives its
// callers up after its bound.
bool SecretServiceStore::store(const std::string& key, const std::string& value) {
    GError* error = nullptr;
    const std::string label = "Orvex " + key;
    const gboolean ok =
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
                                   &error, "key", key.c_str(), nullptr);
    if (!ok) logFailure("store", error);
    return ok == TRUE;
}

CredentialLookup SecretServiceStore::lookup(const std::string& key, std::string& value) {
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "key", key.c_str(), nullptr);
    if (error) {
        logFailure("lookup", error);
        return CredentialLookup::kFailed;
    }
    if (!found) return CredentialLookup::kMissing;
    value = found;
    secret_password_free(found);
    return CredentialLookup::kFound;
}

bool SecretServiceStore::erase(const std::string& key) {
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "key", key.c_str(), nullptr);
    if (error) {
        logFailure("erase", error);
        return false;
    }
    return true;
}
