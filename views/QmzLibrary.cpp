/*
 * Binds a shared library's entry points at run time and hands them out as one table. The first
 * request picks a path, loads and binds; later ones reuse that outcome, success or failure.
 */
#include "views/QmzLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/Log.h"

namespace gf::Detection {

namespace {

constexpr const char* kLibraryName = "libQMZ.Windows.so";

// Empty when the link cannot be read, which sends the caller to the loader's search path.
std::string programFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

// The cast takes the pointer type on trust, so the fields of QmzFunctions must match the library's
// real signatures.
template <typename F>
bool bind(void* library, const char* name, F& out, std::string& why) {
    out = reinterpret_cast<F>(dlsym(library, name));
    if (!out) why = std::string("no symbol ") + name;
    return out != nullptr;
}

}  // namespace

bool loadQmzLibrary(const std::string& path, QmzFunctions& out, std::string& why) {
    // RTLD_NOW makes unresolved functions fail here instead of at a later call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = dlerror();
        why = error ? error : "dlopen failed";
        return false;
    }
    // Filled locally so that `out` stays untouched on failure; the chain stops at the first
    // missing name, which `why` then reports.
    QmzFunctions bound;
    if (!bind(library, "qmzInit", bound.init, why) || !bind(library, "qmzDetection", bound.detection, why) ||
        !bind(library, "qmzTracking", bound.tracking, why) || !bind(library, "qmzRelease", bound.release, why)) {
        dlclose(library);
        return false;
    }
    out = bound;
    return true;
}

const QmzFunctions* qmzLibrary() {
    static QmzFunctions functions;
    // The static initialiser runs once, so a failed load is not retried.
    static const bool loaded = [] {
        std::string path;
        // A variable set to empty text counts as unset.
        if (const char* chosen = std::getenv("ORVEX_QMZ_LIBRARY"); chosen && *chosen) {
            path = chosen;
        } else {
            const std::string folder = programFolder();
            path = !folder.empty() && std::filesystem::exists(folder + "/" + kLibraryName)
                       ? folder + "/" + kLibraryName
                       : std::string(kLibraryName);
        }
        std::string why;
        if (!loadQmzLibrary(path, functions, why)) {
            logError("qmz library unavailable, AI tracking is off: %s", why.c_str());
            return false;
        }
        logInfo("qmz library loaded from %s", path.c_str());
        return true;
    }();
    return loaded ? &functions : nullptr;
}

}  // namespace gf::Detection
