#include "panels/ExplorerTexts.h"

#include <cstdio>

#include "base/LocalizationTable.h"

namespace Editor {

std::string durationText(int64_t durationUs) {
    const long long minutes = durationUs / 60000000;
    const long long seconds = durationUs / 1000000 - minutes * 60;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld", minutes, seconds);
    return text;
}

std::string dateHeaderText(const std::tm& date) {
    if (date.tm_year == 0) return "FolderOption";
    if (date.tm_year == 1) return "UndatedTip";
    return std::to_string(date.tm_year + 1900) + getLocalizedText("YearTip") +
           std::to_string(date.tm_mon + 1) + getLocalizedText("MonthTip");
}

std::string shortenExplorerName(const std::string& name,
                                const std::function<int(const std::string&)>& linesOf) {
    std::string kept = name;
    std::string shown = name;
    int lines = linesOf(shown);
    while (lines > 4 && kept.size() >= 8) {
        size_t cut = kept.size() - (lines == 5 ? 1 : 8);
        // Never inside a character: back to a byte that is not a continuation byte.
        while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80) --cut;
        kept.resize(cut);
        shown = kept + "...";
        lines = linesOf(shown);
    }
    return shown;
}

}  // namespace Editor
