#include "base/LocalizationTable.h"

#include <SDL.h>

#include <cstdlib>
#include <memory>

#include "assets/EmbeddedLocalization.h"
#include "base/Log.h"
#include "base/PlatformUtils.h"

std::string gLanguage;
std::string gCountry;
std::atomic<bool> gNonChineseLanguage{false};

namespace {

// Constant-initialised, so a lookup from another static initialiser that runs before the table is
// loaded finds no table and returns "".
LocalizationTable* gTable = nullptr;

constexpr int kEnglishColumn = 1;

// Owns the table from static initialisation to program exit.
struct TableOwner {
    TableOwner() { loadLocalization(); }
    ~TableOwner() {
        delete gTable;
        gTable = nullptr;
    }
} gTableOwner;

// The cells between commas; an empty cell after a final comma counts.
std::vector<std::string> splitCells(const std::string& line) {
    std::vector<std::string> cells;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        if (comma == std::string::npos) {
            cells.push_back(line.substr(start));
            return cells;
        }
        cells.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

bool chineseLanguage() {
    return gLanguage.size() >= 2 && gLanguage.find("zh") != std::string::npos;
}

// A cell as the user sees it: line breaks, commas for non-Chinese texts, and "\uXXXX" units.
std::string processCell(std::string cell) {
    replaceAll(cell, "\\n", "\n");
    if (!chineseLanguage()) replaceAll(cell, "\xEF\xBC\x8C", ",");
    size_t pos = 0;
    while ((pos = cell.find("\\u", pos)) != std::string::npos) {
        if (cell.size() - pos >= 6) {
            // Read like a base-16 text-to-integer conversion: a partial parse counts ("e0zz" is 0xe0).
            const std::string digits = cell.substr(pos + 2, 4);
            char* end = nullptr;
            const long value = std::strtol(digits.c_str(), &end, 16);
            if (end != digits.c_str()) {
                // One unit never forms a pair, so the conversion cannot throw; a lone surrogate
                // takes its three-byte form.
                const std::wstring unit(1, static_cast<wchar_t>(value & 0xFFFF));
                cell.replace(pos, 6, utf16ToUtf8(unit));
            }
        }
        ++pos;
    }
    return cell;
}

}  // namespace

void loadLocalization() {
    loadLocalizationText(embeddedLocalizationCsv());
}

void loadLocalizationText(std::string_view text) {
    auto table = std::make_unique<LocalizationTable>();
    gNonChineseLanguage = false;
    gLanguage.clear();
    gCountry.clear();

    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string line(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        if (table->columnCaches.empty()) {
            table->headerCodes = splitCells(line);
            table->columnCaches.resize(table->headerCodes.size());
            continue;
        }
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        table->rows[line.substr(0, comma)] = line;
    }
    if (static_cast<int>(table->columnCaches.size()) > kEnglishColumn) table->currentColumn = kEnglishColumn;

    delete gTable;
    gTable = table.release();
}

const char* getLocalizedText(const char* tag) {
    LocalizationTable* table = gTable;
    if (!tag || !table || table->currentColumn < 0) return "";
    auto& current = table->columnCaches[table->currentColumn];
    auto cached = current.find(tag);
    if (cached == current.end()) {
        auto row = table->rows.find(tag);
        if (row == table->rows.end()) return "";
        // A row shorter than the header leaves later columns without an entry, so another
        // language may come here again for the same tag. Entries already cached are kept as
        // they are: texts handed out earlier point into them.
        const std::vector<std::string> cells = splitCells(row->second);
        for (size_t c = 0; c < cells.size() && c < table->columnCaches.size(); ++c) {
            auto& cache = table->columnCaches[c];
            if (cache.find(tag) == cache.end()) cache.emplace(tag, processCell(cells[c]));
        }
        cached = current.find(tag);
        if (cached == current.end()) cached = current.emplace(tag, std::string()).first;
    }
    if (!cached->second.empty()) return cached->second.c_str();
    return table->columnCaches[kEnglishColumn][tag].c_str();
}

void setLanguage(const std::string& code) {
    LocalizationTable* table = gTable;
    gCountry.clear();
    if (table) table->currentColumn = -1;

    if (!code.empty()) {
        const size_t dash = code.find('-');
        if (dash == std::string::npos) {
            gLanguage = code;
        } else {
            gLanguage = code.substr(0, dash);
            gCountry = code.substr(dash + 1);
        }
    } else if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
        if (locales[0].language && locales[0].language[0]) {
            gLanguage = locales[0].language;
            if (gLanguage.size() > 2) gLanguage.resize(2);
        }
        if (locales[0].language && locales[0].country) gCountry = locales[0].country;
        SDL_free(locales);
    }

    logInfo("local contry[%s] languate[%s]", gCountry.c_str(), gLanguage.c_str());
    gNonChineseLanguage = !chineseLanguage();
    if (!table) return;

    const int columns = static_cast<int>(table->headerCodes.size());
    int chosen = -1;
    if (!gCountry.empty()) {
        for (int c = 1; c < columns && chosen < 0; ++c) {
            if (table->headerCodes[c].find(gCountry) != std::string::npos) chosen = c;
        }
    }
    if (chosen < 0) {
        for (int c = 1; c < columns && chosen < 0; ++c) {
            if (table->headerCodes[c].find(gLanguage) != std::string::npos) chosen = c;
        }
    }
    if (chosen >= 0) {
        logInfo("setLanguage %s", table->headerCodes[chosen].c_str());
        table->currentColumn = chosen;
    } else if (columns > kEnglishColumn) {
        table->currentColumn = kEnglishColumn;
    }
}

std::string pickLocalizedName(const std::map<std::string, std::string>& names) {
    if (!gCountry.empty()) {
        for (const auto& [key, value] : names) {
            if (key.find(gCountry) != std::string::npos && !value.empty()) return value;
        }
    }
    for (const auto& [key, value] : names) {
        if (key.find(gLanguage) != std::string::npos && !value.empty()) return value;
    }
    auto fallback = names.find(gNonChineseLanguage.load() ? "en" : "zh-CN");
    return fallback == names.end() ? std::string() : fallback->second;
}
