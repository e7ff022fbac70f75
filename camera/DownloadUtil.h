#pragma once
// The program's one background downloader.
//
// Jobs (an http or https url, a local file, a callback) run one at a time in queue order on one
// thread named "DownloadUtil", started by the first download and running until program exit.
// Each job streams the response body into its file, cut to zero length first, and reports
// through its callback:
//   state 0 (0, 0)                 the file is open, the request is about to go out;
//   state 1 (received, total)      after each piece of the body; total 0 when none announced;
//   state 2 (total, total)         status 200 and every byte written;
//   state -1 (0, 0)                any other status, a client failure, or a failed write.
// A job refused before its request (bad url, unsupported scheme, file that cannot be opened) and a
// job stopped by cancelAll get no final callback. The file stays in every outcome; folders,
// names and renames are the callers' business. https peers are verified against
// httpsCaBundle().
//
// Threads: any thread may queue jobs and set the flags; callbacks run on the worker thread and
// must not touch widgets. A callback that blocks holds up every later job.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Editor {

using DownloadCallback = std::function<void(int32_t state, int64_t received, int64_t total)>;

struct DownloadTask {
    std::string url;
    std::string localPath;  // UTF-8
    DownloadCallback callback;
};

class DownloadUtil {
public:
    ~DownloadUtil();

    // Queues the job as given and returns at once; the first call starts the worker.
    static void download(const std::string& url, const std::string& localPath, DownloadCallback callback);
    // Scheme, host and optional port: the characters before the first "/" at index 8 or later.
    // Empty, with an error line, when there is none or the url has 8 characters or fewer.
    static std::string getHostByUrl(const std::string& url);
    // From that "/" to the end, query included; empty, with an error line, when there is none.
    static std::string getPathByUrl(const std::string& url);
    // While set, the running transfer holds before writing its next piece, connection open.
    static void setPause(bool pause);
    static bool isPaused();
    // True from the moment a job is taken until the worker next finds the queue empty.
    static bool isBusy();
    // Stops the running transfer at its next piece and drops every queued job; none of them
    // gets another callback.
    static void cancelAll();
    static size_t pendingCount();

private:
    DownloadUtil() = default;
    static DownloadUtil& instance();
    void run();
    void runTask(DownloadTask& task);

    std::unique_ptr<std::thread> mThread;
    std::deque<DownloadTask> mTasks;
    std::mutex mMutex;
    std::atomic<bool> mStopCurrentDownload{false};
    std::atomic<bool> mPause{false};
    std::atomic<bool> mRunning{true};
    std::atomic<bool> mBusy{false};
};

}  // namespace Editor
