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
// without a date), else the month as the language writes it ("June 2025", "2025年6月"): the
// localised "MonthYearFormat" with "{month}" replaced by the localised "MonthName1".."MonthName12"
// and "{year}" by the year.
std::string dateHeaderText(const std::tm& date);

// Two pieces of a message joined as the language needs them: with a space between, except where
// either side already has one, where the second piece starts with closing punctuation ("?", ".",
// ")"), or where the junction is Chinese, Japanese or Korean script (whose texts carry their own).
// "Delete" + "a.jpg" gives "Delete a.jpg"; "a.jpg" + "?" gives "a.jpg?"; "要删除" + "a.jpg" gives
// "要删除a.jpg".
std::string joinedText(const std::string& first, const std::string& second);

// The name cut until it fits four lines. `linesOf` shows a text and answers how many lines it
// takes. While more than four and the kept text has at least 8 bytes: five lines drop one byte,
// more drop eight, the cut moved back to a character's first byte; the label then shows the
// kept text and "...". Returns the text last shown.
std::string shortenExplorerName(const std::string& name,
                                const std::function<int(const std::string&)>& linesOf);

}  // namespace Editor
