#include "base/RecycleBin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "base/Log.h"
#include "base/PlatformUtils.h"

namespace fs = std::filesystem;

namespace {

// A trash folder with its "files" and "info" sub-folders, and the folder its info files'
// paths are relative to (empty for the per-user trash, whose paths are absolute).
struct TrashDir {
    fs::path root;
    fs::path topDir;
};

bool makePrivateDir(const fs::path& dir) {
    if (mkdir(dir.c_str(), 0700) == 0) return true;
    struct stat info;
    // An existing entry must be a real folder; a symbolic link planted there is refused.
    return errno == EEXIST && lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool prepareTrash(const fs::path& root) {
    return makePrivateDir(root) && makePrivateDir(root / "files") && makePrivateDir(root / "info");
}

fs::path homeTrashRoot() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') return fs::path(dataHome) / "Trash";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "") / ".local/share/Trash";
}

// The trash that takes an item on the file system `device`.
bool trashFor(const fs::path& item, dev_t device, TrashDir* trash) {
    const fs::path home = homeTrashRoot();
    std::error_code error;
    fs::create_directories(home.parent_path(), error);
    struct stat info;
    if (stat(home.parent_path().c_str(), &info) == 0 && info.st_dev == device) {
        if (!prepareTrash(home)) return false;
        *trash = {home, fs::path()};
        return true;
    }
    // The top of the item's file system: the highest folder above it on the same device.
    fs::path top = item.parent_path();
    while (top.has_relative_path()) {
        const fs::path parent = top.parent_path();
        if (stat(parent.c_str(), &info) != 0 || info.st_dev != device) break;
        top = parent;
    }
    const fs::path root = top / (".Trash-" + std::to_string(getuid()));
    if (!prepareTrash(root)) return false;
    *trash = {root, top};
    return true;
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool moveOne(const fs::path& item, dev_t device) {
    TrashDir trash;
    if (!trashFor(item, device, &trash)) return false;
    const std::string originalPath =
        trash.topDir.empty() ? item.string() : item.lexically_relative(trash.topDir).string();
    const std::string content =
        "[Trash Info]\nPath=" + percentEncodePath(originalPath) + "\nDeletionDate=" + deletionDate() + "\n";
    const std::string base = item.filename().string();
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const std::string name = attempt == 1 ? base : base + "." + std::to_string(attempt);
        const fs::path infoPath = trash.root / "info" / (name + ".trashinfo");
        const fs::path target = trash.root / "files" / name;
        // Creating the info file exclusively claims the name against other programs trashing
        // at the same time.
        const int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        struct stat existing;
        if (lstat(target.c_str(), &existing) == 0) {
            close(fd);
            unlink(infoPath.c_str());
            continue;
        }
        const bool written = writeFully(fd, content);
        if (close(fd) != 0 || !written || rename(item.c_str(), target.c_str()) != 0) {
            unlink(infoPath.c_str());
            return false;
        }
        return true;
    }
    return false;
}

}  // namespace

bool moveToRecycleBin(const std::vector<std::string>& paths) {
    logInfo("moveToRecycleBin deleteForever[%d]", 0);
    std::vector<fs::path> items;
    std::vector<dev_t> devices;
    for (const auto& path : paths) {
        utf8ToUtf16(path);  // rejects a path that is not UTF-8, as the conversion does
        std::error_code error;
        fs::path item = fs::absolute(path, error).lexically_normal();
        if (error) return false;
        if (!item.has_filename()) item = item.parent_path();
        struct stat info;
        if (!item.has_relative_path() || lstat(item.c_str(), &info) != 0) return false;
        items.push_back(item);
        devices.push_back(info.st_dev);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (!moveOne(items[i], devices[i])) return false;
    }
    return true;
}
