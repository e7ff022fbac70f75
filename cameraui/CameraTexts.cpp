/*
 * Builds the JSON messages, captions and preview request of the camera pages from plain values,
 * without touching shared state. The hand-written JSON texts pass outside values through
 * jsonString, which supplies both the quotes and the escapes. A preview address has to pass
 * isPreviewAddress before it becomes part of an open request.
 */
#include "cameraui/CameraTexts.h"

#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/OpenRequest.h"

namespace Editor {

std::string jsonString(const std::string& value) {
    // With the default error handler dump throws on invalid UTF-8; replace substitutes the bad
    // bytes instead.
    return nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string cameraDisplayName(const std::string& bluetoothName) {
    // For fewer than three bytes substr(3) would throw.
    if (bluetoothName.size() <= 3) return std::string();
    const std::string rest = bluetoothName.substr(3);
    // "Zu-Orvex_300-30000002216" leaves "Orvex_300-30000002216"; the first separator is the '_' at
    // 5, so the name grows from "Orvex V" to "Orvex V3" and ends as "Orvex V3_2216".
    const size_t separator = rest.find_first_of("-_");
    if (separator == std::string::npos) return std::string();
    std::string name = rest.substr(0, separator) + " V";
    // A separator at the very end has no character after it, so none is added.
    if (separator + 1 < rest.size()) name += rest[separator + 1];
    name += "_";
    name += rest.size() >= 4 ? rest.substr(rest.size() - 4) : rest;
    return name;
}

std::string startSessionParameters(const std::string& authCode) {
    static const std::string kSeparator = ",\n" + std::string(20, ' ');
    return "\"_sessionAlone\": true" + kSeparator + "\"_language\": \"zh\"" + kSeparator +
           "\"_clientVersion\": 4" + kSeparator + "\"_auth\": " + jsonString(authCode) + kSeparator +
           "\"timeout\":200";
}

std::string authMessage(const std::string& authCode) {
    return "{\"name\":\"auth\", \"parameters\" : {\"authCode\":" + jsonString(authCode) +
           ", \"language\" : \"zh\"}}";
}

std::string startSessionMessage(const std::string& authCode) {
    // The code's own quotes come from the JSON string, so the prefix and suffix drop theirs.
    return "{\"name\":\"startSession\", \"parameters\" : {\"authCode\":" + jsonString(authCode) +
           ", \"language\" : \"zh\",\"minIntervalTime\":10}}";
}

std::string authRequestIdMessage(const std::string& id) {
    return nlohmann::json{{"id", id}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string scanChoiceMessage(const std::string& name, const std::string& deviceId) {
    return "{\"deviceName\":" + jsonString(name) + ",\"deviceId\":" + jsonString(deviceId) + "}";
}

std::string batteryText(long long level) {
    return std::to_string(level) + "%";
}

std::string freeSpaceText(long long bytes) {
    // 5368709120 bytes give 5.00.
    const float gigabytes = static_cast<float>(bytes) / 1024.0f / 1024.0f / 1024.0f;
    char text[64];
    std::snprintf(text, sizeof text, "%.2fGB", gigabytes);
    return text;
}

namespace {

bool isHostByte(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

// host[:port][/path] with nothing that could end or split an argument.
bool isPreviewAddress(const std::string& url) {
    if (url.empty()) return false;
    // This pass covers the whole text, including the path, which the checks below do not look
    // into.
    for (const char c : url) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7f || c == '"' || c == '\'' || c == '\\') return false;
    }
    size_t at = 0;
    if (url[0] == '[') {
        const size_t close = url.find(']');
        // Rejects a bracket that is not closed and the empty "[]".
        if (close == std::string::npos || close == 1) return false;
        for (size_t i = 1; i < close; ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(url[i])) && url[i] != ':' && url[i] != '.') return false;
        }
        at = close + 1;
    } else {
        // A host name starts with a letter or a digit, never with an option's dash.
        if (!std::isalnum(static_cast<unsigned char>(url[0]))) return false;
        while (at < url.size() && isHostByte(url[at])) ++at;
    }
    if (at < url.size() && url[at] == ':') {
        const size_t digits = ++at;
        while (at < url.size() && std::isdigit(static_cast<unsigned char>(url[at]))) ++at;
        // A colon needs one to five digits after it: "cam:" and "cam:123456" both fail.
        if (at == digits || at - digits > 5) return false;
    }
    // Whatever follows host and port must be a path, so "cam:80x" and "user@cam" are refused here.
    return at == url.size() || url[at] == '/';
}

}  // namespace

std::optional<std::string> livePreviewOpenRequest(const std::string& previewUrl) {
    if (!isPreviewAddress(previewUrl)) return std::nullopt;
    return "exe -i" + quoteOpenRequestValue("tcp://" + previewUrl);
}

}  // namespace Editor
