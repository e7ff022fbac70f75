#pragma once
// The per-user data folder of the program (SDL's preference path for "tessary" / "editor"),
// where the favourites, the list-thumbnail cache and other per-user files live. Any thread.
#include <string>

// The folder with a trailing separator, created when missing; empty when the platform gives none.
std::string getUserDataFolder();
