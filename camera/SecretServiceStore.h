#pragma once
// Secrets in the desktop's Secret Service (GNOME Keyring and the like) through libsecret,
// encrypted at rest for the current user. Every call to the service is bounded in time, so a
// bus or service that never answers cannot stall the caller.
#include <chrono>
#include <memory>

#include "camera/CredentialStore.h"

class SecretServiceStore : public CredentialStore {
public:
    // A store when a Secret Service answers a session request within the bound; null otherwise.
    static std::unique_ptr<SecretServiceStore> open(std::chrono::milliseconds bound);

    bool store(const std::string& key, const std::string& value) override;
    bool lookup(const std::string& key, std::string& value) override;
    bool erase(const std::string& key) override;

private:
    explicit SecretServiceStore(std::chrono::milliseconds bound) : mBound(bound) {}
    std::chrono::milliseconds mBound;
};
