/*
 * Looks a key up by scanning the file from the top on each call, with nothing cached in between.
 * readProperty first finds the raw bounds of key and value in a line and only then has
 * unescapePropertyValue resolve both halves, so an escaped separator can't split a line.
 * readPropertyInt adds the number conversion and its fallback on top.
 */
#include "base/Properties.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "base/Log.h"

namespace {

bool isPropertyWhiteSpace(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 9 && byte <= 13) || (byte >= 28 && byte <= 32);
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

void unescapePropertyValue(const std::string& in, std::string& out, int start, int length) {
    const size_t size = in.size();
    // An empty or out-of-range request leaves out as it was, so a line without a value yields an
    // empty string. The sum below is formed in size_t, so a large length can't overflow int before
    // the clip.
    if (start < 0 || length <= 0 || static_cast<size_t>(start) >= size) return;
    const size_t end = std::min(size, static_cast<size_t>(start) + static_cast<size_t>(length));
    size_t i = static_cast<size_t>(start);
    while (i < end) {
        const char c = in[i++];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (i >= end) break;  // a backslash at the very end stands for nothing
        const char escaped = in[i++];
        switch (escaped) {
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'u': {
                // Four hexadecimal digits are expected; the escape is dropped either way.
                // Missing characters at the end of the range count as malformed ones.
                for (int k = 0; k < 4; ++k) {
                    if (i < end && isHexDigit(in[i])) {
                        ++i;
                        continue;
                    }
                    logError("Malformed \\uxxxx encoding.");
                    if (i < end) ++i;
                }
                break;
            }
            default:
                out.push_back(escaped);
                break;
        }
    }
}

std::string readProperty(const std::string& filePath, const std::string& key) {
    std::ifstream in(filePath);
    if (!in) return std::string();
    std::string line;
    while (std::getline(in, line)) {
        // Text mode: a line written with CR LF ends before its CR.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t length = line.size();
        size_t keyLength = 0;
        size_t valueStart = length;
        bool hasSeparator = false;
        bool precedingBackslash = false;
        // precedingBackslash is true after an odd run of backslashes: in a\=b=c the key ends at
        // the second equals sign, while in a\\=b the first one separates.
        while (keyLength < length) {
            const char c = line[keyLength];
            if ((c == '=' || c == ':') && !precedingBackslash) {
                valueStart = keyLength + 1;
                hasSeparator = true;
                break;
            }
            if (isPropertyWhiteSpace(c) && !precedingBackslash) {
                valueStart = keyLength + 1;
                break;
            }
            precedingBackslash = c == '\\' ? !precedingBackslash : false;
            ++keyLength;
        }
        // Skips blanks and at most one separator. For "k = =v" the scan above stops at the blank
        // with valueStart 2, and this loop moves it to 4, giving "=v".
        while (valueStart < length) {
            const char c = line[valueStart];
            if (!isPropertyWhiteSpace(c)) {
                if (hasSeparator || (c != '=' && c != ':')) break;
                hasSeparator = true;
            }
            ++valueStart;
        }
        std::string lineKey;
        std::string value;
        unescapePropertyValue(line, lineKey, 0, static_cast<int>(keyLength));
        unescapePropertyValue(line, value, static_cast<int>(valueStart),
                              static_cast<int>(length - valueStart));
        // The unescaped key is compared, and the first match ends the search even when its value
        // is empty.
        if (lineKey == key) return value;
    }
    return std::string();
}

int readPropertyInt(const std::string& filePath, const std::string& key) {
    const std::string value = readProperty(filePath, key);
    if (value.empty()) return 500;
    return static_cast<int>(std::strtol(value.c_str(), nullptr, 0));
}
