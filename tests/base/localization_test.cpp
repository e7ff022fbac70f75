// The localisation table: loading, lookups with escapes and fallbacks, choosing the language and
// picking a name, on a small fixture table; and the table embedded in the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/EmbeddedLocalization.h"
#include "base/LocalizationTable.h"
#include "tests/support/TestSupport.h"

namespace {

// Each row shows one rule; "\u00e9" and "\u" are written as the table holds them.
const char kFixture[] =
    "tag,en,zh-CN,zh-TW,de,es,fr,it,ja,ko,pt\n"
    "hello,Hello,你好,妳好,Hallo,Hola,Bonjour,Ciao,こんにちは,,Olá\n"
    ",,,,,,,,,,\n"
    "\n"
    "onlyEnglish,Only English,,,,,,,,,\n"
    "twoLines,first\\nsecond,一\\n二,,,,,,,,\n"
    "comma,a\xEF\xBC\x8C"
    "b,甲\xEF\xBC\x8C乙,,,,,,,,\n"
    "icon,\\ue00eSettings,\\ue00e设置,,,,,,,,\n"
    "badEscape,tail\\u12,,,,,,,,,\n"
    "partialHex,x\\u41zzy,,,,,,,,,\n"
    "upperU,keep\\U0041,,,,,,,,,\n"
    "latin,caf\\u00e9,,,,,,,,,\n"
    "surrogate,\\ud83d,,,,,,,,,\n"
    "dup,first row,,,,,,,,,\n"
    "dup,second row,,,,,,,,,\n"
    "short,Short,短\n"
    "shortLong,A text longer than fifteen bytes\n"
    "long,Long,长,長,Lang,Largo,Long,Lungo,長い,길다,Longo,extra\n"
    "no comma line\n"
    "0end0,1,2,3,4,5,6,7,8,9,10";

class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override { loadLocalizationText(kFixture); }
    static std::string text(const char* tag) { return getLocalizedText(tag); }
    // setLanguage with its log lines captured.
    static std::string choose(const std::string& code) {
        ::testing::internal::CaptureStdout();
        setLanguage(code);
        return ::testing::internal::GetCapturedStdout();
    }
};

}  // namespace

TEST_F(LocalizationTest, EnglishIsCurrentAfterLoading) {
    EXPECT_EQ(text("hello"), "Hello");
    EXPECT_EQ(gLanguage, "");
    EXPECT_EQ(gCountry, "");
    EXPECT_FALSE(gNonChineseLanguage.load());
}

TEST_F(LocalizationTest, UnknownNullAndEmptyTags) {
    ASSERT_NE(getLocalizedText(nullptr), nullptr);
    EXPECT_EQ(text(nullptr), "");
    EXPECT_EQ(text("noSuchTag"), "");
    EXPECT_EQ(text("no comma line"), "");
    // The separator rows are stored under the empty tag and hold empty texts.
    EXPECT_EQ(text(""), "");
}

TEST_F(LocalizationTest, CellProcessing) {
    struct Case {
        const char* code;
        const char* tag;
        const char* expected;
    };
    const Case cases[] = {
        {"en", "twoLines", "first\nsecond"},
        {"en", "icon",
         "\xEE\x80\x8E"
         "Settings"},
        {"en", "badEscape", "tail\\u12"},
        {"en", "partialHex", "xAy"},
        {"en", "upperU", "keep\\U0041"},
        {"en", "latin", "caf\xC3\xA9"},
        {"en", "surrogate", "\xED\xA0\xBD"},
        {"en", "dup", "second row"},
        {"en", "comma", "a,b"},
        {"zh-CN", "twoLines", "一\n二"},
        {"zh-CN", "icon", "\xEE\x80\x8E设置"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.tag);
        loadLocalizationText(kFixture);
        choose(c.code);
        EXPECT_EQ(text(c.tag), c.expected);
    }
}

TEST_F(LocalizationTest, FullWidthCommaKeptOnlyForChinese) {
    choose("zh-CN");
    EXPECT_EQ(text("comma"), "甲\xEF\xBC\x8C乙");
    // Converted once, by the language of the first lookup, for every column.
    choose("en");
    EXPECT_EQ(text("comma"),
              "a\xEF\xBC\x8C"
              "b");

    loadLocalizationText(kFixture);
    choose("fr");
    EXPECT_EQ(text("comma"), "a,b");
    choose("zh-CN");
    EXPECT_EQ(text("comma"), "甲,乙");
}

