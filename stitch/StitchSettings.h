#pragma once
// Settings of the stitching library that the application may change at start. The one held
// here is the 16-byte key of the lens-parameter cipher: lens-parameter texts and the built-in
// texts are enciphered under it. Its default is the project's own key (the key the built-in
// texts of BuiltinParamTexts.cpp were generated with); a user whose camera texts were
// enciphered under another key sets that key here, e.g. from a preference, before the first
// parse. Safe to call from any thread.
#include <array>
#include <cstdint>

// The project's own default key, as 16 characters.
inline constexpr char kDefaultParamCipherKey[] = "OrvexStitchKey16";
static_assert(sizeof(kDefaultParamCipherKey) == 17, "the cipher key is 16 bytes");

std::array<uint8_t, 16> paramCipherKey();
void setParamCipherKey(const std::array<uint8_t, 16>& key);
// Sets the key from a text: either exactly 16 characters, or 32 hexadecimal digits. Any other
// text is refused with an error line and the key stays as it was.
bool setParamCipherKeyText(const char* text);
// Back to the built-in default key.
void resetParamCipherKey();
