#include "base/OpenRequest.h"

std::vector<std::string> splitOpenRequest(const std::string& request) {
    std::vector<std::string> args(1);
    bool quoted = false;
    for (size_t i = 0; i < request.size(); ++i) {
        const char c = request[i];
        if (c == '\\' && i + 1 < request.size() && (request[i + 1] == '"' || request[i + 1] == '\\')) {
            args.back() += request[++i];
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            if (!args.back().empty()) args.emplace_back();
        } else {
            args.back() += c;
        }
    }
    return args;
}

std::string quoteOpenRequestValue(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}
