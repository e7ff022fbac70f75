/*
 * Copies SDL's preference path into a string, then frees SDL's buffer.
 */
#include "base/UserDataFolder.h"

#include <SDL.h>

std::string getUserDataFolder() {
    char* base = SDL_GetPrefPath("tessary", "editor");
    if (!base) return {};
    std::string folder = base;
    SDL_free(base);
    return folder;
}
