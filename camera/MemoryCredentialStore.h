#pragma once
// Secrets held for this run only: the fallback when no protected storage answers.
#include <map>

#include "camera/CredentialStore.h"

class MemoryCredentialStore : public CredentialStore {
public:
    bool store(const std::string& key, const std::string& value) override;
    bool lookup(const std::string& key, std::string& value) override;
    bool erase(const std::string& key) override;

private:
    std::map<std::string, std::string> mValues;
};
