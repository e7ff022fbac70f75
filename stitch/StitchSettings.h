#pragma once
// Settings of the stitching library. The one held here is the 16-byte key of the lens-parameter
// cipher: lens-parameter texts and the built-in texts are enciphered under it. It is the
// application preference "param_cipher_key" (16 characters or 32 hexadecimal digits), whose
// default is the project's own key, the key the built-in texts of BuiltinParamTexts.cpp were
// generated with. A user whose camera texts were enciphered under another key stores that key
// in the preference. A program without the application preferences (a tool) may set the key
// directly, which then takes precedence. Safe to call from any thread.
#include <array>
#include <cstdint>

// The project's own default key, as 16 characters.
inline constexpr char kDefaultParamCipherKey[] = "OrvexStitchKey16";
static_assert(sizeof(kDefaultParamCipherKey) == 17, "the cipher key is 16 bytes");

// The application preference that holds the key.
inline constexpr char kParamCipherKeyPreference[] = "param_cipher_key";

// The key in force: the one set directly, else the preference when it holds a valid key, else
// the default.
std::array<uint8_t, 16> paramCipherKey();
void setParamCipherKey(const std::array<uint8_t, 16>& key);
// Sets the key from a text: either exactly 16 characters, or 32 hexadecimal digits. Any other
// text is refused with an error line and the key stays as it was.
bool setParamCipherKeyText(const char* text);
// Forgets a key set directly: the preference or the default is in force again.
void resetParamCipherKey();
// Reads a key text (16 characters or 32 hexadecimal digits) into key; false for any other text.
bool parseParamCipherKeyText(const char* text, std::array<uint8_t, 16>& key);
