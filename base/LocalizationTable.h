#pragma once

#include <atomic>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The table of every text the user sees: comma-separated UTF-8 lines, the first one the header
// "tag,en,zh-CN,zh-TW,de,es,fr,it,ja,ko,pt", then one line per tag with one cell per column. Cells
// hold no commas (texts write the full-width comma U+FF0C), "\n" stands for a line break and
// "\uXXXX" for one UTF-16 code unit. Empty cells fall back to English.
//
// Threads: the embedded table is loaded by a static initialiser before main; setLanguage and the
// lookups run on the UI thread. A text returned by getLocalizedText is never changed or freed
// before the table is loaded again (which only start-up and tests do), so any thread may keep and
// read it.
struct LocalizationTable {
    std::vector<std::string> headerCodes;               // the header's cells, in order
    std::unordered_map<std::string, std::string> rows;  // tag -> the whole line (the last one wins)
    // Per column, the processed cell of every tag looked up so far. Entries are only added.
    std::vector<std::unordered_map<std::string, std::string>> columnCaches;
    int currentColumn = -1;  // index into columnCaches; -1 none
};

// The current language code ("zh", "en", "de", ...), its country code ("CN", "TW", ...; may be
// empty) and whether the language is other than Chinese. The UI thread writes and reads the codes;
// the flag is also read by the update thread, hence atomic.
extern std::string gLanguage;
extern std::string gCountry;
extern std::atomic<bool> gNonChineseLanguage;

// Parses the table embedded in the program. Run once before main.
void loadLocalization();
// Parses `text` in the embedded table's format in place of the table (start-up and tests only:
// texts returned earlier become invalid). English is current afterwards, the language globals are
// cleared.
void loadLocalizationText(std::string_view text);

// The text of `tag` in the current language, English when that cell is empty, and "" (never null)
// for a null tag, a tag the table lacks, or before the table is loaded.
const char* getLocalizedText(const char* tag);

// Chooses the language from "language" or "language-COUNTRY", or from the system's preferred
// locale when `code` is empty. Posts nothing: the caller announces the change.
void setLanguage(const std::string& code);

// The name out of `names` (keyed by language code) that suits the current language; "" when none.
std::string pickLocalizedName(const std::map<std::string, std::string>& names);
