#pragma once
// Secrets in a file that only this user may read (mode 0600), for a desktop without a Secret
// Service: one "key=value" line per secret, the value in hex, replaced whole on every change (so a crash
// or a full disk never leaves half of it) and removed when it holds nothing.
#include <map>
#include <string>

#include "camera/CredentialStore.h"

class FileCredentialStore : public CredentialStore {
public:
    explicit FileCredentialStore(std::string path) : mPath(std::move(path)) {}

    bool store(const std::string& key, const std::string& value) override;
    CredentialLookup lookup(const std::string& key, std::string& value) override;
    bool erase(const std::string& key) override;

    // Everything the file holds; false when it exists and cannot be read.
    bool readAll(std::map<std::string, std::string>& values) const;
    bool exists() const;
    const std::string& path() const { return mPath; }

private:
    bool writeAll(const std::map<std::string, std::string>& values);
    std::string mPath;
};
