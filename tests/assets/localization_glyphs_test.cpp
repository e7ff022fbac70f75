// Every text of every language column of the embedded table renders with the embedded font:
// each code point the program would hand to the font has a glyph of its own (SDL_ttf has no
// fallback fonts, so a missing glyph shows as an empty box).
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assets/EmbeddedFont.h"
#include "assets/EmbeddedLocalization.h"
#include "base/LocalizationTable.h"

namespace {

// Decodes UTF-8; a malformed sequence yields U+FFFD so that it is reported, not skipped.
std::vector<Uint32> codePoints(const std::string& s) {
    std::vector<Uint32> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        Uint32 cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(ok ? cp : 0xFFFD);
        i += ok ? static_cast<size_t>(extra) + 1 : 1;
    }
    return out;
}

std::vector<std::string> tableTags() {
    std::vector<std::string> tags;
    std::stringstream in{std::string(embeddedLocalizationCsv())};
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        size_t comma = line.find(',');
        if (comma != std::string::npos && comma > 0) tags.push_back(line.substr(0, comma));
    }
    return tags;
}

class LocalizationGlyphs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        SDL_RWops* stream = SDL_RWFromConstMem(gEmbeddedFontData, static_cast<int>(gEmbeddedFontSize));
        mFont = TTF_OpenFontRW(stream, 1, 12);
        ASSERT_NE(mFont, nullptr) << TTF_GetError();
        loadLocalization();
    }
    void TearDown() override {
        if (mFont) TTF_CloseFont(mFont);
        TTF_Quit();
        loadLocalization();
    }
    TTF_Font* mFont = nullptr;
};

TEST_F(LocalizationGlyphs, EveryTextOfEveryColumnHasItsGlyphs) {
    const char* codes[] = {"en", "zh-CN", "zh-TW", "de", "es", "fr", "it", "ja", "ko", "pt"};
    const std::vector<std::string> tags = tableTags();
    ASSERT_FALSE(tags.empty());
    // The check itself tells a missing glyph: an unassigned code point has none.
    ASSERT_FALSE(TTF_GlyphIsProvided32(mFont, 0x0378));
    // The texts exactly as labels get them: once as the first lookup under a Chinese UI (the
    // full-width comma kept) and once under a non-Chinese one (turned into ","), after the line
    // break and UTF-16 escapes were resolved.
    for (const char* firstLanguage : {"zh-CN", "en"}) {
        loadLocalization();
        setLanguage(firstLanguage);
        for (const std::string& tag : tags) getLocalizedText(tag.c_str());
        std::map<Uint32, std::set<std::string>> missing;  // code point -> where it occurs
        for (const char* code : codes) {
            setLanguage(code);
            for (const std::string& tag : tags) {
                const std::string text = getLocalizedText(tag.c_str());
                for (Uint32 cp : codePoints(text)) {
                    if (cp == '\n') continue;  // a line break, never drawn as a glyph
                    if (cp > 0xFFFF || !TTF_GlyphIsProvided32(mFont, cp))
                        missing[cp].insert(tag + "@" + code);
                }
            }
        }
        for (const auto& [cp, where] : missing) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
            ADD_FAILURE() << "first lookup under " << firstLanguage << ": no glyph for " << hex << " in "
                          << *where.begin() << " (" << where.size() << " texts)";
        }
    }
}

TEST_F(LocalizationGlyphs, IconEscapesBecomeTheirPrivateUseGlyphs) {
    // The escapes at the start of a few texts resolve to the font's icon glyphs, not to the
    // literal six characters.
    setLanguage("en");
    int icons = 0;
    for (const std::string& tag : tableTags()) {
        const std::string text = getLocalizedText(tag.c_str());
        EXPECT_EQ(text.find("\\u"), std::string::npos) << tag;
        for (Uint32 cp : codePoints(text)) {
            if (cp >= 0xE000 && cp <= 0xE00E) {
                ++icons;
                EXPECT_TRUE(TTF_GlyphIsProvided32(mFont, cp)) << tag;
            }
        }
    }
    EXPECT_GT(icons, 0);
}

TEST_F(LocalizationGlyphs, QuotedEnglishTextsAndIconPairs) {
    // Screens quote these English texts (some are joined to a name or a count with nothing in
    // between, so a changed space or case shows on screen).
    setLanguage("en");
    const std::map<std::string, std::string> english = {
        {"ios_fresh_down_hint", "Pull down to refresh"},
        {"ios_fresh_quickly_hint", "Release to refresh immediately"},
        {"CheckingUpdatesTip", "Checking for Updates..."},
        {"VersionTip", "Latest version already installed."},
        {"failed_to_detect_version", "Failed to detect version update"},
        {"bitrateQualityInfo", "Higher bitrate takes up more space but results in clearer quality"},
        {"hdExportCompatibilityInfo",
         "Insufficient device performance; it\u2019s recommended to export from the camera."},
        {"hdExportDeviceinfo", "Exporting HD videos may be slow due to device limitations"},
        {"fileSizeToInfo", "File size is approximately:"},
        {"ExportPanoVideoTip", "Export Stitched 360\u00B0Video"},
        {"DeleteInfo", "Delete"},
        {"FilesTip", "file(s)?"},
        {"AddressCopiedTip", "Address Copied"},
        {"CopiedFileAddressTip", "File Address(es) Copied"},
        {"CopiedTip", "Copied"},
        {"CopiedFileTip", "File(s) Copied"},
        {"YearTip", "-"},
        {"MonthTip", ""},
        {"conn_success",
         "\uE00C"
         "Connection Successful"},
        // A warning sign in front, U+E00E as the font draws it.
        {"AdminTip",
         "\uE00E"
         "Admin mode: Drag-and-drop disabled"},
        // Screens append their own glyph to this title, so the text carries none.
        {"Camera", "Camera"},
    };
    for (const auto& [tag, text] : english) EXPECT_EQ(getLocalizedText(tag.c_str()), text) << tag;
    // Each of the four escapes the table uses appears in front of some text.
    std::set<Uint32> leading;
    for (const std::string& tag : tableTags()) {
        const std::vector<Uint32> cps = codePoints(getLocalizedText(tag.c_str()));
        if (!cps.empty() && cps[0] >= 0xE000 && cps[0] <= 0xE00E) leading.insert(cps[0]);
    }
    EXPECT_EQ(leading, (std::set<Uint32>{0xE005, 0xE00C, 0xE00D, 0xE00E}));
}

}  // namespace
