/*
 * Starts xdg-open on an absolute path and returns without waiting for it. Success therefore means
 * only that the process was started, not that the file was opened.
 */
#include "shell/DesktopOpen.h"

#include <spawn.h>

#include <cstring>
#include <vector>

#include "base/Log.h"

extern char** environ;

bool openWithDesktopHandler(const std::string& path) {
    // "--" is not understood by every xdg-open; an absolute path cannot start with "-" anyway.
    if (path.empty() || path[0] != '/') {
        logError("only an absolute path is opened: [%s]", path.c_str());
        return false;
    }
    std::string program = "xdg-open";
    std::vector<char*> argv = {program.data(), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    // posix_spawnp returns the error number itself, so the message is built from that and not from
    // errno.
    if (spawned != 0) {
        logError("xdg-open could not start for [%s]: %s", path.c_str(), std::strerror(spawned));
        return false;
    }
    logInfo("xdg-open started for [%s]", path.c_str());
    return true;
}
