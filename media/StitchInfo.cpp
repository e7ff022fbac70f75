#include "media/StitchInfo.h"

#include <SDL.h>

#include <filesystem>
#include <system_error>

#include "shell/Log.h"

StitchVideo::StitchInfo gStitchInfo;

namespace StitchVideo {

namespace {

// The part of `path` after its last "/" or "\\" (the whole text when it has neither).
std::string lastPathElement(const std::string& path) {
    const size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

// The per-user data folder of the editor, with its trailing separator; empty when SDL has none.
std::string prefPath() {
    char* raw = SDL_GetPrefPath("tessary", "editor");
    if (!raw) return {};
    std::string path = raw;
    SDL_free(raw);
    return path;
}

}  // namespace

std::string StitchInfo::getKeyFrameFilePath(const std::string& name) {
    const std::string base = prefPath();
    if (base.empty()) return {};
    const std::filesystem::path folder = std::filesystem::path(base) / "keyframe";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec && !std::filesystem::is_directory(folder)) {
        // A key-frame file in a folder that does not exist could never be written; say so once.
        logError("cannot create the key-frame folder %s: %s", folder.string().c_str(), ec.message().c_str());
        return {};
    }
    return (folder / (lastPathElement(name) + "_key_frames")).string();
}

}  // namespace StitchVideo
