// Every localisation tag that the program's sources hand to a text-showing call, or write as a
// layout's "text" value, has a row in the embedded table. A missing row shows the bare tag on
// screen, so this is checked over the whole source tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "assets/EmbeddedLocalization.h"

namespace {

struct Use {
    std::string tag;
    int line = 0;
};

bool isIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A tag is a short ASCII identifier; anything else given to a label is shown as written.
bool looksLikeTag(std::string_view s) {
    if (s.empty() || s.size() > 63 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!isIdentChar(c)) return false;
    return true;
}

// The source with comments blanked (newlines kept, so line numbers stay right). String, character
// and raw string literals are kept as they are.
std::string stripComments(const std::string& src) {
    std::string out = src;
    size_t i = 0;
    const size_t n = src.size();
    while (i < n) {
        char c = src[i];
        if (c == 'R' && i + 1 < n && src[i + 1] == '"' &&
            (i == 0 || !isIdentChar(src[i - 1]) || src[i - 1] == '8')) {
            size_t open = src.find('(', i + 2);
            if (open == std::string::npos) break;
            std::string close = ")" + src.substr(i + 2, open - i - 2) + "\"";
            size_t end = src.find(close, open);
            i = end == std::string::npos ? n : end + close.size();
        } else if (c == '"' || c == '\'') {
            for (++i; i < n && src[i] != c; ++i)
                if (src[i] == '\\') ++i;
            ++i;
        } else if (c == '/' && i + 1 < n && src[i + 1] == '/') {
            for (; i < n && src[i] != '\n'; ++i) out[i] = ' ';
        } else if (c == '/' && i + 1 < n && src[i + 1] == '*') {
            for (; i < n && !(src[i] == '*' && i + 1 < n && src[i + 1] == '/'); ++i)
                if (src[i] != '\n') out[i] = ' ';
            if (i < n) out[i] = out[i + 1] = ' ';
            i += 2;
        } else {
            ++i;
        }
    }
    return out;
}

// Skips one literal starting at i (a quote or a raw-string R) and returns the index after it.
size_t skipLiteral(const std::string& s, size_t i) {
    if (s[i] == 'R') {
        size_t open = s.find('(', i + 2);
        if (open == std::string::npos) return s.size();
        std::string close = ")" + s.substr(i + 2, open - i - 2) + "\"";
        size_t end = s.find(close, open);
        return end == std::string::npos ? s.size() : end + close.size();
    }
    char q = s[i];
    for (++i; i < s.size() && s[i] != q; ++i)
        if (s[i] == '\\') ++i;
    return i + 1;
}

// The top-level arguments of the call whose opening parenthesis is at `open`.
std::vector<std::string> splitArguments(const std::string& s, size_t open) {
    std::vector<std::string> args;
    int depth = 0;
    size_t start = open + 1;
    for (size_t i = open; i < s.size();) {
        char c = s[i];
        if (c == '"' || c == '\'' ||
            (c == 'R' && i + 1 < s.size() && s[i + 1] == '"' && !isIdentChar(s[i - 1]))) {
            i = skipLiteral(s, i);
            continue;
        }
        if (c == '(' || c == '{' || c == '[') ++depth;
        if (c == ')' || c == '}' || c == ']') {
            if (--depth == 0) {
                args.push_back(s.substr(start, i - start));
                return args;
            }
        }
        if (c == ',' && depth == 1) {
            args.push_back(s.substr(start, i - start));
            start = i + 1;
        }
        ++i;
    }
    return {};
}

// The text of an argument that is exactly one ordinary string literal, else nothing.
bool literalArgument(const std::string& arg, std::string* text) {
    size_t b = arg.find_first_not_of(" \t\r\n");
    size_t e = arg.find_last_not_of(" \t\r\n");
    if (b == std::string::npos || arg[b] != '"' || arg[e] != '"' || e == b) return false;
    std::string inner = arg.substr(b + 1, e - b - 1);
    if (inner.find('"') != std::string::npos) return false;
    *text = inner;
    return true;
}

int lineOf(const std::string& s, size_t pos) {
    return 1 + static_cast<int>(std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

// The calls that show a text given as a tag, and which of their arguments are texts. The message
// dialog's option key (its last argument) names a preference, not a text, so it is left out.
struct TextCall {
    const char* name;
    std::vector<size_t> textArguments;
};
const TextCall kTextCalls[] = {
    {"getLocalizedText", {0}},
    {"setText", {0}},
    {"showToast", {0}},
    {"showMessageDialog", {0, 1, 3, 4}},
    {"MessageDialog", {1, 2, 4, 5}},
    {"TextLabel", {4}},
};

// Every tag-like text in `source` given to one of the calls above or written as a layout "text"
// value (plain JSON in a raw string, or escaped in an ordinary string literal).
std::vector<Use> findTagUses(const std::string& rawSource) {
    const std::string s = stripComments(rawSource);
    std::vector<Use> uses;
    for (const TextCall& call : kTextCalls) {
        const std::string name = call.name;
        for (size_t pos = s.find(name); pos != std::string::npos; pos = s.find(name, pos + 1)) {
            if (pos > 0 && isIdentChar(s[pos - 1])) continue;
            size_t open = pos + name.size();
            while (open < s.size() && (s[open] == ' ' || s[open] == '\t')) ++open;
            if (open >= s.size() || s[open] != '(') continue;
            std::vector<std::string> args = splitArguments(s, open);
            for (size_t index : call.textArguments) {
                std::string text;
                if (index < args.size() && literalArgument(args[index], &text) && looksLikeTag(text))
                    uses.push_back({text, lineOf(s, pos)});
            }
        }
    }
    // "text": "tag" and \"text\":\"tag\".
    const std::string key = "text";
    for (size_t pos = s.find(key); pos != std::string::npos; pos = s.find(key, pos + 1)) {
        if (pos == 0 || s[pos - 1] != '"' || pos + key.size() >= s.size() ||
            (s[pos + key.size()] != '"' && s[pos + key.size()] != '\\'))
            continue;
        size_t i = pos + key.size();
        auto skip = [&](std::string_view chars) {
            while (i < s.size() && chars.find(s[i]) != std::string_view::npos) ++i;
        };
        skip("\\\"");
        skip(" \t");
        if (i >= s.size() || s[i] != ':') continue;
        ++i;
        skip(" \t");
        if (i < s.size() && s[i] == '\\') ++i;
        if (i >= s.size() || s[i] != '"') continue;
        size_t start = ++i;
        while (i < s.size() && s[i] != '"' && s[i] != '\\') ++i;
        std::string text = s.substr(start, i - start);
        if (looksLikeTag(text)) uses.push_back({text, lineOf(s, pos)});
    }
    return uses;
}

std::set<std::string> tableTags() {
    std::set<std::string> tags;
    std::stringstream in{std::string(embeddedLocalizationCsv())};
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        size_t comma = line.find(',');
        if (comma != std::string::npos && comma > 0) tags.insert(line.substr(0, comma));
    }
    return tags;
}

std::set<std::string> tagsOf(const std::string& source) {
    std::set<std::string> out;
    for (const Use& use : findTagUses(source)) out.insert(use.tag);
    return out;
}

TEST(LocalizationTagScan, FindsTagsInTextCallsAndLayouts) {
    struct Case {
        const char* what;
        const char* source;
        std::set<std::string> tags;
    } cases[] = {
        {"lookup and label",
         R"src(getLocalizedText("notifiInfo"); label->setText("opening");)src",
         {"notifiInfo", "opening"}},
        {"plain texts and variables are not tags",
         R"src(label.setText("1.0x"); setText("00:00"); setText(name); getLocalizedText(tag);)src",
         {}},
        {"dialog texts without its option key",
         R"src(MainWindow::showMessageDialog("notifiInfo", "OpenFileFailTip",
                   [this](bool ok) { onAnswer(ok, 1); }, "ConfirmOption", nullptr, "high_speed_lag");)src",
         {"notifiInfo", "OpenFileFailTip", "ConfirmOption"}},
        {"dialog constructor",
         R"src(new MessageDialog(this, nullptr, "trimInfo", {}, "getInfo", nullptr, nullptr);)src",
         {"trimInfo", "getInfo"}},
        {"label constructor",
         R"src(TextLabel(parent, UIRect(0, 1, 0, 1), 0, -20, "opening", 14, white, 10000, 1, 0);)src",
         {"opening"}},
        {"toast", R"src(showToast("DownloadPauseTip", false);)src", {"DownloadPauseTip"}},
        {"raw layout text",
         "R\"({\"ui001\": {\"text\": \"userOptionTip\", \"size\": 14}})\"",
         {"userOptionTip"}},
        {"escaped layout text", R"src("{\"ui000\":{\"text\":\"PhotoInfo\"}}")src", {"PhotoInfo"}},
        {"comments are skipped", "// setText(\"NotATag\")\n/* getLocalizedText(\"Nor\") */ x();", {}},
        {"a longer name that ends in a call name", R"src(resetText("Reset"); mySetText("x");)src", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(tagsOf(c.source), c.tags) << c.what;
}

TEST(LocalizationTagScan, EveryTagInTheSourcesIsInTheTable) {
    namespace fs = std::filesystem;
    const std::set<std::string> table = tableTags();
    const fs::path root = ORVEX_SOURCE_DIR;
    // Program sources only: tests use fixture tags of their own, tools show no UI texts.
    const std::set<std::string> skipped = {"tests", "tools", "cmake", "scripts", ".git", ".ci"};
    std::vector<std::string> missing;
    for (const fs::directory_entry& top : fs::directory_iterator(root)) {
        if (!top.is_directory() || skipped.count(top.path().filename().string())) continue;
        if (top.path().filename().string().rfind("build", 0) == 0) continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top.path())) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".json")) continue;
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream content;
            content << file.rdbuf();
            for (const Use& use : findTagUses(content.str())) {
                if (!table.count(use.tag))
                    missing.push_back(fs::relative(entry.path(), root).string() + ":" +
                                      std::to_string(use.line) + " " + use.tag);
            }
        }
    }
    for (const std::string& m : missing) ADD_FAILURE() << "tag without a table row: " << m;
}

TEST(LocalizationTagScan, TableRowsAreUniqueAndFullyTranslated) {
    // Each tag has one row, and every language column of a tag with an English text is filled,
    // so no language falls back to English by accident.
    std::stringstream in{std::string(embeddedLocalizationCsv())};
    std::string line;
    std::getline(in, line);
    std::set<std::string> seen;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
        if (!line.empty() && line.back() == ',') cells.push_back("");
        ASSERT_EQ(cells.size(), 11u) << line;
        if (cells[0].empty()) continue;
        EXPECT_TRUE(seen.insert(cells[0]).second) << "repeated tag " << cells[0];
        if (cells[1].empty()) continue;
        for (size_t c = 2; c < cells.size(); ++c)
            EXPECT_FALSE(cells[c].empty()) << cells[0] << " column " << c;
    }
}

}  // namespace
