/*
 * Holds the language table in display order and finds a code's position in it by linear search.
 */
#include "panels/Languages.h"

namespace Editor {

const LanguageEntry gLanguages[kLanguageCount] = {
    {"", "FollowSystemTip"}, {"zh-CN", "简体中文"}, {"zh-TW", "繁體中文"}, {"en", "English"}};

int languageIndexOf(const std::string& code) {
    for (int i = 0; i < kLanguageCount; ++i) {
        if (code == gLanguages[i].code) return i;
    }
    return -1;
}

}  // namespace Editor
