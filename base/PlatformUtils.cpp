/*
 * Converts text between UTF-8 and 16-bit units, rewrites path strings, names threads, writes to
 * descriptors and scans JPEG headers. The functions keep no state between calls, and path text is
 * handled byte by byte. Malformed text is reported by exceptions, while the thread, write and JPEG
 * helpers return false.
 */
#include "base/PlatformUtils.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/Log.h"

std::wstring utf8ToUtf16(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const auto lead = static_cast<uint8_t>(text[i]);
        uint32_t codePoint;
        size_t extra;
        if (lead < 0x80) {
            codePoint = lead;
            extra = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            codePoint = lead & 0x1F;
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            codePoint = lead & 0x0F;
            extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            codePoint = lead & 0x07;
            extra = 3;
        } else {
            throw std::runtime_error("Invalid UTF-8");
        }
        // The 1 stands for the lead byte itself: a two-byte form at the last position has 0 bytes
        // left and throws before text[i + k] could read past the end.
        if (extra > size - i - 1) throw std::runtime_error("Invalid UTF-8");
        for (size_t k = 1; k <= extra; ++k) {
            // Makes room for six more bits each time: E2 82 AC starts as 0x2, becomes 0x82, then
            // 0x20AC.
            codePoint = (codePoint << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
        }
        i += extra + 1;
        if (codePoint > 0x10FFFF) throw std::runtime_error("Code point out of range");
        if (codePoint > 0xFFFF) {
            // The subtraction leaves 20 bits, ten for each half: U+1F600 gives 0xF600, hence D83D
            // and DE00.
            codePoint -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (codePoint >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(codePoint));
        }
    }
    return out;
}

std::string utf16ToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
        uint32_t codePoint = static_cast<uint32_t>(text[i]);
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < size) {
            const auto low = static_cast<uint32_t>(text[i + 1]);
            if (low < 0xDC00 || low > 0xDFFF) throw std::runtime_error("Invalid UTF-16 surrogate pair");
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
            // The low half is already part of the pair; without this step it would be encoded
            // again on its own.
            ++i;
        }
        // The limits are what 7, 11 and 16 payload bits can hold, so the shortest form is chosen:
        // U+00E9 becomes C3 A9.
        if (codePoint < 0x80) {
            out.push_back(static_cast<char>(codePoint));
        } else if (codePoint < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else if (codePoint < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else if (codePoint <= 0x10FFFF) {
            out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else {
            // Only reachable with 32-bit wchar_t holding something that is no code point.
            throw std::runtime_error("Code point out of range");
        }
    }
    return out;
}

std::string utf8ToAnsi(const char* text) {
    return text ? std::string(text) : std::string();
}

bool setThreadName(const std::string& name) {
    // The kernel keeps 16 bytes with the terminating zero. Cut before a UTF-8 continuation byte
    // so the stored name stays valid text.
    constexpr size_t kMaxBytes = 15;
    size_t length = name.size();
    if (length > kMaxBytes) {
        // name[length] is the first byte dropped. With a three-byte character at indexes 14 to 16,
        // name[15] is a continuation byte, so the cut moves back to 14 and the whole character
        // goes.
        length = kMaxBytes;
        while (length > 0 && (static_cast<uint8_t>(name[length]) & 0xC0) == 0x80) --length;
    }
    return pthread_setname_np(pthread_self(), name.substr(0, length).c_str()) == 0;
}

bool writeFully(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        // EINTR means that nothing was written by this call, so the same range is tried again.
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure too, because repeating a write that makes no progress could
        // loop for ever.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string percentEncodePath(const std::string& path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string uri;
    for (const char c : path) {
        // The unsigned form keeps bytes above 0x7F from becoming negative, which would make byte
        // >> 4 a bad index into kHex. A percent sign is encoded as well, so encoding a path twice
        // changes it again.
        const auto byte = static_cast<uint8_t>(c);
        const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                          byte == '~' || byte == '/';
        if (keep) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(kHex[byte >> 4]);
            uri.push_back(kHex[byte & 0xF]);
        }
    }
    return uri;
}

std::string withoutTrailingSeparators(const std::string& path) {
    size_t end = path.size();
    while (end > 1 && (path[end - 1] == '/' || path[end - 1] == '\\')) --end;
    return path.substr(0, end);
}

std::string lastPathElement(const std::string& path) {
    const std::string trimmed = withoutTrailingSeparators(path);
    // A path of separators only is trimmed to one separator, and the part after it is the empty
    // text.
    const size_t sep = trimmed.find_last_of("/\\");
    return sep == std::string::npos ? trimmed : trimmed.substr(sep + 1);
}

// Steps from segment to segment by their lengths until the frame header turns up. The outputs are
// written only on success, so after false they hold what the caller put there.
bool readJpegSize(const std::string& path, int* width, int* height) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    auto readByte = [&in](int* value) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof()) return false;
        *value = c;
        return true;
    };
    auto readBigEndian16 = [&readByte](int* value) {
        int high, low;
        if (!readByte(&high) || !readByte(&low)) return false;
        *value = (high << 8) | low;
        return true;
    };
    // The start-of-image marker has no length field, so it is read apart from the segment loop.
    int soi;
    if (!readBigEndian16(&soi) || soi != 0xFFD8) return false;
    while (in.good()) {
        int first, kind;
        if (!readByte(&first) || !readByte(&kind)) return false;
        if (first != 0xFF) return false;
        int length;
        if (!readBigEndian16(&length)) return false;
        if (kind == 0xC0) {
            // The frame header stores the sample precision first, then the height before the
            // width.
            int precision, h, w;
            if (!readByte(&precision) || !readBigEndian16(&h) || !readBigEndian16(&w)) return false;
            *height = h;
            *width = w;
            return true;
        }
        // The length counts its own two bytes; anything smaller would step backwards and a
        // corrupt file could then be scanned for ever.
        if (length < 2) return false;
        // The two length bytes are already consumed: a length of 16 skips 14 more bytes to reach
        // the next marker.
        in.seekg(length - 2, std::ios::cur);
        // Seeking beyond the end of a file can succeed, so the peek is what notices a segment that
        // was cut short.
        if (in.peek() == std::char_traits<char>::eof()) return false;
    }
    return false;
}
