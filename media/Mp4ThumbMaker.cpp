/*
 * Runs the worker thread that answers thumbnail requests through a callback. start launches run,
 * which prepares its source once and then polls mRequest, a single slot that request fills only
 * while it is empty. A video is extracted anew for each request, while a photo answers with the
 * one picture prepared at the start. If the preparation fails, the thread ends without taking a
 * request. stop clears mRunning, which the loop tests and the extractor is also given, and then
 * joins.
 */
#include "media/Mp4ThumbMaker.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdlib>

#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "media/ImageFile.h"
#include "media/StitchInfo.h"

namespace Editor {

namespace {

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The one picture of a photo source: a 2:1 panorama (within a pixel) at 1024 x 512, any other
// picture's centred square at the strip size; RGB. Empty when the photo cannot be read.
cv::Mat preparePhoto(const std::string& path) {
    // Decodes at an eighth of the size, which is enough for a thumbnail.
    cv::Mat picture = imreadUtf8(path, cv::IMREAD_REDUCED_COLOR_8);
    if (picture.empty()) return picture;
    try {
        cv::Mat scaled;
        // The reduced size may be off by a rounded pixel, hence the tolerance. A 4000 x 3000 photo
        // arrives as 500 x 375, misses 2:1 by 250 and is cropped to a square.
        if (std::abs(picture.cols - 2 * picture.rows) > 1) {
            cv::resize(picture(ThumbFrameExtractor::centredSquare(picture.cols, picture.rows)), scaled,
                       cv::Size(ThumbFrameExtractor::kStripSize, ThumbFrameExtractor::kStripSize), 0, 0,
                       cv::INTER_AREA);
        } else {
            cv::resize(picture, scaled, cv::Size(1024, 512), 0, 0, cv::INTER_AREA);
        }
        cv::cvtColor(scaled, picture, cv::COLOR_BGR2RGB);
    } catch (const cv::Exception& e) {
        logError("Mp4ThumbMaker %s", e.what());
        return cv::Mat();
    }
    return picture;
}

}  // namespace

void Mp4ThumbMaker::start(std::string path, Callback callback) {
    // Set before the thread exists; a false left by an earlier stop would otherwise end the loop
    // at once.
    mRunning = true;
    mThread = std::thread(&Mp4ThumbMaker::run, this, std::move(path), std::move(callback));
}

bool Mp4ThumbMaker::request(Request* cell) {
    // Stores the cell only if the slot still holds null, in one atomic step; on failure the
    // pending pointer lands in the local and is dropped.
    Request* none = nullptr;
    return mRequest.compare_exchange_strong(none, cell);
}

void Mp4ThumbMaker::stop() {
    // Has to precede the join, or the loop would never end. The joinable test lets stop run again,
    // as the destructor does.
    mRunning = false;
    if (mThread.joinable()) mThread.join();
}

void Mp4ThumbMaker::run(Mp4ThumbMaker* maker, std::string path, Callback callback) {
    setThreadName("Mp4ThumbMaker");
    StitchVideo::StitchInfo kind;
    kind.url = path;
    // Every container the player opens as a single video, not only ".mp4".
    const bool video = (!path.empty() && path[0] == '_') || kind.isVideo();
    const bool photo = !video && (contains(path, ".jpg") || contains(path, ".JPG"));
    ThumbFrameExtractor extractor;
    cv::Mat picture;
    bool ready = false;
    if (video) {
        ready = extractor.init(path) == 0;
        if (!ready) logError("Mp4ThumbMaker frameExtractor init failed");
    } else if (photo) {
        picture = preparePhoto(path);
        ready = !picture.empty();
        if (!ready) logError("Mp4ThumbMaker read jpeg failed: %s", path.c_str());
    } else {
        logError("Mp4ThumbMaker %s is not a mp4 or jpg file or fd", path.c_str());
    }
    while (ready && maker->mRunning.load()) {
        // The load spares an exchange on each idle poll. The exchange takes the cell and empties
        // the slot in one step, so the next request can be stored while this one is served.
        Request* cell = maker->mRequest.load() ? maker->mRequest.exchange(nullptr) : nullptr;
        if (!cell || path.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        auto result = std::make_unique<ThumbFrameExtractor::MatToUpdate>();
        result->isStitched = true;
        result->time = cell->time;
        result->frameTime = 0;
        result->request = cell;
        if (video) {
            // An extraction that returns false produces no callback for that cell.
            if (extractor.extract(*result, &maker->mRunning, ThumbFrameExtractor::kStripSize, true) &&
                callback)
                callback(result);
        } else {
            result->isStitched = !contains(path, "_u.jpg");
            result->image = picture;
            // A photo has no frames to snap to, so the wanted time counts as met exactly.
            result->frameTime = result->time;
            if (callback) callback(result);
        }
    }
    logInfo("Mp4ThumbMaker::run end");
    picture.release();
    extractor.close();
}

}  // namespace Editor
