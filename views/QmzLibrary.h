#pragma once
// The tracking library's four C functions, bound by name from libQMZ.Windows.so at first use.
// The program starts and plays without the library: an absent file, or one lacking any of the
// four names, leaves tracking unavailable, which is logged once with the loader's reason.
// UI thread only.
#include <cstdint>
#include <string>

#include "tracker/QmzApi.h"

namespace gf::Detection {

struct QmzFunctions {
    int32_t (*init)(void** handle, bool mode, bool async) = nullptr;
    int32_t (*detection)(void* handle, int32_t frameIndex, cv::Mat image, QmzResultCallback onResult) = nullptr;
    int32_t (*tracking)(void* handle, QmzRenderView renderView, const ObjectInfo* box, ObjectInfo* result) = nullptr;
    void (*release)(void* handle) = nullptr;
};

// The bound functions, or null when the library cannot be used. The first call loads it: from
// the environment variable ORVEX_QMZ_LIBRARY when set, else from the program's own folder, else
// by plain name through the loader's search path. The library stays loaded to the end.
const QmzFunctions* qmzLibrary();

// Binds the four names from the shared library at `path`; on failure returns false with the
// reason in `why`. The library is never unloaded.
bool loadQmzLibrary(const std::string& path, QmzFunctions& out, std::string& why);

}  // namespace gf::Detection
