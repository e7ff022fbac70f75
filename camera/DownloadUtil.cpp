#include "camera/DownloadUtil.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "camera/HttpSupport.h"

namespace Editor {
namespace {

constexpr auto kIdleWait = std::chrono::milliseconds(10);
constexpr auto kPauseStep = std::chrono::milliseconds(100);
constexpr time_t kConnectTimeoutSeconds = 10;

// Index 8 is just past "https://"; for "http://" the search starts inside the host.
size_t hostEnd(const std::string& url) {
    if (url.size() <= 8) return std::string::npos;
    return url.find('/', 8);
}

bool writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

DownloadUtil& DownloadUtil::instance() {
    static DownloadUtil util;
    return util;
}

DownloadUtil::~DownloadUtil() {
    mRunning = false;
    if (mThread && mThread->joinable()) mThread->join();
    std::lock_guard<std::mutex> guard(mMutex);
    mTasks.clear();
}

void DownloadUtil::download(const std::string& url, const std::string& localPath, DownloadCallback callback) {
    DownloadUtil& self = instance();
    std::lock_guard<std::mutex> guard(self.mMutex);
    self.mTasks.push_back(DownloadTask{url, localPath, std::move(callback)});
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
    self.mStopCurrentDownload = true;
    self.mTasks.clear();
}

size_t DownloadUtil::pendingCount() {
    DownloadUtil& self = instance();
    std::lock_guard<std::mutex> guard(self.mMutex);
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
    const int fd = ::open(task.localPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        logError("DownloadUtil download open file failed: %s", task.localPath.c_str());
        return;
    }
    client->set_connection_timeout(kConnectTimeoutSeconds, 0);
    logInfo("DownloadUtil download: %s", task.url.c_str());
    if (mRunning && task.callback) task.callback(0, 0, 0);

    int64_t total = 0;
    bool writeFailed = false;
    const httplib::Result result = client->Get(
        path, httplib::Headers{},
        [&](const char* data, size_t length) {
            if (!mRunning || mStopCurrentDownload) return false;
            while (mPause && mRunning) std::this_thread::sleep_for(kPauseStep);
            if (!writeAll(fd, data, length)) {
                writeFailed = true;
                return false;
            }
            return true;
        },
        [&](uint64_t received, uint64_t announced) {
            total = static_cast<int64_t>(announced);
            if (mRunning && task.callback) task.callback(1, static_cast<int64_t>(received), total);
            return true;
        });
    if (::close(fd) != 0) writeFailed = true;

    if (mStopCurrentDownload) {
        mStopCurrentDownload = false;
        logInfo("DownloadUtil mStopCurrentDownload: %s", task.url.c_str());
        return;
    }
    const int code = result ? result->status : httpErrorNumber(result.error());
    if (code == 200 && !writeFailed) {
        if (mRunning && task.callback) task.callback(2, total, total);
    } else {
        if (writeFailed) logError("DownloadUtil download write failed: %s", task.localPath.c_str());
        logError("DownloadUtil download error [%d]", code);
        if (mRunning && task.callback) task.callback(-1, 0, 0);
    }
    logInfo("DownloadUtil download finish: %s", task.url.c_str());
}

}  // namespace Editor
