#pragma once
// The system clipboard through SDL (its video subsystem must be up).
#include <string>
#include <vector>

// Puts the files on the clipboard for pasting in a file manager: their absolute file:// URIs, on
// X11 as "text/uri-list", "x-special/gnome-copied-files" and text (ui/X11FileClipboard.h), else
// one per line as clipboard text. Needs SDL's video subsystem; UI thread only. Throws like
// utf8ToUtf16 for a path that is not UTF-8.
bool copyFilesToClipboard(const std::vector<std::string>& paths);

// Puts the UTF-8 text on the clipboard. False at once for an empty text. Needs SDL's video
// subsystem; UI thread only. Throws like utf8ToUtf16 for a text that is not UTF-8.
bool copyStringToClipboard(const std::string& text);
