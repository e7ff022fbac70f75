/*
 * Resolves the 16-byte cipher key anew on every request instead of caching the outcome. A directly
 * set key is held in one optional behind a mutex; while it is empty, the preference text is read
 * and parsed, and an absent or malformed text leads to the built-in default. The text setter and
 * the preference path share one parser, so both accept the same forms. Resetting just empties the
 * optional, which lets the next request see the preference again.
 */
#include "stitch/StitchSettings.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "base/Log.h"
#include "base/PreferencesUtil.h"

namespace {

std::mutex gKeyMutex;
std::optional<std::array<uint8_t, 16>> gDirectKey;  // guarded by gKeyMutex

std::array<uint8_t, 16> defaultKey() {
    // Copies 16 of the array's 17 bytes, leaving out the terminating NUL.
    std::array<uint8_t, 16> key{};
    std::memcpy(key.data(), kDefaultParamCipherKey, 16);
    return key;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Length alone picks the form, so 16 hex digits are taken as raw characters. In the long form "4F"
// gives 4 * 16 + 15 = 79. A bad digit can leave key partly overwritten, so callers use it only on
// true.
bool parseParamCipherKeyText(const char* text, std::array<uint8_t, 16>& key) {
    const size_t length = text ? std::strlen(text) : 0;
    if (length == 16) {
        std::memcpy(key.data(), text, 16);
        return true;
    }
    if (length != 32) return false;
    for (size_t i = 0; i < 16; ++i) {
        const int hi = hexDigit(text[2 * i]), lo = hexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        key[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

std::array<uint8_t, 16> paramCipherKey() {
    {
        std::lock_guard<std::mutex> lock(gKeyMutex);
        if (gDirectKey) return *gDirectKey;
    }
    const std::string text = gAppPreferences.getString(kParamCipherKeyPreference, std::string());
    if (!text.empty()) {
        std::array<uint8_t, 16> key{};
        if (parseParamCipherKeyText(text.c_str(), key)) return key;
        // The key itself is never logged.
        logError("preference %s holds %zu characters, not 16 characters or 32 hex digits; default key used",
                 kParamCipherKeyPreference, text.size());
    }
    return defaultKey();
}

void setParamCipherKey(const std::array<uint8_t, 16>& key) {
    std::lock_guard<std::mutex> lock(gKeyMutex);
    gDirectKey = key;
}

bool setParamCipherKeyText(const char* text) {
    // Parsing into a local keeps a refused text from disturbing the key in force.
    std::array<uint8_t, 16> key{};
    if (!parseParamCipherKeyText(text, key)) {
        logError("parameter cipher key refused: %zu characters, expected 16 characters or 32 hex digits",
                 text ? std::strlen(text) : 0);
        return false;
    }
    setParamCipherKey(key);
    return true;
}

void resetParamCipherKey() {
    std::lock_guard<std::mutex> lock(gKeyMutex);
    gDirectKey.reset();
}
