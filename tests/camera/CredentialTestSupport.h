#pragma once
// Helpers of the credential tests: a value read that must succeed, and the fallback file's mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "camera/CameraCredentials.h"

namespace orvex::test {

// The stored value; "<unavailable>" when the store did not answer.
inline std::string credential(const std::string& key) {
    std::string value;
    if (Editor::CameraCredentials::get(key, value) != Editor::CredentialAccess::kDone) return "<unavailable>";
    return value;
}

// The permission bits of a file, or -1 when it does not exist.
inline int fileMode(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return -1;
    return static_cast<int>(info.st_mode & 07777);
}

}  // namespace orvex::test
