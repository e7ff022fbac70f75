#pragma once
// What the explorer asks of the program around it: the main window's open requests, dialogs,
// toasts and back request, the favourites and the list-thumbnail worker. The main window's
// services fill it (shell/MainWindowServices.cpp); a test hands in its own. An empty entry does
// nothing (or answers false / nothing). UI thread only.
#include <functional>
#include <string>
#include <vector>

namespace Editor {

class FileItemThumbSlot;

struct ExplorerHost {
    // Hands the main window the open request for `path`: the edit request ("exe -i" and the
    // quoted path) or, with `playerMode`, the player request ("exe --player_mode -i" ...). The
    // path is quoted so that a name holding a double quote cannot end its value and add
    // options.
    std::function<void(const std::string& path, bool playerMode)> open;
    // The main window's message dialog (localisation tags; null texts are absent).
    std::function<void(const char* text, const char* confirm, const char* cancel,
                       std::function<void(bool)> result)>
        showMessageDialog;
    // The toast, without an icon.
    std::function<void(const std::string& text)> showToast;
    // The main window's back request (ends the program from the explorer on the desktop).
    std::function<void()> back;
    // The open-file dialog (pauses a player first).
    std::function<void()> showOpenFileDialog;
    // Whether the main window knows of a newer program version.
    std::function<bool()> newerVersionKnown;
    // Opens an address in the system browser.
    std::function<void(const std::string& url)> openUrl;

    // The favourites: the set in its order, membership, a change (which shows its toast), and
    // the path that stands for the favourites view.
    std::function<std::vector<std::string>()> favorites;
    std::function<bool(const std::string& path)> isFavorite;
    std::function<void(bool on, const std::vector<std::string>& paths)> setFavorites;
    std::function<std::string()> favoritesFilePath;

    // The list-thumbnail worker: a tile asks once; its destructor withdraws what it asked; a new
    // explorer drops every request and resumes; shown / hidden resumes / pauses.
    std::function<void(const std::string& path, FileItemThumbSlot* tile)> requestThumb;
    std::function<void(FileItemThumbSlot* tile)> cancelThumbs;
    std::function<void()> clearThumbRequests;
    std::function<void(bool active)> setThumbsActive;
};

// Fills the favourites and thumbnail entries with the program's own: the favourites set of
// camera/Favorites and the worker gFileItemThumbMaker (nothing while there is none).
void useProgramFavoritesAndThumbs(ExplorerHost& host);

}  // namespace Editor
