#pragma once
// The table of interface languages the language pages offer, in their order: a language code
// (empty: follow the system's preferred locale) and the text shown for it (a localisation tag or
// the language's own name). Read-only; any thread.
#include <string>

namespace Editor {

struct LanguageEntry {
    const char* code;
    const char* displayText;
};

inline constexpr int kLanguageCount = 4;
extern const LanguageEntry gLanguages[kLanguageCount];

// The first entry whose code equals `code` byte for byte (the empty code is entry 0); -1 for a
// code the table lacks.
int languageIndexOf(const std::string& code);

}  // namespace Editor
