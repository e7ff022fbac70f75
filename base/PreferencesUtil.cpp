/*
 * Stores settings as "key|value" lines in a text file and caches none of them: a lookup parses the
 * whole file, and a change reads it, edits the map and passes the new text to replaceFileContents.
 * init has to set the path first; until then lookups give their defaults and changes return false.
 * One lock guards the path member, another, shared per path, guards the file work. The functions
 * at the end convert values for gMediaPreferences.
 */
#include "base/PreferencesUtil.h"

#include <SDL.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "base/SafeReplace.h"

Editor::PreferencesUtil gAppPreferences;
Editor::PreferencesUtil gMediaPreferences;

namespace Editor {
namespace {

// One lock per file path, shared by every instance pointing at it. Entries live until exit;
// a run touches a handful of files.
std::mutex& lockFor(const std::string& path) {
    static std::mutex registryLock;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    // Covers only the lookup in the registry; the caller locks the returned mutex itself. Paths
    // are compared as text, so two spellings of one file would get two mutexes.
    std::lock_guard<std::mutex> guard(registryLock);
    auto& lock = locks[path];
    if (!lock) lock = std::make_unique<std::mutex>();
    return *lock;
}

// The part after the last slash or backslash: a media name taken from outside ("../x" in an
// option) must not lead out of the preferences folder.
std::string entriesText(const std::map<std::string, std::string>& entries) {
    std::string text;
    // The map is ordered, so the file is rewritten sorted by key, whatever order its lines had.
    for (const auto& [key, value] : entries) {
        text += key;
        text += '|';
        text += value;
        text += '\n';
    }
    return text;
}

// The text with CR and LF shown as "\r" and "\n", so that it fits on one log line.
std::string oneLine(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

void PreferencesUtil::init(const std::string& name) {
    // SDL allocates this text, ending in a separator, so names can be appended directly. On
    // failure mPath keeps its earlier value.
    char* base = SDL_GetPrefPath("tessary", "editor");
    if (!base) {
        logError("SDL_GetPrefPath error");
        return;
    }
    std::string path = base;
    SDL_free(base);
    if (name.empty()) {
        path += "preferences.txt";
    } else {
        path += "preferences";
        std::error_code error;
        std::filesystem::create_directories(path, error);
        // Only the last element of the name is used: "../x" gives "x_preferences.txt" inside the
        // preferences folder.
        path += "/" + lastPathElement(name) + "_preferences.txt";
    }
    {
        std::lock_guard<std::mutex> guard(mPathLock);
        mPath = path;
    }
    logInfo("PreferencesUtil mPath %s", path.c_str());
}

// Returns a copy, so a caller finishes its work on one file even if init switches the path
// meanwhile.
std::string PreferencesUtil::path() const {
    std::lock_guard<std::mutex> guard(mPathLock);
    return mPath;
}

// The caller must hold lockFor(path); taking that non-recursive mutex here would block setString
// and remove for ever. A file that cannot be opened adds no entries.
void PreferencesUtil::readLocked(const std::string& path, std::map<std::string, std::string>& out) const {
    std::ifstream in(path);
    if (!in) return;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Pieces between "|" separators; an empty piece after the last separator does not count.
        const size_t first = line.find('|');
        if (first == std::string::npos) continue;
        const size_t second = line.find('|', first + 1);
        std::string value =
            line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        // "a|b|c" gives a the value b, "a|" is skipped, and "a||" gives a an empty value. When a
        // key repeats, its last line wins.
        if (value.empty() && second == std::string::npos) continue;
        out[line.substr(0, first)] = std::move(value);
    }
}

void PreferencesUtil::readAll(std::map<std::string, std::string>& out) const {
    const std::string file = path();
    if (file.empty()) return;
    std::lock_guard<std::mutex> guard(lockFor(file));
    readLocked(file, out);
}

std::string PreferencesUtil::getString(const std::string& key, const std::string& defaultValue) const {
    std::map<std::string, std::string> entries;
    readAll(entries);
    const auto found = entries.find(key);
    return found == entries.end() ? defaultValue : found->second;
}

int PreferencesUtil::getInt(const std::string& key, int defaultValue) const {
    const std::string text = getString(key, std::string());
    if (text.empty()) return defaultValue;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // long can be wider than int, hence the range test beside ERANGE. Text after the digits is
    // ignored: "12px" gives 12, while "px" gives the default.
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) return defaultValue;
    return static_cast<int>(value);
}

bool PreferencesUtil::setString(const std::string& key, const std::string& value) {
    // Lines are split at line breaks and at the first "|", so such an entry would come back as
    // other entries on the next read.
    const bool badKey = key.find_first_of("\r\n|") != std::string::npos;
    if (badKey || value.find_first_of("\r\n") != std::string::npos) {
        logError("PreferencesUtil refused %s holding %s: key \"%s\"", badKey ? "a key" : "a value",
                 badKey ? "a line break or \"|\"" : "a line break", oneLine(key).c_str());
        return false;
    }
    const std::string file = path();
    if (file.empty()) return false;
    // Held from the read to the replacement; otherwise an entry that another thread stored in
    // between would be lost.
    std::lock_guard<std::mutex> guard(lockFor(file));
    std::map<std::string, std::string> entries;
    readLocked(file, entries);
    entries[key] = value;
    return replaceFileContents(file, entriesText(entries));
}

bool PreferencesUtil::remove(const std::string& key) {
    const std::string file = path();
    if (file.empty()) return false;
    std::lock_guard<std::mutex> guard(lockFor(file));
    std::map<std::string, std::string> entries;
    readLocked(file, entries);
    // A key that is absent counts as removed, and the file is not rewritten.
    if (entries.erase(key) == 0) return true;
    return replaceFileContents(file, entriesText(entries));
}

}  // namespace Editor

int getMediaPrefInt(const std::string& key, int defaultValue) {
    return gMediaPreferences.getInt(key, defaultValue);
}

float getMediaPrefFloat(const std::string& key, float defaultValue) {
    const std::string text = gMediaPreferences.getString(key, std::string());
    if (text.empty()) return defaultValue;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(begin, &end);
    // Trailing text is accepted here too; only a missing number or a range error gives the
    // default.
    if (end == begin || errno == ERANGE) return defaultValue;
    return value;
}

long long getMediaPrefInt64(const std::string& key, long long defaultValue) {
    const std::string text = gMediaPreferences.getString(key, std::string());
    if (text.empty()) return defaultValue;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    // Stricter than the int and float readers, it wants digits up to the end: "12.5" gives the
    // default, not 12.
    if (end == begin || *end != '\0' || errno == ERANGE) return defaultValue;
    return value;
}

bool setMediaPrefFloat(const std::string& key, float value) {
    char text[64];
    // Six decimals are kept, so 0.1234567 is stored as "0.123457". The largest float needs 39
    // digits before the point, which fits in the 64 bytes.
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return gMediaPreferences.setString(key, text);
}
