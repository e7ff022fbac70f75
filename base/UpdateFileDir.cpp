/*
 * Builds the path from SDL's preference folder; creation errors land in an error code, and the
 * path is returned either way.
 */
#include "base/UpdateFileDir.h"

#include <SDL.h>

#include <string>
#include <system_error>

std::filesystem::path getUpdateFileDir() {
    char* base = SDL_GetPrefPath("tessary", "editor");
    if (!base) return {};
    const std::filesystem::path dir = std::filesystem::path(base) / "upateFile";
    SDL_free(base);
    std::error_code error;
    if (!std::filesystem::exists(dir, error)) std::filesystem::create_directories(dir, error);
    return dir;
}
