#include "stitch/StitchSettings.h"

#include <cstring>
#include <mutex>

#include "shell/Log.h"

namespace {

std::mutex gKeyMutex;

std::array<uint8_t, 16> defaultKey() {
    std::array<uint8_t, 16> key{};
    std::memcpy(key.data(), kDefaultParamCipherKey, 16);
    return key;
}

std::array<uint8_t, 16>& currentKey() {
    static std::array<uint8_t, 16> key = defaultKey();
    return key;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::array<uint8_t, 16> paramCipherKey() {
    std::lock_guard<std::mutex> lock(gKeyMutex);
    return currentKey();
}

void setParamCipherKey(const std::array<uint8_t, 16>& key) {
    std::lock_guard<std::mutex> lock(gKeyMutex);
    currentKey() = key;
}

bool setParamCipherKeyText(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    std::array<uint8_t, 16> key{};
    if (length == 16) {
        std::memcpy(key.data(), text, 16);
    } else if (length == 32) {
        for (size_t i = 0; i < 16; ++i) {
            const int hi = hexDigit(text[2 * i]), lo = hexDigit(text[2 * i + 1]);
            if (hi < 0 || lo < 0) {
                logError("parameter cipher key: 32 characters given but they are not hexadecimal");
                return false;
            }
            key[i] = static_cast<uint8_t>(hi * 16 + lo);
        }
    } else {
        // The key itself is never logged.
        logError("parameter cipher key refused: %zu characters, expected 16 characters or 32 hex digits",
                 length);
        return false;
    }
    setParamCipherKey(key);
    return true;
}

void resetParamCipherKey() {
    setParamCipherKey(defaultKey());
}
