#pragma once
// The texts of the explorer's rows: a tile's duration, a header's month, and a name shortened
// to four lines. Any thread, except that dateHeaderText reads the current language's table.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace Editor {

// "%02lld:%02lld" of whole minutes and the seconds left; minutes are not limited to two digits
// (83:07, 100:05).
std::string durationText(int64_t durationUs);

// The header of a month: "FolderOption" for year 1900 (folders), "UndatedTip" for 1901 (media
// without a date), else year, localised "YearTip", month (1-12), localised "MonthTip".
std::string dateHeaderText(const std::tm& date);

// The name cut until it fits four lines. `linesOf` shows a text and answers how many lines it
// takes. While more than four and the kept text has at least 8 bytes: five lines drop one byte,
// more drop eight, the cut moved back to a character's first byte; the label then shows the
// kept text and "...". Returns the text last shown.
std::string shortenExplorerName(const std::string& name,
                                const std::function<int(const std::string&)>& linesOf);

}  // namespace Editor
