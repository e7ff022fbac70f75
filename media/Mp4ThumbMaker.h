#pragma once
// The thread that serves the timeline's thumbnail bar: it prepares a thumbnail extractor for a
// video (or, for a photo, one small picture) once, then answers one request after another until
// the bar stops it. A request is a thumbnail cell of the bar that carries the wanted media time;
// each answer is handed to the bar's callback on this thread.
//
// Threads: the bar (UI thread) stores a request when none is pending and clears the running flag
// to stop; the thumbnail thread "Mp4ThumbMaker" takes requests with an exchange against null and
// runs the callback. The extractor and the picture belong to the thumbnail thread alone.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "media/ThumbFrameExtractor.h"

namespace Editor {

class Mp4ThumbMaker {
public:
    // What a thumbnail cell of the bar carries for the thread: the wanted media time.
    struct Request {
        // Microseconds on the media timeline; written by the bar while no request is pending, read
        // by the thread right after it takes the cell, which may be a cell it fetched before.
        std::atomic<int64_t> time{0};
    };
    // Receives each result; it may move the result out of the pointer, else the thread deletes it.
    using Callback = std::function<void(std::unique_ptr<ThumbFrameExtractor::MatToUpdate>& result)>;

    Mp4ThumbMaker() = default;
    ~Mp4ThumbMaker() { stop(); }
    Mp4ThumbMaker(const Mp4ThumbMaker&) = delete;
    Mp4ThumbMaker& operator=(const Mp4ThumbMaker&) = delete;

    // Starts the thread on `path` (a video, a "_N" descriptor, or a ".jpg" photo). UI thread.
    void start(std::string path, Callback callback);
    // Stores `cell` as the pending request; false (and nothing stored) while one is pending.
    bool request(Request* cell);
    // Clears the running flag and joins the thread.
    void stop();

    // The thread body.
    static void run(Mp4ThumbMaker* maker, std::string path, Callback callback);

    std::thread mThread;
    std::atomic<bool> mRunning{true};
    std::atomic<Request*> mRequest{nullptr};
};

}  // namespace Editor
