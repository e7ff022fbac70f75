#pragma once
// Hands a local file to the desktop's handler (xdg-open), started without a shell: the path is
// one argument of its own, so no character of it can add a command or an option. UI thread.
#include <string>

// True when xdg-open was started for `path`; it runs on by itself and outlives the program.
bool openWithDesktopHandler(const std::string& path);
