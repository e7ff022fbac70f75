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

namespace {

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The code point of the UTF-8 character that starts at `at` (0 for a broken one).
char32_t codePointAt(const std::string& text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + size_t(length) > text.size()) return 0;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[at + size_t(i)]) & 0x3F);
    return c;
}

// The last character's code point.
char32_t lastCodePoint(const std::string& text) {
    size_t at = text.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return codePointAt(text, at);
}

// Chinese, Japanese and Korean script and full-width punctuation: Chinese and Japanese set no
// spaces, and where Korean wants one (between words, not before a counter) its texts hold it.
bool setsNoSpaces(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

bool isSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == 0x3000;
}

}  // namespace

std::string dateHeaderText(const std::tm& date) {
    if (date.tm_year == 0) return "FolderOption";
    if (date.tm_year == 1) return "UndatedTip";
    const int month = date.tm_mon >= 0 && date.tm_mon < 12 ? date.tm_mon + 1 : 1;
    std::string text = getLocalizedText("MonthYearFormat");
    replaceAll(text, "{month}", getLocalizedText(("MonthName" + std::to_string(month)).c_str()));
    replaceAll(text, "{year}", std::to_string(date.tm_year + 1900));
    return text;
}

std::string joinedText(const std::string& first, const std::string& second) {
    if (first.empty() || second.empty()) return first + second;
    const char32_t before = lastCodePoint(first), after = codePointAt(second, 0);
    const bool closing = after == '?' || after == '!' || after == '.' || after == ',' || after == ':' ||
                         after == ';' || after == ')';
    if (isSpace(before) || isSpace(after) || closing || setsNoSpaces(before) || setsNoSpaces(after))
        return first + second;
    return first + " " + second;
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
