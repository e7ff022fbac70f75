/*
 * Makes list thumbnails on one worker thread and delivers them into the tiles' slots. A request
 * with a usable cache file is answered at once on the caller's thread; any other joins a queue
 * that the worker serves from the front. The request stays at the front while its picture is made,
 * and handOver removes it, delivering only if it was not cancelled meanwhile. The mutex guards the
 * queue and mActive, while mRunning ends the thread.
 */
#include "camera/FileItemThumbMaker.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <GLES3/gl3.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>

#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "gl/EglSharedContext.h"
#include "gl/ProgramBase.h"
#include "media/ImageFile.h"
#include "media/ThumbFrameExtractor.h"
#include "stitch/ParamSource.h"

namespace Editor {

FileItemThumbMaker* gFileItemThumbMaker = nullptr;

namespace fs = std::filesystem;

namespace {

// Frees the program's worker at exit when the main window did not.
struct ExitTimeStop {
    ~ExitTimeStop() { FileItemThumbMaker::destroy(); }
} gExitTimeStop;

// A 2:1 picture scaled to `pano`, any other its centred square scaled to 256 x 256.
cv::Mat scaleForList(const cv::Mat& image, cv::Size pano) {
    cv::Mat out;
    // A 5760 x 2880 picture keeps its whole width, while a 1920 x 1080 one loses its sides before
    // scaling.
    if (image.cols == image.rows * 2) {
        cv::resize(image, out, pano, 0, 0, cv::INTER_AREA);
    } else {
        const int side = FileItemThumbMaker::kSquareSide;
        cv::resize(image(ThumbFrameExtractor::centredSquare(image.cols, image.rows)), out,
                   cv::Size(side, side), 0, 0, cv::INTER_AREA);
    }
    return out;
}

ThumbMediaValues streamValues(const ThumbFrameExtractor& extractor) {
    ThumbMediaValues values;
    const AVStream* stream = extractor.videoStream();
    if (!stream) return values;
    values.mediaWidth = stream->codecpar->width;
    values.mediaHeight = stream->codecpar->height;
    if (stream->duration != AV_NOPTS_VALUE && stream->time_base.den != 0)
        values.durationUs =
            int64_t(double(stream->duration) * stream->time_base.num / stream->time_base.den * 1000000.0);
    return values;
}

// The frame at `timeUs` at its own size, RGB; empty when there is none.
cv::Mat extractFrame(ThumbFrameExtractor& extractor, int64_t timeUs, const std::atomic<bool>* running) {
    ThumbFrameExtractor::MatToUpdate result;
    result.isStitched = true;
    result.time = timeUs;
    if (!extractor.extract(result, running, 0, false)) return cv::Mat();
    return result.image;
}

// The byte size, or a value above every limit when it cannot be read.
uintmax_t sizeOrHuge(const fs::path& path) {
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    return error ? UINTMAX_MAX : size;
}

void uploadRgb(GLuint texture, const cv::Mat& rgb) {
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows of a continuous Mat are packed without padding. At the default alignment of 4, a 3-byte
    // pixel row of 255 pixels (765 bytes) would be read as 768 and the picture would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, rgb.cols, rgb.rows, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

// The order matters: the worker loops until stop clears the flag, so joining first would wait
// forever, and destroying a thread that is still joinable ends the program.
FileItemThumbMaker::~FileItemThumbMaker() {
    stop();
    join();
}

FileItemThumbMaker* FileItemThumbMaker::create(EGLDisplay display, EGLContext uiContext) {
    // The old worker is stopped and joined before a new one starts, so two never run through this
    // global at once.
    destroy();
    auto* maker = new FileItemThumbMaker();
    maker->start(display, uiContext);
    gFileItemThumbMaker = maker;
    return maker;
}

void FileItemThumbMaker::destroy() {
    FileItemThumbMaker* maker = gFileItemThumbMaker;
    gFileItemThumbMaker = nullptr;
    delete maker;
}

void FileItemThumbMaker::start(EGLDisplay display, EGLContext uiContext) {
    // Set before the thread starts, or run could find it false and return immediately.
    mRunning = true;
    mThread = std::thread(&FileItemThumbMaker::run, this, display, uiContext);
}

void FileItemThumbMaker::stop() {
    mRunning = false;
}

// Waits for the worker, then drops the requests it left, and with them their slot pointers.
void FileItemThumbMaker::join() {
    if (mThread.joinable()) mThread.join();
    std::lock_guard<std::mutex> lock(mMutex);
    mRequests.clear();
}

// Includes the request being worked on, since that leaves the queue only in handOver.
size_t FileItemThumbMaker::queuedRequests() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests.size();
}

// Needs a GL context current on the calling thread, because a cache hit creates and fills its
// texture here. A path without a key is ignored, and repeated requests are queued as they come.
// The queue keeps the bare slot pointer, so a tile must call cancelRequests before its slot is
// destroyed.
void FileItemThumbMaker::requestThumb(const std::string& path, FileItemThumbSlot* row) {
    std::string key;
    if (!row || !thumbCacheKey(path, key)) return;
    const std::string cachePath = thumbCachePath(key);
    const cv::Mat cached = imreadUtf8(cachePath, cv::IMREAD_COLOR);
    if (!cached.empty() && cached.isContinuous()) {
        auto thumb = std::make_unique<FileItemThumb>();
        const ThumbMediaValues values = readThumbCacheValues(cachePath);
        thumb->mediaWidth = values.mediaWidth;
        thumb->mediaHeight = values.mediaHeight;
        thumb->durationUs = values.durationUs;
        // The cache holds red and blue swapped: its BGR decode is the RGB picture.
        thumb->texture = createTextureObject(GL_LINEAR);
        uploadRgb(thumb->texture, cached);
        thumb->width = cached.cols;
        thumb->height = cached.rows;
        row->put(std::move(thumb));
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mRequests.push_back({path, key, row});
}

// handOver fills a slot while holding this same mutex, so once this returns the worker will not
// touch the row again unless it is requested anew.
void FileItemThumbMaker::cancelRequests(FileItemThumbSlot* row) {
    std::lock_guard<std::mutex> lock(mMutex);
    mRequests.remove_if([row](const ThumbRequest& r) { return r.row == row; });
}

void FileItemThumbMaker::clearRequests() {
    std::lock_guard<std::mutex> lock(mMutex);
    mRequests.clear();
    // The worker takes nothing from the queue while this is false, so clearing also lets it serve
    // the requests that follow.
    mActive = true;
}

cv::Mat FileItemThumbMaker::makePhotoThumb(const std::string& path, cv::Size* decoded) {
    cv::Mat image = imreadUtf8(path, cv::IMREAD_REDUCED_COLOR_8);
    // The first decode is at an eighth of the size, which is much cheaper. 5760 x 2880 gives 720 x
    // 360 and is kept; 1920 x 1080 gives 240 x 135, below the square's side, so it is decoded
    // again in full.
    if (image.empty() || image.cols < kSquareSide || image.rows < kSquareSide)
        image = imreadUtf8(path, cv::IMREAD_COLOR);
    // Reports the size of the decode actually used, which may be the reduced one.
    if (decoded) *decoded = image.size();
    if (image.empty()) {
        logError("FileItemThumbMaker read jpeg failed: %s", path.c_str());
        return image;
    }
    cv::Mat rgb;
    cv::cvtColor(scaleForList(image, cv::Size(1024, 512)), rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

cv::Mat FileItemThumbMaker::makeVideoThumb(const std::string& path, const std::atomic<bool>* running,
                                           ThumbMediaValues& values) {
    ThumbFrameExtractor extractor;
    if (extractor.init(path) != 0) {
        logError("FileItemThumbMaker frameExtractor mp4 init failed");
        return cv::Mat();
    }
    // The time is in microseconds, so this asks for the frame at 10 s.
    const cv::Mat frame = extractFrame(extractor, 10000000, running);
    if (frame.empty()) return frame;
    values = streamValues(extractor);
    return scaleForList(frame, cv::Size(512, 256));
}

cv::Mat FileItemThumbMaker::makeRecordingThumb(const std::string& folder, const std::atomic<bool>* running,
                                               ThumbMediaValues& values) {
    const fs::path dir(folder);
    const cv::Size pair(640, 320);
    std::error_code error;
    cv::Mat out;
    // Once the preview qualifies it is the only source: if it cannot be opened or gives no frame,
    // the result is empty and the lens files are not tried.
    if (fs::exists(dir / "preview.mp4", error) && sizeOrHuge(dir / "preview.mp4") > 7000) {
        ThumbFrameExtractor extractor;
        if (extractor.init((dir / "preview.mp4").string()) != 0) {
            logError("FileItemThumbMaker frameExtractor init failed");
            return out;
        }
        const cv::Mat frame = extractFrame(extractor, 0, running);
        if (frame.empty()) return out;
        cv::resize(frame, out, pair, 0, 0, cv::INTER_AREA);
        values = streamValues(extractor);
        return out;
    }
    if (fs::exists(dir / "0.mp4", error) && fs::exists(dir / "1.mp4", error)) {
        ThumbFrameExtractor lens0, lens1;
        if (lens0.init((dir / "0.mp4").string()) != 0 || lens1.init((dir / "1.mp4").string()) != 0) {
            logError("FileItemThumbMaker frameExtractor[2] init failed");
            return out;
        }
        const cv::Mat left = extractFrame(lens0, 0, running);
        if (left.empty()) return out;
        cv::Mat right = extractFrame(lens1, 0, running);
        if (right.empty()) return out;
        // hconcat throws unless both pictures have the same height, so the second is fitted to the
        // first. Two 1920 x 1920 frames join to 3840 x 1920 and scale to 640 x 320 undistorted.
        if (right.size() != left.size()) cv::resize(right, right, left.size(), 0, 0, cv::INTER_AREA);
        cv::Mat both;
        cv::hconcat(left, right, both);
        cv::resize(both, out, pair, 0, 0, cv::INTER_AREA);
        // The values describe one lens stream, not the joined picture.
        values = streamValues(lens0);
        return out;
    }
    logError("FileItemThumbMaker can't find mp4 file");
    return out;
}

std::string FileItemThumbMaker::recordingParamText(const std::string& folder) {
    std::string text;
    // A failed read may leave some text behind; clearing it makes the tile fall back to the
    // built-in text.
    if (!readParamFile((fs::path(folder) / "param.txt").string(), text)) text.clear();
    return text;
}

// Must be called for every path taken from the queue, with null on failure, because popping the
// front is what moves the worker on; without it the same request would be served again and again.
void FileItemThumbMaker::handOver(const std::string& path, std::unique_ptr<FileItemThumb> thumb) {
    std::lock_guard<std::mutex> lock(mMutex);
    // The queue may have changed while the picture was made, so the front is compared again. If
    // the same path was requested anew, by whichever tile, the picture still fits that request.
    if (mRequests.empty() || mRequests.front().path != path) return;  // cancelled: the holder goes
    if (thumb) {
        thumb->name = mRequests.front().key;
        mRequests.front().row->put(std::move(thumb));
    }
    mRequests.pop_front();
}

void FileItemThumbMaker::run(EGLDisplay display, EGLContext uiContext) {
    setThreadName("FileItemThumbMk");
    EglSharedContext context(display, uiContext);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    while (mRunning) {
        std::string path;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Only the path is copied. The request stays queued so that cancelRequests can still
            // find it during the slow work, which runs without the lock.
            if (mActive && !mRequests.empty()) path = mRequests.front().path;
        }
        if (path.empty()) {
            // The queue is polled, so an idle worker notices a new request or a stop after about
            // 50 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        std::error_code error;
        if (!fs::exists(path, error)) {
            handOver(path, nullptr);
            continue;
        }
        if (mOnServe) mOnServe(path);

        std::string extension = fs::path(path).extension().string();
        // Lower-casing lets "A.JPG" match. The parameter is unsigned because tolower is undefined
        // for negative values other than EOF.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        auto thumb = std::make_unique<FileItemThumb>();
        thumb->texture = createTextureObject(GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
        ThumbMediaValues values;
        cv::Mat image;
        try {
            if (extension == ".jpg") {
                image = makePhotoThumb(path);
            } else if (extension == ".mp4" || extension == ".mov" || extension == ".avi" ||
                       extension == ".wmv" || extension == ".mkv" || extension == ".mpg") {
                image = makeVideoThumb(path, &mRunning, values);
            } else {
                image = makeRecordingThumb(path, &mRunning, values);
                thumb->paramText = recordingParamText(path);
            }
        } catch (const cv::Exception& e) {
            // An exception leaving the thread function would end the program, so an OpenCV error
            // becomes an empty picture and the request is dropped like any other failure.
            logError("FileItemThumbMaker %s", e.what());
            image.release();
        }
        if (image.empty() || !image.isContinuous()) {
            // Destroying the holder also deletes the texture created above, here on the worker's
            // own context.
            thumb.reset();
        } else {
            uploadRgb(thumb->texture, image);
            thumb->width = image.cols;
            thumb->height = image.rows;
            thumb->mediaWidth = values.mediaWidth;
            thumb->mediaHeight = values.mediaHeight;
            thumb->durationUs = values.durationUs;
            // The texture is written on this context and drawn on the UI context: it must be
            // complete on the GPU before a tile can take it.
            if (context.ok()) {
                GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
                // Without the flush the fence might never reach the GPU and the wait could go on
                // without end. Each wait lasts at most 100 ms (the timeout is in nanoseconds), so
                // a stop is noticed between rounds.
                glFlush();
                while (fence && glClientWaitSync(fence, 0, 100000000) == GL_TIMEOUT_EXPIRED && mRunning) {
                }
                if (fence) glDeleteSync(fence);
            }
        }
        handOver(path, std::move(thumb));
    }
    logInfo("FileItemThumbMaker::run end");
}

}  // namespace Editor
