/*
 * Keeps the favourites in one in-memory set and mirrors it to disk, or passes a change to the host
 * on forms that do not keep their own. Each public call that reads or changes a flag first asks
 * keepsOwnFavorites which side holds it. Loading merges into the set without emptying it, so a
 * fresh start calls clearFavorites first.
 */
#include "camera/Favorites.h"

#include <filesystem>
#include <fstream>

#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "base/LocalizationTable.h"
#include "base/Log.h"
#include "base/SafeReplace.h"
#include "base/UserDataFolder.h"

namespace {

std::set<std::string> gFavorites;
FavoritesToast gToast = nullptr;
// Points at the caller's callback object rather than holding a copy, so that object must outlive
// its registration; both the pointer and the callback in it are tested before a call.
HostCallback* gHost = nullptr;

bool keepsOwnFavorites() {
    return !gDeviceInfo || gDeviceInfo->hasForm(FORM_DESKTOP | FORM_HARMONY);
}

void writeFavorites() {
    const std::string path = getFavoritesFilePath();
    if (path.empty()) return;
    std::string text;
    for (const std::string& favorite : gFavorites) text += favorite + "\n";
    // A truncating rewrite would lose every favourite to a crash half-way.
    replaceFileContents(path, text);
}

}  // namespace

std::string getFavoritesFilePath() {
    const std::string folder = getUserDataFolder();
    return folder.empty() ? std::string() : folder + "collect.txt";
}

void loadFavorites() {
    const std::string path = getFavoritesFilePath();
    if (path.empty()) return;
    std::ifstream in(path);
    if (!in) return;
    std::string line;
    while (std::getline(in, line)) {
        // The error_code overload keeps an unreadable path from throwing. A line that is dropped
        // here also leaves the file at the next write.
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::path(line), error)) gFavorites.insert(line);
    }
}

void setFavorites(bool on, const std::vector<std::string>& paths) {
    if (keepsOwnFavorites()) {
        for (const std::string& path : paths) {
            if (path.find('\n') != std::string::npos) {
                logWarning("setFavorites skips a path with a line feed: %s", path.c_str());
                continue;
            }
            if (on) {
                gFavorites.insert(path);
            } else {
                gFavorites.erase(path);
            }
        }
        // Written once after the loop, so a large selection costs one file replacement.
        writeFavorites();
    } else {
        gCommandLine.set("is_file_collected", on ? "1" : "0");
        if (gHost && *gHost) (*gHost)(HOST_FAVORITE, on ? 1.0f : 0.0f, "", 0);
    }
    if (gToast) gToast(favoritesToastText(on, paths.size()).c_str(), true);
}

bool isFavorite(const std::string& path) {
    if (keepsOwnFavorites()) return gFavorites.count(path) != 0;
    return gCommandLine.getInt("is_file_collected") == 1;
}

const std::set<std::string>& getFavorites() {
    return gFavorites;
}

std::string favoritesToastText(bool on, size_t count) {
    const char* tag = on ? "Favorited" : "Unfavorited";
    // A bare tag is enough here because the toast accepts one; with 3 paths the text is built from
    // translated pieces with "3" between them.
    if (count <= 1) return tag;
    return std::string(getLocalizedText(tag)) + std::to_string(count) + getLocalizedText("FileTip");
}

void setFavoritesHooks(FavoritesToast toast, HostCallback* host) {
    gToast = toast;
    gHost = host;
}

void clearFavorites() {
    gFavorites.clear();
}
