/*
 * Fetches queued URLs one after another on a single worker thread that the first download()
 * starts. Callers and the worker share the task queue under one mutex, while pausing, cancelling
 * and shutdown are flags the worker polls. For each task, runTask() streams the body into a
 * "_temp" file beside the final name and renames it only after a complete 200 reply, so a partial
 * body never stands under the final name. Callbacks run on the worker thread: 0 at the start, 1
 * with progress, 2 when done, -1 on failure.
 */
#include "camera/DownloadUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "camera/HttpSupport.h"

namespace Editor {
namespace {

// The longest an idle worker sleeps before it looks at the queue again, so a new task may start
// this much late.
constexpr auto kIdleWait = std::chrono::milliseconds(10);
constexpr auto kPauseStep = std::chrono::milliseconds(100);
constexpr time_t kConnectTimeoutSeconds = 10;

// Index 8 is just past "https://"; for "http://" the search starts inside the host.
size_t hostEnd(const std::string& url) {
    if (url.size() <= 8) return std::string::npos;
    return url.find('/', 8);
}

}  // namespace

DownloadTarget::~DownloadTarget() {
    discard();
    if (mFolder >= 0) ::close(mFolder);
}

// On failure errno tells why, set here or by the failing system call. "dir/a.mp4" splits into
// folder "dir" and name "a.mp4", with "a.mp4_temp" as the temporary.
bool DownloadTarget::open(const std::string& localPath) {
    const size_t slash = localPath.rfind('/');
    const std::string folder = slash == std::string::npos
                                   ? std::string(".")
                                   : (slash == 0 ? std::string("/") : localPath.substr(0, slash));
    mName = slash == std::string::npos ? localPath : localPath.substr(slash + 1);
    // Every "." and ".." is refused, so a name from outside ("../x") cannot climb out of the
    // folder the path names.
    size_t begin = 0;
    // The <= lets an empty last component through once; the loop ends because begin then becomes
    // size + 1.
    while (begin <= localPath.size()) {
        size_t end = localPath.find('/', begin);
        if (end == std::string::npos) end = localPath.size();
        const std::string component = localPath.substr(begin, end - begin);
        if (component == "." || component == "..") {
            errno = EINVAL;
            return false;
        }
        begin = end + 1;
    }
    if (mName.empty()) {
        errno = EINVAL;
        return false;
    }
    mTemporaryName = mName + "_temp";
    // Later steps work relative to this descriptor, so renaming the folder during a download does
    // not redirect them.
    mFolder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mFolder < 0) return false;
    if (!replaceable()) return false;
    // A "_temp" left by an earlier run goes first; unlinking removes a link, never its target.
    ::unlinkat(mFolder, mTemporaryName.c_str(), 0);
    // O_EXCL makes the call fail if anything has taken the temporary name since the unlink, so the
    // bytes go only into a newly created file.
    mFile =
        ::openat(mFolder, mTemporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    return mFile >= 0;
}

bool DownloadTarget::replaceable() const {
    // A device, folder, pipe or socket at the final name is never replaced; a link is, itself.
    struct stat info {};
    // A free name counts as replaceable; any other stat failure does not. Both open() and commit()
    // ask, because the entry can change while the body is downloading.
    if (::fstatat(mFolder, mName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) return true;
    errno = EEXIST;
    return false;
}

int64_t DownloadTarget::freeSpace() const {
    struct statvfs info {};
    // -1 means the space is unknown, and runTask() then skips its size check.
    if (mFile < 0 || ::fstatvfs(mFile, &info) != 0) return -1;
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

bool DownloadTarget::write(const char* data, size_t length) {
    while (length > 0) {
        // The system may accept fewer bytes than offered, so the loop advances by what was
        // written. After a false return part of the data may already be in the file.
        const ssize_t written = ::write(mFile, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool DownloadTarget::commit() {
    if (mFile < 0) return false;
    // close can report a delayed write error, so its result decides whether the rename goes ahead.
    const bool closed = ::close(mFile) == 0;
    mFile = -1;
    if (!replaceable()) {
        ::unlinkat(mFolder, mTemporaryName.c_str(), 0);
        return false;
    }
    // rename replaces a link standing at the final name, never what it points to.
    if (!closed || ::renameat(mFolder, mTemporaryName.c_str(), mFolder, mName.c_str()) != 0) {
        ::unlinkat(mFolder, mTemporaryName.c_str(), 0);
        return false;
    }
    // Keeps the destructor's discard() from unlinking a name this download no longer owns.
    mTemporaryName.clear();
    return true;
}

// May be called repeatedly, and does nothing after a successful commit().
void DownloadTarget::discard() {
    if (mFile >= 0) {
        ::close(mFile);
        mFile = -1;
    }
    if (mFolder >= 0 && !mTemporaryName.empty()) ::unlinkat(mFolder, mTemporaryName.c_str(), 0);
    mTemporaryName.clear();
}

DownloadUtil& DownloadUtil::instance() {
    static DownloadUtil util;
    return util;
}

DownloadUtil::~DownloadUtil() {
    // Cleared before the join, since the worker loop, the pause wait and the body receiver all
    // watch it. The mutex is taken only after the join because the worker needs it to finish its
    // loop.
    mRunning = false;
    if (mThread && mThread->joinable()) mThread->join();
    std::lock_guard<std::mutex> guard(mMutex);
    mTasks.clear();
}

void DownloadUtil::download(const std::string& url, const std::string& localPath, DownloadCallback callback) {
    DownloadUtil& self = instance();
    std::lock_guard<std::mutex> guard(self.mMutex);
    self.mTasks.push_back(DownloadTask{url, localPath, std::move(callback)});
    // Created under the lock, so two simultaneous first callers cannot start two workers.
    if (!self.mThread) self.mThread = std::make_unique<std::thread>(&DownloadUtil::run, &self);
}

std::string DownloadUtil::getHostByUrl(const std::string& url) {
    const size_t end = hostEnd(url);
    if (end == std::string::npos) {
        logError("DownloadUtil::getHostByUrl can not find host");
        return std::string();
    }
    return url.substr(0, end);
}

std::string DownloadUtil::getPathByUrl(const std::string& url) {
    const size_t end = hostEnd(url);
    if (end == std::string::npos) {
        logError("openUnstitchFile can not find path");
        return std::string();
    }
    return url.substr(end);
}

void DownloadUtil::setPause(bool pause) {
    // Takes effect when the next piece of a body arrives; connecting and sending the request are
    // not held back.
    instance().mPause = pause;
}

bool DownloadUtil::isPaused() {
    return instance().mPause;
}

bool DownloadUtil::isBusy() {
    return instance().mBusy;
}

void DownloadUtil::cancelAll() {
    DownloadUtil& self = instance();
    std::lock_guard<std::mutex> guard(self.mMutex);
    // Set under the lock that run() holds when it clears the flag and takes a task, so a cancel
    // stops the task already taken and not one queued later.
    self.mStopCurrentDownload = true;
    self.mTasks.clear();
}

size_t DownloadUtil::pendingCount() {
    DownloadUtil& self = instance();
    std::lock_guard<std::mutex> guard(self.mMutex);
    // The task being downloaded has already left the queue and is not counted.
    return self.mTasks.size();
}

void DownloadUtil::run() {
    setThreadName("DownloadUtil");
    logInfo("DownloadUtil run begin");
    while (mRunning) {
        DownloadTask task;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            if (mTasks.empty()) {
                lock.unlock();
                mBusy = false;
                std::this_thread::sleep_for(kIdleWait);
                continue;
            }
            mBusy = true;
            mStopCurrentDownload = false;
            task = std::move(mTasks.front());
            mTasks.pop_front();
        }
        // Runs without the lock, so a callback may itself call download() or cancelAll().
        runTask(task);
    }
    logInfo("DownloadUtil run end");
}

void DownloadUtil::runTask(DownloadTask& task) {
    const std::string host = getHostByUrl(task.url);
    const std::string path = getPathByUrl(task.url);
    if (host.empty() || path.empty()) {
        logError("host.empty() || path.empty() %s", task.url.c_str());
        return;
    }
    // Checked before the file is touched: the HTTP library throws on other schemes.
    std::string clientError;
    std::unique_ptr<httplib::Client> client = makeHttpClient(host, clientError);
    if (!client) {
        logError("DownloadUtil cannot download %s: %s", task.url.c_str(), clientError.c_str());
        return;
    }
    const auto fail = [&] {
        if (mRunning && task.callback) task.callback(-1, 0, 0);
    };
    // Its destructor removes an uncommitted temporary on each way out of this function.
    DownloadTarget target;
    if (!target.open(task.localPath)) {
        logError("DownloadUtil download open file failed: %s", task.localPath.c_str());
        fail();
        return;
    }
    client->set_connection_timeout(kConnectTimeoutSeconds, 0);
    // The body is written as it comes: an encoding nobody asked for is refused, never inflated.
    client->set_decompress(false);
    logInfo("DownloadUtil download: %s", task.url.c_str());
    if (mRunning && task.callback) task.callback(0, 0, 0);

    int64_t total = 0;
    int64_t received = 0;
    bool writeFailed = false;
    std::string refused;
    const httplib::Result result = client->Get(
        path, httplib::Headers{},
        [&](const httplib::Response& response) {
            const std::string encoding = response.get_header_value("Content-Encoding");
            if (!encoding.empty() && encoding != "identity") {
                refused = "a content encoding was not asked for";
                return false;
            }
            // Only a 200 reply sets the total. Other bodies are also written to the temporary, and
            // the status check after the request discards them.
            if (response.status == 200 && response.has_header("Content-Length")) {
                total = static_cast<int64_t>(response.get_header_value<uint64_t>("Content-Length"));
                const int64_t space = target.freeSpace();
                if (space >= 0 && total > space) {
                    refused = "it needs " + std::to_string(total) + " bytes, " + std::to_string(space) +
                              " are free";
                    return false;
                }
            }
            return true;
        },
        [&](const char* data, size_t length) {
            if (!mRunning || mStopCurrentDownload) return false;
            while (mPause && mRunning) std::this_thread::sleep_for(kPauseStep);
            if (!target.write(data, length)) {
                writeFailed = true;
                return false;
            }
            // Also for a body without a length (chunked, or ended by closing): total stays 0.
            received += static_cast<int64_t>(length);
            if (mRunning && task.callback) task.callback(1, received, total);
            return true;
        });

    // Tested first because a cancelled request would otherwise look like a failed one; the task
    // ends without a final callback.
    if (mStopCurrentDownload) {
        mStopCurrentDownload = false;
        target.discard();
        logInfo("DownloadUtil mStopCurrentDownload: %s", task.url.c_str());
        return;
    }
    const int code = result ? result->status : httpErrorNumber(result.error());
    // commit() stands last so that the rename happens only when the other conditions hold.
    if (code == 200 && !writeFailed && refused.empty() && target.commit()) {
        // A length-less body has its total once it is all there.
        const int64_t done = total > 0 ? total : received;
        // A chunked body of 700 bytes leaves total at 0, so this reports 700 of 700.
        if (mRunning && task.callback) task.callback(2, done, done);
    } else {
        // Done before fail(), so the temporary is already gone when the callback hears -1.
        target.discard();
        if (writeFailed) logError("DownloadUtil download write failed: %s", task.localPath.c_str());
        if (!refused.empty())
            logError("DownloadUtil download refused %s: %s", task.url.c_str(), refused.c_str());
        logError("DownloadUtil download error [%d]", code);
        fail();
    }
    logInfo("DownloadUtil download finish: %s", task.url.c_str());
}

}  // namespace Editor
