#pragma once
// Moving files and folders to the desktop's trash, in the freedesktop.org trash layout that file
// managers restore from.
#include <string>
#include <vector>

// Moves every file or folder to the trash, from which the file manager can restore it: the
// per-user trash under $XDG_DATA_HOME/Trash for items on the same file system, else the
// ".Trash-<uid>" folder at the top of the item's own file system. Each item keeps its name
// (".2", ".3", ... added when the trash already holds one) and gets an info file with its
// original path and the deletion time. Nothing is moved unless every item exists; stops at the
// first item that cannot be moved. True when every item was moved. Nothing is ever deleted
// permanently. Throws like utf8ToUtf16 for a path that is not UTF-8.
bool moveToRecycleBin(const std::vector<std::string>& paths);
