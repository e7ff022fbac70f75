/*
 * Finds the gallery's folders under the user data folder, making them on demand, and checks paths
 * and entry names, reporting filesystem errors through return values instead of exceptions.
 */
#include "gallery/GalleryPaths.h"

#include <system_error>

#include "base/Log.h"
#include "base/UserDataFolder.h"

namespace fs = std::filesystem;

namespace Editor {
namespace {

fs::path userSubFolder(const char* name) {
    const std::string base = getUserDataFolder();
    if (base.empty()) return {};
    fs::path folder = fs::path(base) / name;
    std::error_code error;
    // The error code keeps a failed creation from throwing; the path is returned all the same.
    if (!fs::is_directory(folder, error)) fs::create_directories(folder, error);
    return folder;
}

}  // namespace

fs::path getGalleryMediaDir() {
    fs::path folder = userSubFolder("medias");
    if (folder.empty()) logError("openUnstitchFile savePathStr is nullptr");
    return folder;
}

fs::path getGalleryThumbDir() {
    return userSubFolder("gallerythumb");
}

bool pathExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

bool isSafeEntryName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    // The explicit length 3 keeps the NUL in the set; without it the string would end before it.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace Editor
