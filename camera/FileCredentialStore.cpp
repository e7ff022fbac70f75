/*
 * Keeps secrets in a small text file that is read afresh for every operation, with no copy held
 * between calls. A change reads the whole file into a map, edits the map and writes all of it
 * back; a failed read ends the change before anything is written, so secrets that could not be
 * read are not replaced by a shorter list.
 */
#include "camera/FileCredentialStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Log.h"
#include "base/SafeReplace.h"

namespace {

// Values are written as hex, so any byte a camera hands out survives the line format.
std::string toHex(const std::string& value) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : value) {
        out += digits[(static_cast<unsigned char>(c) >> 4) & 0xf];
        out += digits[static_cast<unsigned char>(c) & 0xf];
    }
    return out;
}

// Accepts just what toHex writes: an even number of lower-case digits. "4a" gives 4 * 16 + 10 =
// 74, and empty text gives an empty value. After a failure the value may hold the bytes decoded so
// far.
bool fromHex(const std::string& hex, std::string& value) {
    if (hex.size() % 2 != 0) return false;
    const auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    value.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = nibble(hex[i]);
        const int low = nibble(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        value += static_cast<char>(high * 16 + low);
    }
    return true;
}

}  // namespace

// lstat looks at the name itself, so a symbolic link counts as existing even when its target is
// gone.
bool FileCredentialStore::exists() const {
    struct stat info {};
    return ::lstat(mPath.c_str(), &info) == 0;
}

bool FileCredentialStore::readAll(std::map<std::string, std::string>& values) const {
    const int fd = ::open(mPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // A file that is not there yet is an empty store, not an error. A link at the final name fails
    // through O_NOFOLLOW with another errno and is reported as unreadable.
    if (fd < 0) return errno == ENOENT;
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    if (n < 0) return false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t equals = line.find('=');
        std::string value;
        // One malformed line, a blank one included, fails the whole read, since a later write
        // would otherwise drop that line for good.
        if (equals == std::string::npos || !fromHex(line.substr(equals + 1), value)) {
            logError("FileCredentialStore cannot read %s", mPath.c_str());
            return false;
        }
        values[line.substr(0, equals)] = value;
    }
    return true;
}

bool FileCredentialStore::writeAll(const std::map<std::string, std::string>& values) {
    if (values.empty()) {
        // A file that is already gone is the wanted result, so ENOENT counts as success.
        if (::unlink(mPath.c_str()) == 0 || errno == ENOENT) return true;
        logError("FileCredentialStore cannot remove %s: %s", mPath.c_str(), std::strerror(errno));
        return false;
    }
    // The replacement takes the mode of the file it replaces, so the file is made (or put back)
    // at 0600 first; nothing is ever written to it wider than that.
    const int fd = ::open(mPath.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The mode given to open applies only when the file is created, and the umask can narrow it;
    // fchmod also sets it on a file that was already there.
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        logError("FileCredentialStore cannot make %s: %s", mPath.c_str(), std::strerror(errno));
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    std::string text;
    for (const auto& [key, value] : values) text += key + "=" + toHex(value) + "\n";
    return replaceFileContents(mPath, text);
}

bool FileCredentialStore::store(const std::string& key, const std::string& value) {
    std::map<std::string, std::string> values;
    if (!readAll(values)) return false;
    values[key] = value;
    return writeAll(values);
}

CredentialLookup FileCredentialStore::lookup(const std::string& key, std::string& value) {
    std::map<std::string, std::string> values;
    if (!readAll(values)) return CredentialLookup::kFailed;
    const auto found = values.find(key);
    if (found == values.end()) return CredentialLookup::kMissing;
    value = found->second;
    return CredentialLookup::kFound;
}

bool FileCredentialStore::erase(const std::string& key) {
    std::map<std::string, std::string> values;
    if (!readAll(values)) return false;
    // Erasing an unknown key succeeds without rewriting the file.
    if (values.erase(key) == 0) return true;
    return writeAll(values);
}
