#pragma once
// The interface font: one TrueType file embedded in the program (Latin, Chinese, Japanese and
// Korean glyphs, and the icon glyphs U+E000 to U+E00E that texts carry inline).
#include <cstdint>

extern "C" const unsigned char gEmbeddedFontData[];
extern "C" const uint64_t gEmbeddedFontSize;
