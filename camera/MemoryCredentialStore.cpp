/*
 * Keeps values in a map that ends with the object; store overwrites, a failed lookup leaves value
 * unchanged, and erase succeeds for an absent key.
 */
#include "camera/MemoryCredentialStore.h"

bool MemoryCredentialStore::store(const std::string& key, const std::string& value) {
    mValues[key] = value;
    return true;
}

bool MemoryCredentialStore::lookup(const std::string& key, std::string& value) {
    const auto found = mValues.find(key);
    if (found == mValues.end()) return false;
    value = found->second;
    return true;
}

bool MemoryCredentialStore::erase(const std::string& key) {
    mValues.erase(key);
    return true;
}
