// Properties files: key and value splitting, escapes and the integer reading.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "base/Properties.h"
#include "tests/support/TestSupport.h"

namespace {

std::string writeFile(const std::string& name, const std::string& content) {
    const std::string path = (orvex::test::tempDir() / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Runs fn with standard output captured (through a temporary file) and returns what it printed.
template <typename Fn>
std::string captureStdout(Fn fn) {
    std::fflush(stdout);
    const std::string path = (orvex::test::tempDir() / "stdout.txt").string();
    FILE* file = std::fopen(path.c_str(), "w+");
    const int saved = dup(fileno(stdout));
    dup2(fileno(file), fileno(stdout));
    fn();
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    std::fclose(file);
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Properties, KeysAndValues) {
    const std::string path = writeFile("a.properties",
                                       "a=1\n"
                                       "a=2\n"
                                       "b : 3\n"
                                       "c 4\n"
                                       "d=\n"
                                       "hex=0x10\n"
                                       "oct=010\n"
                                       "word=abc\n"
                                       "esc\\=aped\\:key\\ x=tab\\there\n"
                                       "line\\nfeed=\\r\\n\\f\\q\n"
                                       "trail=v  \n"
                                       "crlf=5\r\n"
                                       "colon:=x\n"
                                       "sp =  = y\n"
                                       "justkey\n");
    struct Case {
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"a", "1"},                       // the first matching line wins
        {"b", "3"},                       // blanks around the separator
        {"c", "4"},                       // a blank ends the key
        {"d", ""},                        // empty value
        {"esc=aped:key x", "tab\there"},  // escaped separators and blank stay in the key
        {"line\nfeed", "\r\n\fq"},        // escapes in key and value; "\q" is "q"
        {"trail", "v  "},                 // trailing blanks stay
        {"crlf", "5"},                    // CR of a CR LF line is no part of the value
        {"colon", "=x"},                  // only one separator is skipped
        {"sp", "= y"},                    // blank ended the key, then "=" skipped once, not twice
        {"justkey", ""},
        {"missing", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(readProperty(path, c.key), c.value) << c.key;
    EXPECT_EQ(readProperty((orvex::test::tempDir() / "none").string(), "a"), "");
}

TEST(Properties, IntegerValues) {
    const std::string path = writeFile("i.properties", "a=1\nd=\nhex=0x10\noct=010\nneg=-7\nword=abc\n");
    struct Case {
        const char* key;
        int value;
    };
    const Case cases[] = {{"a", 1},    {"d", 500},  {"hex", 16},     {"oct", 8},
                          {"neg", -7}, {"word", 0}, {"missing", 500}};
    for (const auto& c : cases) EXPECT_EQ(readPropertyInt(path, c.key), c.value) << c.key;
    EXPECT_EQ(readPropertyInt((orvex::test::tempDir() / "none").string(), "a"), 500);
}

TEST(Properties, UnicodeEscapesAreDroppedAndMalformedOnesLogged) {
    struct Case {
        std::string in;
        std::string out;
        int malformed;  // expected "Malformed" log lines
    };
    const Case cases[] = {
        {"a\\u0041b", "ab", 0},
        {"a\\u00zzb", "ab", 2},  // two bad digits, the six characters are still dropped
        {"a\\uqqqqb", "ab", 4},
        {"a\\u12", "a", 2},  // cut off by the end: nothing beyond the text is read
        {"a\\u", "a", 4},
        {"end\\", "end", 0},  // a lone backslash at the end stands for nothing
    };
    for (const auto& c : cases) {
        std::string out = ">";
        const std::string log =
            captureStdout([&] { unescapePropertyValue(c.in, out, 0, static_cast<int>(c.in.size())); });
        EXPECT_EQ(out, ">" + c.out) << c.in;
        int lines = 0;
        for (size_t at = log.find("Malformed \\uxxxx encoding.\n"); at != std::string::npos;
             at = log.find("Malformed \\uxxxx encoding.\n", at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, c.malformed) << c.in;
    }
}

TEST(Properties, UnescapeRangeIsClippedToTheText) {
    std::string out;
    unescapePropertyValue("abcdef", out, 2, 3);
    EXPECT_EQ(out, "cde");
    out.clear();
    unescapePropertyValue("abcdef", out, 4, 100);
    EXPECT_EQ(out, "ef");
    out.clear();
    unescapePropertyValue("abc", out, 5, 2);
    unescapePropertyValue("abc", out, -1, 2);
    EXPECT_EQ(out, "");
    out.clear();
    unescapePropertyValue("a\\tb", out, 0, 2);  // the range ends between backslash and "t"
    EXPECT_EQ(out, "a");
}