TEST_F(LocalizationTest, EmptyCellsFallBackToEnglish) {
    choose("ko");
    EXPECT_EQ(text("hello"), "Hello");
    EXPECT_EQ(text("long"), "길다");
    choose("zh-TW");
    EXPECT_EQ(text("onlyEnglish"), "Only English");
    EXPECT_EQ(text("short"), "Short");  // the row ends before this column
    choose("zh-CN");
    EXPECT_EQ(text("short"), "短");
    choose("pt");
    EXPECT_EQ(text("long"), "Longo");  // the twelfth cell is ignored
}

TEST_F(LocalizationTest, ReturnedTextsStayPut) {
    choose("de");
    const char* first = getLocalizedText("hello");
    EXPECT_STREQ(first, "Hallo");
    for (const char* tag : {"twoLines", "icon", "latin", "long", "short", "dup"}) getLocalizedText(tag);
    choose("ja");
    EXPECT_STREQ(getLocalizedText("hello"), "こんにちは");
    choose("de");
    EXPECT_EQ(getLocalizedText("hello"), first);
    EXPECT_STREQ(first, "Hallo");

    // A row that ends before the current column is processed again when another language asks
    // for it first; the texts handed out before (here a heap-held English text) stay valid.
    choose("en");
    const char* english = getLocalizedText("shortLong");
    choose("fr");
    EXPECT_EQ(getLocalizedText("shortLong"), english);
    choose("pt");
    EXPECT_EQ(getLocalizedText("shortLong"), english);
    EXPECT_STREQ(english, "A text longer than fifteen bytes");
}

TEST_F(LocalizationTest, LanguageChoiceTable) {
    struct Case {
        const char* code;
        const char* hello;     // text of "hello" in the chosen column
        const char* language;  // gLanguage
        const char* country;   // gCountry
        bool nonChinese;
        const char* logged;  // the "setLanguage" column, or null when none matched
    };
    const Case cases[] = {
        {"zh-TW", "妳好", "zh", "TW", false, "zh-TW"}, {"zh-CN", "你好", "zh", "CN", false, "zh-CN"},
        {"zh-HK", "你好", "zh", "HK", false, "zh-CN"}, {"zh", "你好", "zh", "", false, "zh-CN"},
        {"pt-BR", "Olá", "pt", "BR", true, "pt"},      {"en-US", "Hello", "en", "US", true, "en"},
        {"ko", "Hello", "ko", "", true, "ko"},         {"de", "Hallo", "de", "", true, "de"},
        {"es", "Hola", "es", "", true, "es"},          {"fr", "Bonjour", "fr", "", true, "fr"},
        {"it", "Ciao", "it", "", true, "it"},          {"ja", "こんにちは", "ja", "", true, "ja"},
        {"ru", "Hello", "ru", "", true, nullptr},      {"ru-RU", "Hello", "ru", "RU", true, nullptr},
        {"z", "你好", "z", "", true, "zh-CN"},  // a code is matched as a substring
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string log = choose(c.code);
        EXPECT_EQ(text("hello"), c.hello);
        EXPECT_EQ(gLanguage, c.language);
        EXPECT_EQ(gCountry, c.country);
        EXPECT_EQ(gNonChineseLanguage.load(), c.nonChinese);
        EXPECT_NE(log.find("local contry[" + std::string(c.country) + "] languate[" + c.language + "]"),
                  std::string::npos)
            << log;
        if (c.logged) {
            EXPECT_NE(log.find(std::string("setLanguage ") + c.logged + "\n"), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("setLanguage"), std::string::npos) << log;
        }
    }
}

