#include "camera/CredentialMask.h"

#include <cctype>

const char* const kCredentialMask = "******";

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Masks the value that follows a key ending at `pos` (just past its closing quote); returns
// the position after the masked value, or pos when no colon follows the key.
size_t maskValueAt(std::string& text, size_t pos) {
    size_t at = pos;
    while (at < text.size() && isBlank(text[at])) ++at;
    if (at >= text.size() || text[at] != ':') return pos;
    ++at;
    while (at < text.size() && isBlank(text[at])) ++at;
    if (at >= text.size()) return at;
    size_t begin = at;
    size_t end = at;
    if (text[at] == '"') {
        begin = at + 1;
        end = begin;
        while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
        if (end > text.size()) end = text.size();
    } else {
        while (end < text.size() && text[end] != ',' && text[end] != '}' && text[end] != ']' &&
               !isBlank(text[end])) {
            ++end;
        }
    }
    text.replace(begin, end - begin, kCredentialMask);
    return begin + std::char_traits<char>::length(kCredentialMask);
}

}  // namespace

std::string maskCredentials(const std::string& input) {
    static const char* const keys[] = {"\"_auth\"", "\"authCode\"", "\"sessionId\""};
    std::string text = input;
    for (const char* key : keys) {
        const std::string quoted = key;
        size_t from = 0;
        for (;;) {
            const size_t found = text.find(quoted, from);
            if (found == std::string::npos) break;
            from = maskValueAt(text, found + quoted.size());
        }
    }
    return text;
}
