/*
 * Holds one process-wide root folder behind a mutex and puts it in front of camera-side paths. The
 * environment is read on the first lookup only, and not at all when a root was set before.
 */
#include "stitch/CameraRoot.h"

#include <cstdlib>
#include <mutex>

namespace orvex {

namespace {
std::mutex gRootLock;
bool gRootSet = false;
std::string gRoot;
}  // namespace

std::string cameraRoot() {
    std::lock_guard<std::mutex> lock(gRootLock);
    if (!gRootSet) {
        const char* env = std::getenv("ORVEX_CAMERA_ROOT");
        gRoot = env && *env ? env : "/";
        gRootSet = true;
    }
    return gRoot;
}

void setCameraRoot(const std::string& root) {
    std::lock_guard<std::mutex> lock(gRootLock);
    gRoot = root.empty() ? "/" : root;
    gRootSet = true;
}

std::string cameraPath(const std::string& absolute) {
    std::string root = cameraRoot();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // Trailing slashes are gone by now, so "/data/" with "/efs/a" or "efs/a" gives "/data/efs/a".
    if (root == "/") return absolute;
    return root + (absolute.empty() || absolute[0] != '/' ? "/" : "") + absolute;
}

}  // namespace orvex