TEST_F(LocalizationTest, EmptyCodeFollowsTheSystemLocale) {
    // The test runner fixes LANG and LC_ALL; the system's preferred locale comes from them.
    choose("fr");
    unsetenv("LANGUAGE");
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    std::string log = choose("");
    EXPECT_EQ(gLanguage, "de");
    EXPECT_EQ(gCountry, "DE");
    EXPECT_TRUE(gNonChineseLanguage.load());
    EXPECT_EQ(text("hello"), "Hallo");
    EXPECT_NE(log.find("setLanguage de\n"), std::string::npos) << log;

    setenv("LC_ALL", "zh_TW.UTF-8", 1);
    setenv("LANG", "zh_TW.UTF-8", 1);
    choose("");
    EXPECT_EQ(gLanguage, "zh");
    EXPECT_EQ(text("hello"), "妳好");

    // No usable system locale: the language stays as it was, the country is cleared.
    setenv("LC_ALL", "C", 1);
    setenv("LANG", "C", 1);
    choose("");
    EXPECT_EQ(gLanguage, "zh");
    EXPECT_EQ(gCountry, "");
    EXPECT_EQ(text("hello"), "你好");

    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("LANG", "C.UTF-8", 1);
}

TEST_F(LocalizationTest, PickLocalizedName) {
    const std::map<std::string, std::string> enOnly = {{"en", "Vivid"}, {"zh-CN", ""}};
    choose("zh-CN");
    EXPECT_EQ(pickLocalizedName(enOnly), "");
    choose("fr");
    EXPECT_EQ(pickLocalizedName(enOnly), "Vivid");

    const std::map<std::string, std::string> names = {
        {"de", "Lebhaft"}, {"en", "Vivid"}, {"zh-CN", "鲜艳"}, {"zh-TW", "鮮豔"}};
    struct Case {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"zh-TW", "鮮豔"}, {"zh-CN", "鲜艳"},    {"zh-HK", "鲜艳"}, {"zh", "鲜艳"},
        {"de", "Lebhaft"}, {"de-AT", "Lebhaft"}, {"ja", "Vivid"},   {"en-GB", "Vivid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        choose(c.code);
        EXPECT_EQ(pickLocalizedName(names), c.expected);
    }
    choose("ja");
    EXPECT_EQ(pickLocalizedName({{"zh-CN", "鲜艳"}}), "");
    choose("zh-HK");
    EXPECT_EQ(pickLocalizedName({{"en", "Vivid"}}), "");
    EXPECT_EQ(pickLocalizedName({}), "");
}

TEST_F(LocalizationTest, NothingBeforeAHeader) {
    loadLocalizationText("");
    EXPECT_EQ(text("hello"), "");
    choose("de");
    EXPECT_EQ(text("hello"), "");
}

TEST(EmbeddedLocalization, MatchesTheCsvFile) {
    std::ifstream file(orvex::test::sourcePath("assets/localization/strings.csv"), std::ios::binary);
    ASSERT_TRUE(file);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(std::string(embeddedLocalizationCsv()), content.str());
}

TEST(EmbeddedLocalization, TableIsWellFormed) {
    // Every row of the shipped table has the header's eleven cells and no quoting or carriage
    // return; the last row is the end marker.
    const std::string csv(embeddedLocalizationCsv());
    EXPECT_EQ(csv.find('\r'), std::string::npos);
    std::vector<std::string> lines;
    std::stringstream in(csv);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "tag,en,zh-CN,zh-TW,de,es,fr,it,ja,ko,pt");
    EXPECT_EQ(lines.back(), "0end0,1,2,3,4,5,6,7,8,9,10");
    for (size_t i = 0; i < lines.size(); ++i) {
        size_t commas = 0;
        for (char ch : lines[i]) commas += ch == ',';
        EXPECT_EQ(commas, 10u) << "line " << i + 1 << ": " << lines[i];
    }
}

TEST(EmbeddedLocalization, LoadsWithItsEndRow) {
    loadLocalization();
    const char* codes[] = {"en", "zh-CN", "zh-TW", "de", "es", "fr", "it", "ja", "ko", "pt"};
    for (int i = 0; i < 10; ++i) {
        setLanguage(codes[i]);
        EXPECT_EQ(std::string(getLocalizedText("0end0")), std::to_string(i + 1)) << codes[i];
    }
    setLanguage("en");
    EXPECT_STRNE(getLocalizedText("FollowSystemTip"), "");
}
