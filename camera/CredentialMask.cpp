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

namespace {

// Drops C0 controls, DEL and the UTF-8 forms of the C1 controls (U+0080 to U+009F).
std::string withoutControls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) continue;
        if (c == 0xc2 && i + 1 < text.size()) {
            const unsigned char next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::string loggableBody(const std::string& body) {
    std::string text = maskCredentials(withoutControls(body));
    if (text.size() <= kLoggedBodyBytes) return text;
    size_t cut = kLoggedBodyBytes;
    // Back to the first byte of a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
    text.resize(cut);
    text += "... (" + std::to_string(body.size()) + " bytes)";
    return text;
}
