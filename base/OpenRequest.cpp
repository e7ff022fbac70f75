/*
 * Escapes quotes and backslashes, then wraps the text in double quotes.
 */
#include "base/OpenRequest.h"

std::string quoteOpenRequestValue(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}
