// The embedded font opens with SDL_ttf and holds the glyphs the interface texts need.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstring>

#include "assets/EmbeddedFont.h"

namespace {

// Opens the font embedded in the program from memory for each test and closes it afterwards. The
// tests check the file's leading bytes, the presence of sample characters and of the icon range
// U+E000 to U+E00E, and that the icons have a visible extent. TearDown also runs after a failed
// SetUp, so it tests mFont before closing it, and the font has to be closed before TTF_Quit.
class EmbeddedFont : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        SDL_RWops* stream = SDL_RWFromConstMem(gEmbeddedFontData, int(gEmbeddedFontSize));
        // The 1 hands the stream to SDL_ttf, which closes it itself, so the fixture never does.
        mFont = TTF_OpenFontRW(stream, 1, 10);
        ASSERT_NE(mFont, nullptr) << TTF_GetError();
    }
    void TearDown() override {
        if (mFont) TTF_CloseFont(mFont);
        TTF_Quit();
    }
    TTF_Font* mFont = nullptr;
};

TEST_F(EmbeddedFont, IsATrueTypeFile) {
    ASSERT_GT(gEmbeddedFontSize, 12u);
    const unsigned char sfnt[4] = {0, 1, 0, 0};
    EXPECT_EQ(std::memcmp(gEmbeddedFontData, sfnt, 4), 0);
}

TEST_F(EmbeddedFont, CoversEveryScriptAndTheIconGlyphs) {
    struct Case {
        const char* what;
        Uint32 codePoint;
    } cases[] = {
        {"Latin", 'A'},         {"Latin accent", 0x00E9}, {"German sharp s", 0x00DF},
        {"simplified", 0x8BBE}, {"traditional", 0x8A2D},  {"hiragana", 0x3042},
        {"katakana", 0x30AB},   {"hangul", 0xD55C},       {"degree sign", 0x00B0},
    };
    for (const auto& c : cases) EXPECT_TRUE(TTF_GlyphIsProvided32(mFont, c.codePoint)) << c.what;
    for (Uint32 icon = 0xE000; icon <= 0xE00E; ++icon)
        EXPECT_TRUE(TTF_GlyphIsProvided32(mFont, icon)) << std::hex << icon;
}

TEST_F(EmbeddedFont, IconGlyphsHaveInk) {
    // At the fixture's size of 10 an icon could hardly exceed the 10 pixel limits below.
    ASSERT_EQ(TTF_SetFontSize(mFont, 48), 0);
    for (Uint32 icon = 0xE000; icon <= 0xE00E; ++icon) {
        int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
        ASSERT_EQ(TTF_GlyphMetrics32(mFont, icon, &minX, &maxX, &minY, &maxY, &advance), 0);
        EXPECT_GT(maxX - minX, 10) << std::hex << icon;
        EXPECT_GT(maxY - minY, 10) << std::hex << icon;
        EXPECT_GT(advance, 0) << std::hex << icon;
    }
}

}  // namespace
