#include "base/SafeReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/Log.h"

namespace {

// Linux gives up after 40 links on the way to a file; so does this.
constexpr int kMaxLinks = 40;
// Names tried when a temporary name is taken (a leftover of a crashed run with the same pid).
constexpr int kMaxNameTries = 100;

bool readLink(const std::string& path, std::string& target) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<size_t>(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);  // possibly cut: read again with more room
    }
}

// Follows `path` through every symbolic link to the file it finally names. `exists` is false
// when that file does not exist yet (then `info` is unset). False with errno on a read failure
// or a loop.
bool resolveTarget(const std::string& path, std::string& target, bool& exists, struct stat& info) {
    std::string current = path;
    for (int links = 0;; ++links) {
        if (lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT) return false;
            exists = false;
            target = current;
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            exists = true;
            target = current;
            return true;
        }
        if (links == kMaxLinks) {
            errno = ELOOP;
            return false;
        }
        std::string next;
        if (!readLink(current, next)) return false;
        if (next.empty()) {
            errno = ENOENT;
            return false;
        }
        // A relative link is read from the folder the link lies in.
        const size_t slash = current.rfind('/');
        if (next[0] != '/' && slash != std::string::npos) next = current.substr(0, slash + 1) + next;
        current = std::move(next);
    }
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

const char* stepName(SafeReplace::Step step) {
    switch (step) {
        case SafeReplace::kResolve:
            return "resolve";
        case SafeReplace::kCreate:
            return "create temporary";
        case SafeReplace::kWrite:
            return "write";
        case SafeReplace::kRename:
            return "rename";
        case SafeReplace::kNone:
            break;
    }
    return "replace";
}

}  // namespace

SafeReplace::SafeReplace(std::string path, std::string temporaryStem)
    : mPath(std::move(path)), mStem(std::move(temporaryStem)) {}

SafeReplace::~SafeReplace() {
    discard();
}

bool SafeReplace::fail(Step step, int error) {
    mFailedStep = step;
    mError = error;
    return false;
}

void SafeReplace::discard() {
    if (mStream) {
        std::fclose(mStream);
        mStream = nullptr;
    }
    if (!mTemporary.empty()) {
        unlink(mTemporary.c_str());
        mTemporary.clear();
    }
}

bool SafeReplace::open() {
    discard();
    bool exists = false;
    struct stat info {};
    if (!resolveTarget(mPath, mTarget, exists, info)) return fail(kResolve, errno);

    static std::atomic<unsigned> counter{0};
    int fd = -1;
    std::string name;
    for (int tries = 0; fd < 0 && tries < kMaxNameTries; ++tries) {
        name = mTarget + mStem + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
        // Private until it has the file's mode: the old contents may be readable by fewer users
        // than a fresh file would be.
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(kCreate, errno);
    mTemporary = name;

    if (exists) {
        // The owner first: changing it may clear the set-user and set-group bits again. Only a
        // privileged process may give a file away, so EPERM leaves the temporary ours.
        if (fchown(fd, info.st_uid, info.st_gid) != 0 && errno != EPERM) {
            const int e = errno;
            close(fd);
            discard();
            return fail(kCreate, e);
        }
        if (fchmod(fd, info.st_mode & 07777) != 0) {
            const int e = errno;
            close(fd);
            discard();
            return fail(kCreate, e);
        }
    }
    mStream = fdopen(fd, "wb");
    if (!mStream) {
        const int e = errno;
        close(fd);
        discard();
        return fail(kCreate, e);
    }
    mFailedStep = kNone;
    mError = 0;
    return true;
}

bool SafeReplace::commit() {
    if (!mStream) return fail(kWrite, EBADF);
    const auto lastError = [] { return errno != 0 ? errno : EIO; };
    int e = 0;
    // A write into stream() that failed earlier left the error flag, and its errno.
    if (std::ferror(mStream)) {
        e = lastError();
    } else if (std::fflush(mStream) != 0 || fsync(fileno(mStream)) != 0) {
        e = lastError();
    }
    if (std::fclose(mStream) != 0 && e == 0) e = lastError();
    mStream = nullptr;
    if (e != 0) {
        discard();
        return fail(kWrite, e);
    }
    if (std::rename(mTemporary.c_str(), mTarget.c_str()) != 0) {
        e = lastError();
        discard();
        return fail(kRename, e);
    }
    mTemporary.clear();

    // The rename itself lives in the folder: without this a power cut may bring back the old name.
    const std::string folder = folderOf(mTarget);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || fsync(dir) != 0) {
        logWarning("SafeReplace folder sync failed [%d %s]: %s", errno, std::strerror(errno), folder.c_str());
    }
    if (dir >= 0) close(dir);
    return true;
}

bool replaceFileContents(const std::string& path, const std::string& data) {
    SafeReplace replace(path);
    bool ok = replace.open();
    if (ok) {
        // A short write sets the stream's error flag, which commit() reports as a write failure.
        if (!data.empty()) std::fwrite(data.data(), 1, data.size(), replace.stream());
        ok = replace.commit();
    }
    if (!ok) {
        logError("replaceFileContents %s failed [%d %s]: %s", stepName(replace.failedStep()), replace.error(),
                 std::strerror(replace.error()), path.c_str());
    }
    return ok;
}
