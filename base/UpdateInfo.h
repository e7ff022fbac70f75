#pragma once
// The outcome of one update check, as the update service described the offered build. A record
// is filled completely before it is published and never changes afterwards, so any thread may
// read a published one.
#include <cstdint>
#include <string>

struct UpdateInfo {
    // 0 when the reply offered an update, -61 when it did not, -62 when the reply was unreadable,
    // otherwise minus the HTTP status, or minus the HTTP client's error number when no reply
    // came (-1 also when no request was made: no service address, or one that is not https).
    int32_t result = 0;
    int32_t buildNumber = 0;  // the offered build; 0 unless an update was offered
    std::string version;      // display name of the offered version; non-empty means a known update
    std::string desc;         // release notes
    std::string fileSize;     // installer size, as sent
    std::string fileMd5;      // installer MD5 digest, as sent
    std::string fileUrl;      // installer address
};

// The program's own build: an offered build is newer when its number is above this.
inline constexpr int32_t kOwnBuildNumber = 1880;

inline constexpr int32_t kUpdateNoNewVersion = -61;
inline constexpr int32_t kUpdateUnreadableReply = -62;
// Minus the HTTP client's "unknown" error number: nothing was asked.
inline constexpr int32_t kUpdateNotAsked = -1;
