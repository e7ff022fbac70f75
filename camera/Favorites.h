#pragma once
// The favourites: media files and recording folders the user marks to find again. On the
// desktop and app-host forms the program keeps them itself, as a set of exact UTF-8 path texts
// (byte order, no normalisation) loaded at start-up from "collect.txt" in the per-user data
// folder (one path per line) and written back whole, through a safe replacement, on every
// change. On the other forms the host owns them: the opened media's flag is the option
// "is_file_collected", and a change is stored there and sent to the host as HOST_FAVORITE.
//
// Threads: UI thread only (the start-up load runs before the main loop); the set has no lock.
// After setFavorites every caller pushes ON_LOCAL_FILES_CHANGED with the on flag as its code.
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "base/HostCode.h"

// The path of "collect.txt" in the per-user data folder; empty when there is none. The explorer
// also takes it as the path of its favourites view.
std::string getFavoritesFilePath();
// Fills the set from the file, keeping the lines that name something that exists (the last line
// too, without a line end). Called once at start-up before any screen is built.
void loadFavorites();
// Adds (on) or removes (off) each path, rewrites the file and shows the toast. A path holding a
// line feed cannot be stored one a line: it is skipped with a log line.
void setFavorites(bool on, const std::vector<std::string>& paths);
bool isFavorite(const std::string& path);
// The set, for the views that list the favourites.
const std::set<std::string>& getFavorites();

// What the toast of setFavorites shows: the tag "Favorited" or "Unfavorited" for none or one
// path; for more, that text in the current language followed directly by the count and the
// localised "FileTip".
std::string favoritesToastText(bool on, size_t count);

// The main window's toast (text or localisation tag, with its icon) and the host callback the
// other forms report to; both may be null (then nothing is shown or sent).
using FavoritesToast = void (*)(const char* text, bool showIcon);
void setFavoritesHooks(FavoritesToast toast, HostCallback* host);
// Empties the set (a new start-up, and tests).
void clearFavorites();
