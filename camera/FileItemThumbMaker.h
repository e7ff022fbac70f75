#pragma once
// The list-thumbnail worker of the desktop form: makes the preview pictures of the explorer's
// tiles (photos, single videos and recording folders of lens files) on its own thread. A tile
// asks once, when it is built: a thumbnail already in the on-disk cache is loaded at once on the
// asking thread; otherwise the request is queued, and the worker decodes, scales and uploads
// the picture into a texture and hands a FileItemThumb holder to the tile's slot. The worker
// does not stitch: the tile draws the holder's texture into its own thumbnail (stitching a
// two-lens picture there), writes the cache file and frees the holder.
//
// Threads: the UI thread calls requestThumb (including the cache decode and an upload on the UI
// context), cancelRequests, clearRequests and setActive. The worker thread ("FileItemThumbMk",
// within the system's 15 bytes) has an EGL context shared with the UI context; it holds mMutex
// only to copy the front request's path and for the hand-over, and fences each upload and waits
// for it before the holder is published, so the tile never draws a half-written texture. The
// front request stays queued while it is served: a tile destroyed meanwhile removes it, and the
// hand-over then finds another front (or none) and discards the result.
#include <EGL/egl.h>
#include <opencv2/core/mat.hpp>

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "camera/FileItemThumb.h"
#include "camera/FileItemThumbCache.h"

namespace Editor {

class FileItemThumbMaker {
public:
    struct ThumbRequest {
        std::string path;                  // the medium as the tile gives it, UTF-8
        std::string key;                   // its cache key
        FileItemThumbSlot* row = nullptr;  // the asking tile's slot, not owned
    };

    // Sizes of the worker's pictures.
    static constexpr int kSquareSide = 256;

    FileItemThumbMaker() = default;
    // Stops and joins the thread when it still runs.
    ~FileItemThumbMaker();
    FileItemThumbMaker(const FileItemThumbMaker&) = delete;
    FileItemThumbMaker& operator=(const FileItemThumbMaker&) = delete;

    // The program's one worker: made with its flags set and started on `uiContext` of `display`
    // (UI thread, right after the UI's GL context exists, desktop form only); reachable through
    // gFileItemThumbMaker until destroy().
    static FileItemThumbMaker* create(EGLDisplay display, EGLContext uiContext);
    // Clears gFileItemThumbMaker, stops and joins the worker and frees it with any requests still
    // queued. The main window calls it while the UI context still exists; an exit-time
    // destructor calls it when the worker is still there.
    static void destroy();

    // Starts run() on a new thread with a context shared with `uiContext`.
    void start(EGLDisplay display, EGLContext uiContext);
    // Clears the running flag; a video extraction in progress ends with it.
    void stop();
    // Waits for the thread; returns at once when it is not running.
    void join();

    // Loads the cached thumbnail of `path` into `row` at once, or queues a request, or does
    // nothing (a folder without "0.mp4"). UI thread, with the UI context current.
    void requestThumb(const std::string& path, FileItemThumbSlot* row);
    // Removes every queued request of `row` (the tile's destructor).
    void cancelRequests(FileItemThumbSlot* row);
    // Removes every queued request and sets the active flag (a new explorer).
    void clearRequests();
    // Serving follows the explorer: shown true, hidden false (requests wait).
    void setActive(bool active) { mActive = active; }
    size_t queuedRequests();

    // The worker's pictures, RGB (any thread). A photo decoded at one eighth of its size (again
    // at full size when that is under 256 pixels a side): a 2:1 picture scaled to 1024 x 512,
    // any other the centred square scaled to 256 x 256. `decoded` gets the size decoded.
    static cv::Mat makePhotoThumb(const std::string& path, cv::Size* decoded = nullptr);
    // The frame 10 s after a video's start: 2:1 scaled to 512 x 256, else the centred square.
    static cv::Mat makeVideoThumb(const std::string& path, const std::atomic<bool>* running,
                                  ThumbMediaValues& values);
    // A recording folder's first frame, 640 x 320: from "preview.mp4" when it is above 7000
    // bytes, else lens 0 and lens 1 side by side.
    static cv::Mat makeRecordingThumb(const std::string& folder, const std::atomic<bool>* running,
                                      ThumbMediaValues& values);
    // The lens text of a recording folder: the first word of its "param.txt" when that is a
    // lens-parameter text, else empty (the tile then stitches with the built-in text).
    static std::string recordingParamText(const std::string& folder);

    std::list<ThumbRequest> mRequests;  // served from the front; guarded by mMutex
    std::mutex mMutex;                  // also guards the hand-over into a slot
    std::atomic<bool> mActive{true};
    std::atomic<bool> mRunning{true};
    std::thread mThread;
    // Called on the worker thread with the path it starts serving, before decoding (tests).
    std::function<void(const std::string& path)> mOnServe;

private:
    void run(EGLDisplay display, EGLContext uiContext);
    // Removes the front request when it still is `path`; its slot, when there is a holder, gets
    // it under the same lock. Otherwise the holder is destroyed.
    void handOver(const std::string& path, std::unique_ptr<FileItemThumb> thumb);
};

// The program's worker; null when there is none.
extern FileItemThumbMaker* gFileItemThumbMaker;

}  // namespace Editor
