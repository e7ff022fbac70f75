#pragma once
// Secrets in the desktop's Secret Service (GNOME Keyring and the like) through libsecret,
// encrypted at rest for the current user, in its default (login) collection.
//
// Only open is bounded in time. The other calls wait as long as the service takes, an unlock
// prompt's answer included, so they belong on a thread that no user waits on (CameraCredentials
// runs them on its worker).
#include <chrono>
#include <memory>

#include "camera/CredentialStore.h"

class SecretServiceStore : public CredentialStore {
public:
    // A store when a Secret Service with a default collection answers within the bound; null
    // otherwise.
    static std::unique_ptr<SecretServiceStore> open(std::chrono::milliseconds bound);

    bool store(const std::string& key, const std::string& value) override;
    CredentialLookup lookup(const std::string& key, std::string& value) override;
    bool erase(const std::string& key) override;

private:
    SecretServiceStore() = default;
};
