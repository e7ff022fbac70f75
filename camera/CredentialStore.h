#pragma once
// A place that keeps secrets by key outside every plain file.
//
// Implementations are used by CameraCredentials under its lock, so they need not be safe for
// concurrent use themselves.
#include <string>

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual bool store(const std::string& key, const std::string& value) = 0;
    // False when the key has no value or the store cannot be read.
    virtual bool lookup(const std::string& key, std::string& value) = 0;
    virtual bool erase(const std::string& key) = 0;
};
