#pragma once
// The photo viewer's transfer of one full photo at a time from the camera into a local file.
// Only the newest request counts: a request made while a transfer runs cancels it (its partial
// file is removed) and is taken next; a request whose local file already exists is handed over
// at once. A failed transfer is logged, its file removed, and the worker goes on serving later
// requests. Leaving ends a transfer at once, a stalled connection included.
//
// Threads: request() and the destructor on the UI thread; the hooks run on the worker
// "downloadJpgRun" and must hand anything that touches widgets to the UI thread.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class HttpRequestGuard;

namespace Editor {

class JpgDownloader {
public:
    struct Hooks {
        // The local file of a request (a URL or a path). Empty: the request cannot be served.
        std::function<std::string(const std::string& request)> localPathOf;
        // The local file is complete (or was already there).
        std::function<void(const std::string& localFile)> onReady;
        // A transfer starts (true) or has ended (false).
        std::function<void(bool busy)> onBusy;
        // Received share of the body, 0 to 1; below 0 when the server gave no total.
        std::function<void(float progress)> onProgress;
    };

    explicit JpgDownloader(Hooks hooks);
    ~JpgDownloader();
    JpgDownloader(const JpgDownloader&) = delete;
    JpgDownloader& operator=(const JpgDownloader&) = delete;

    // Records the photo to fetch (replacing one not yet taken); the first call starts the worker.
    void request(const std::string& urlOrPath);

private:
    void run();
    void serve(const std::string& request);
    bool pending();

    Hooks mHooks;
    std::atomic<bool> mRunning{true};
    std::unique_ptr<std::thread> mThread;
    std::unique_ptr<HttpRequestGuard> mGuard;
    std::mutex mPendingMutex;  // guards mPendingUrl
    std::string mPendingUrl;
};

}  // namespace Editor
