/*
 * Fills the explorer host's callbacks with the program-wide favorites and thumbnail maker, so the
 * explorer reaches both only through the host.
 */
#include "panels/ExplorerHost.h"

#include "camera/Favorites.h"
#include "camera/FileItemThumbMaker.h"

namespace Editor {

void useProgramFavoritesAndThumbs(ExplorerHost& host) {
    host.favorites = [] {
        const std::set<std::string>& set = getFavorites();
        // Copies the set, so the caller's list keeps its sorted order and is unaffected by later
        // changes.
        return std::vector<std::string>(set.begin(), set.end());
    };
    host.isFavorite = [](const std::string& path) { return ::isFavorite(path); };
    host.setFavorites = [](bool on, const std::vector<std::string>& paths) { ::setFavorites(on, paths); };
    host.favoritesFilePath = [] { return getFavoritesFilePath(); };
    host.requestThumb = [](const std::string& path, FileItemThumbSlot* slot) {
        // The global pointer is tested at each call, not when wiring, so requests without a maker
        // do nothing.
        if (gFileItemThumbMaker) gFileItemThumbMaker->requestThumb(path, slot);
    };
    host.cancelThumbs = [](FileItemThumbSlot* slot) {
        if (gFileItemThumbMaker) gFileItemThumbMaker->cancelRequests(slot);
    };
    host.clearThumbRequests = [] {
        if (gFileItemThumbMaker) gFileItemThumbMaker->clearRequests();
    };
    host.setThumbsActive = [](bool active) {
        if (gFileItemThumbMaker) gFileItemThumbMaker->setActive(active);
    };
}

}  // namespace Editor
