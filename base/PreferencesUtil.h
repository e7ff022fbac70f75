#pragma once
// Settings that outlive a run: small text files of "key|value" lines under the per-user data
// folder, one for the application and one per media file.
#include <map>
#include <mutex>
#include <string>

namespace Editor {

// Owns one preference file by its path and keeps nothing else in memory: every read loads and
// parses the whole file, every write loads it, changes one entry and replaces the file.
// Any thread may use an instance. Access to one file is serialised by a lock per path (shared
// by every instance on that path), and a write replaces the file through SafeReplace, so a crash
// or a full disk never leaves a cut-down file.
//
// File format: one "key|value" line per entry, sorted by key (byte order), LF line ends, no
// header, no escaping. Neither key nor value can hold "|" or a line break; an entry with an
// empty value reads back as missing.
class PreferencesUtil {
public:
    PreferencesUtil() = default;
    PreferencesUtil(const PreferencesUtil&) = delete;
    PreferencesUtil& operator=(const PreferencesUtil&) = delete;
    virtual ~PreferencesUtil() = default;

    // Points the instance at the application file "preferences.txt" for an empty name, else at
    // "preferences/<name>_preferences.txt" (the folder is created when missing). Only the last
    // path component of the name is used, so the file stays inside the "preferences" folder.
    // Leaves the path unchanged, with an error line, when there is no per-user data folder.
    void init(const std::string& name);

    // Adds every entry of the file to out (later lines win); nothing when it cannot be read.
    void readAll(std::map<std::string, std::string>& out) const;
    std::string getString(const std::string& key, const std::string& defaultValue) const;
    // The value as a base-10 int (leading blanks and a sign allowed, digits up to the first
    // other character); defaultValue when missing, without digits or outside the int range.
    int getInt(const std::string& key, int defaultValue) const;
    // Stores the value under the key (numbers as their decimal text). False with one log line,
    // and nothing written, for a key holding a line break (CR or LF) or "|", a value holding a
    // line break, or a file that could not be replaced; false without a word before init.
    bool setString(const std::string& key, const std::string& value);
    // Takes the entry out of the file; the file is rewritten only when it held the key. False
    // when it held the key and could not be replaced, or before init.
    bool remove(const std::string& key);

    // The file's full path; empty before a successful init.
    std::string path() const;

private:
    void readLocked(const std::string& path, std::map<std::string, std::string>& out) const;

    mutable std::mutex mPathLock;  // guards mPath: init may re-target while others read
    std::string mPath;
};

}  // namespace Editor

// The application's preferences, initialised by the main window at start.
extern Editor::PreferencesUtil gAppPreferences;
// The preferences of the media that is open, re-initialised whenever a media is opened.
extern Editor::PreferencesUtil gMediaPreferences;

// getInt on gMediaPreferences.
int getMediaPrefInt(const std::string& key, int defaultValue);
// The value of gMediaPreferences as a float (strtof rules); defaultValue when missing, not a
// number or out of range.
float getMediaPrefFloat(const std::string& key, float defaultValue);
// The value of gMediaPreferences as a base-10 64-bit integer (strtoll rules, the whole text);
// defaultValue when missing, not a number or out of range. Media times in microseconds pass
// 2^31 after 35 minutes, so they are read with this rather than getMediaPrefInt.
long long getMediaPrefInt64(const std::string& key, long long defaultValue);
// Stores the value printed with "%f" as the key's text in gMediaPreferences.
bool setMediaPrefFloat(const std::string& key, float value);
