#pragma once
// The program's one background downloader.
//
// Jobs (an http or https url, a local file, a callback) run one at a time in queue order on one
// thread named "DownloadUtil", started by the first download and running until program exit.
// Each job streams the response body into a new file beside its target, named after it with
// "_temp" added (made exclusively, never through a link), which takes the target's name once the
// whole body is written; in every other outcome it is removed, so the target appears complete or
// not at all. A local path holding a "." or ".." component is refused, and so is one naming a
// device, folder, pipe or socket (a link at the final name is replaced, never followed). The job
// reports through its callback:
//   state 0 (0, 0)                 the file is open, the request is about to go out;
//   state 1 (received, total)      after each piece of the body; total 0 when none announced;
//   state 2 (total, total)         status 200, every byte written and the file in place; for a
//                                  body without a length the total is the bytes received;
//   state -1 (0, 0)                any other status, a client failure, a reply in a content
//                                  encoding (none is asked for), an announced length beyond the
//                                  free space, a failed write (a full disk), or a file that cannot
//                                  be made.
// A job refused before its request (bad url, unsupported scheme) and a job stopped by cancelAll
// get no final callback. Folders and names are the callers' business. https peers are verified
// against httpsCaBundle().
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

// The file one job writes: "<name>_temp" in the target's folder until commit renames it.
class DownloadTarget {
public:
    DownloadTarget() = default;
    ~DownloadTarget();  // discards what was not committed
    DownloadTarget(const DownloadTarget&) = delete;
    DownloadTarget& operator=(const DownloadTarget&) = delete;

    // False, with errno set, for a refused path or a file that cannot be made.
    bool open(const std::string& localPath);
    // Bytes free for this user on the file's file system; -1 when unknown.
    int64_t freeSpace() const;
    bool write(const char* data, size_t length);
    // Closes the file and gives it the target's name; false (and the file gone) when that fails.
    bool commit();
    void discard();

private:
    bool replaceable() const;

    int mFolder = -1;
    int mFile = -1;
    std::string mName;
    std::string mTemporaryName;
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
