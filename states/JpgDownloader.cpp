/*
 * One worker thread polls a single slot: request() fills it, run() empties it and serve() carries
 * the transfer through on that thread. The slot is also the signal to give up, since serve() looks
 * at it for each chunk that arrives. For shutdown, mRunning stops the loop and the guard breaks a
 * request that is blocked in the network.
 */
#include "states/JpgDownloader.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "camera/DownloadUtil.h"
#include "camera/HttpSupport.h"

namespace fs = std::filesystem;

namespace Editor {

namespace {

constexpr time_t kConnectTimeoutSeconds = 5;
// Also the longest an idle worker sleeps before it looks at the slot again.
constexpr auto kIdleStep = std::chrono::milliseconds(50);

bool fileExists(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // A status query that fails gives type none and counts as missing, without throwing.
    return status.type() != fs::file_type::none && status.type() != fs::file_type::not_found;
}

}  // namespace

JpgDownloader::JpgDownloader(Hooks hooks) : mHooks(std::move(hooks)), mGuard(std::make_unique<HttpRequestGuard>()) {}

JpgDownloader::~JpgDownloader() {
    // Cleared before the cancel, so that the worker leaves its loop once the broken request
    // returns. The join comes last because the worker uses the members until it ends.
    mRunning = false;
    mGuard->cancel();
    if (mThread && mThread->joinable()) mThread->join();
}

void JpgDownloader::request(const std::string& urlOrPath) {
    {
        std::lock_guard<std::mutex> lock(mPendingMutex);
        mPendingUrl = urlOrPath;
    }
    // Started after the slot is filled, so the new worker finds its first request at once.
    if (!mThread) mThread = std::make_unique<std::thread>(&JpgDownloader::run, this);
}

bool JpgDownloader::pending() {
    std::lock_guard<std::mutex> lock(mPendingMutex);
    return !mPendingUrl.empty();
}

void JpgDownloader::run() {
    setThreadName("downloadJpgRun");
    while (mRunning) {
        std::string request;
        {
            std::lock_guard<std::mutex> lock(mPendingMutex);
            // Taking the request empties the slot under the same lock. While serve() runs, a
            // filled slot therefore means a newer request.
            request.swap(mPendingUrl);
        }
        if (request.empty()) {
            std::this_thread::sleep_for(kIdleStep);
            continue;
        }
        serve(request);
    }
}

void JpgDownloader::serve(const std::string& request) {
    const std::string file = mHooks.localPathOf ? mHooks.localPathOf(request) : std::string();
    if (file.empty()) {
        logError("EditorStateJpgView no local file for %s", request.c_str());
        return;
    }
    // A file at this path counts as complete, which is why the failure branch below has to remove
    // its own.
    if (fileExists(file)) {
        logInfo("EditorStateJpgView downloadJpgFile tempPath[%s]", file.c_str());
        if (mHooks.onReady) mHooks.onReady(file);
        return;
    }
    logInfo("EditorStateJpgView downloadJpgFile fileUrl[%s]", request.c_str());
    const std::string host = DownloadUtil::getHostByUrl(request);
    const std::string path = DownloadUtil::getPathByUrl(request);
    // A bad request is logged and skipped; the worker keeps serving the next ones.
    if (host.empty() || path.empty()) {
        logError("host.empty() || path.empty() %s", request.c_str());
        return;
    }
    std::string clientError;
    std::unique_ptr<httplib::Client> client = makeHttpClient(host, clientError);
    if (!client) {
        logError("EditorStateJpgView cannot fetch %s: %s", request.c_str(), clientError.c_str());
        return;
    }
    client->set_connection_timeout(kConnectTimeoutSeconds, 0);
    // Keeps the body as the server sent it.
    client->set_decompress(false);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        logError("EditorStateJpgView downloadJpgFile download open file failed: %s", file.c_str());
        return;
    }
    // Comes after all the early returns, so each onBusy(true) is matched by the onBusy(false) at
    // the end.
    if (mHooks.onBusy) mHooks.onBusy(true);
    if (mHooks.onProgress) mHooks.onProgress(0);
    mGuard->watch(*client);
    // The latest possible time point means no deadline for a long transfer; the destructor's
    // cancel() can still end it.
    mGuard->begin(HttpRequestGuard::Clock::time_point::max());
    bool superseded = false;
    const httplib::Result result = client->Get(
        path,
        [&](const char* data, size_t length) {
            // Returning false makes the client abort the transfer. The superseded flag tells this
            // wanted end from a real failure, so it is not logged as an error.
            if (!mRunning) return false;
            if (pending()) {
                superseded = true;
                return false;
            }
            out.write(data, static_cast<std::streamsize>(length));
            // A failed write, such as on a full disk, ends the transfer too.
            return static_cast<bool>(out);
        },
        [&](uint64_t received, uint64_t total) {
            // 512 of 2048 bytes give 0.25; a total of 0 gives -1.
            if (mHooks.onProgress)
                mHooks.onProgress(total > 0 ? static_cast<float>(received) / static_cast<float>(total) : -1.0f);
            return true;
        });
    mGuard->end();
    // Closing flushes the last buffered bytes, so a write error may show only now. It must come
    // before the test of the stream and before the file is removed.
    out.close();
    const bool written = static_cast<bool>(out);
    // A newer request that arrives after the last chunk leaves superseded false; this photo is
    // then still handed over before the next is taken.
    if (result && result->status == 200 && written && !superseded && mRunning) {
        if (mHooks.onReady) mHooks.onReady(file);
    } else {
        std::error_code ec;
        fs::remove(file, ec);
        if (!superseded && mRunning)
            logError("downloadFile %s error [%d] status[%d]", path.c_str(), httpErrorNumber(result.error()),
                     result ? result->status : 0);
    }
    if (mHooks.onBusy) mHooks.onBusy(false);
}

}  // namespace Editor
