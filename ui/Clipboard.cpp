#include "ui/Clipboard.h"

#include <SDL.h>

#include <filesystem>

#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "ui/X11FileClipboard.h"

namespace {

std::string fileUri(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return "file://" + percentEncodePath(error ? path : absolute.lexically_normal().string());
}

}  // namespace

bool copyFilesToClipboard(const std::vector<std::string>& paths) {
    logInfo("copyFilesToClipboard");
    std::vector<std::string> uris;
    std::string list;
    for (const auto& path : paths) {
        utf8ToUtf16(path);  // rejects a path that is not UTF-8, as the conversion does
        uris.push_back(fileUri(path));
        if (!list.empty()) list.push_back('\n');
        list += uris.back();
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    // A file manager pastes files only from the kinds it knows; SDL can offer text alone.
    if (Editor::offerFilesOnX11Clipboard(uris)) return true;
    return SDL_SetClipboardText(list.c_str()) == 0;
}

bool copyStringToClipboard(const std::string& text) {
    if (text.empty()) return false;
    logInfo("copyStringToClipboard");
    utf8ToUtf16(text);  // rejects a text that is not UTF-8, as the conversion does
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    if (Editor::offerTextOnX11Clipboard(text)) return true;
    return SDL_SetClipboardText(text.c_str()) == 0;
}
