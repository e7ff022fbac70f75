#pragma once
// A place that keeps secrets by key outside every plain file.
//
// Implementations are used by one thread at a time (the credential worker of CameraCredentials),
// so they need not be safe for concurrent use themselves.
#include <string>

enum class CredentialLookup { kFound, kMissing, kFailed };

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual bool store(const std::string& key, const std::string& value) = 0;
    // kFailed when the store cannot be read.
    virtual CredentialLookup lookup(const std::string& key, std::string& value) = 0;
    virtual bool erase(const std::string& key) = 0;
};
