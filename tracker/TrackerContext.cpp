#include "tracker/TrackerContext.h"

#include <chrono>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "tracker/PanoramaDetection.h"
#include "tracker/TensorFlowObjectDetectionEngine.h"

namespace {

constexpr auto kIdlePoll = std::chrono::milliseconds(10);

// onResult is the caller's code; whatever it throws must not end the worker or cross the C
// interface.
void deliver(const QmzResultCallback& onResult, int32_t frameIndex,
             std::vector<gf::Detection::ObjectInfo>& list) {
    if (!onResult) return;
    try {
        onResult(list);
    } catch (const std::exception& error) {
        logError("qmz detection index[%d] result callback failed: %s", frameIndex, error.what());
    } catch (...) {
        logError("qmz detection index[%d] result callback failed", frameIndex);
    }
}

}  // namespace

ContextSeam modelSeam(const uint8_t* model, size_t size) {
    ContextSeam seam;
    seam.makeEngine = [model, size] {
        return std::make_unique<TensorFlowObjectDetectionEngine>(model, size);
    };
    return seam;
}

TrackerContext::TrackerContext(ContextSeam seam) : mSeam(std::move(seam)) {}

TrackerContext::~TrackerContext() {
    stopWorker();
    mEngineA.reset();
    mEngineB.reset();
    mPendingCallback = nullptr;
    mPendingImage.release();
    mTracker.reset();
}

int32_t TrackerContext::init(bool mode, bool async) {
    mAsync = async;
    if (async) {
        auto loop = [this] { workerLoop(); };
        try {
            mWorker = mSeam.startThread ? mSeam.startThread(loop) : std::thread(loop);
        } catch (const std::system_error& error) {
            logError("qmz detection worker did not start: %s", error.what());
            return 2;
        }
    }
    mEngineA = mSeam.makeEngine();
    if (const int32_t code = mEngineA->init(mDelegate)) return code;
    mMode = mode;
    if (mode) return 0;
    mEngineB = mSeam.makeEngine();
    return mEngineB->init(mDelegate);
}

void TrackerContext::requestDetection(int32_t frameIndex, const cv::Mat& image, QmzResultCallback onResult) {
    if (mAsync) {
        cv::Mat copy = image.clone();
        std::lock_guard<std::mutex> lock(mLock);
        mPendingIndex = frameIndex;
        mPendingImage = std::move(copy);
        mPendingCallback = std::move(onResult);
        return;
    }
    std::vector<gf::Detection::ObjectInfo> list;
    detectPanorama(*this, frameIndex, image, list);
    deliver(onResult, frameIndex, list);
}

void TrackerContext::workerLoop() {
    setThreadName("qmzWorker");
    while (mRunning) {
        int32_t index;
        cv::Mat image;
        {
            std::lock_guard<std::mutex> lock(mLock);
            index = mPendingIndex;
            if (index != -1) image = std::move(mPendingImage);
        }
        if (index == -1) {
            std::this_thread::sleep_for(kIdlePoll);
            continue;
        }
        std::vector<gf::Detection::ObjectInfo> list;
        detectPanorama(*this, index, image, list);
        QmzResultCallback onResult;
        {
            std::lock_guard<std::mutex> lock(mLock);
            // A request with the same index that arrived meanwhile gets this result; a newer one
            // is served next and this list is dropped.
            if (mPendingIndex != index) continue;
            mPendingIndex = -1;
            onResult = std::move(mPendingCallback);
            mPendingCallback = nullptr;
            mPendingImage.release();
        }
        deliver(onResult, index, list);
    }
}

void TrackerContext::stopWorker() {
    mRunning = false;
    if (!mWorker.joinable()) return;
    try {
        mWorker.join();
    } catch (const std::system_error& error) {
        logError("qmz detection worker did not stop: %s", error.what());
        mWorker.detach();
    }
}

int32_t TrackerContext::trackingStep(const QmzRenderView& /*renderView*/, const ObjectBox& in,
                                     ObjectBox& out) {
    std::lock_guard<std::mutex> lock(mLock);
    (void)mLostCount;  // counts steps without a result once a tracker answers
    out = in;
    out.score = 0;
    return 0;
}

void TrackerContext::discardTracker() {
    std::lock_guard<std::mutex> lock(mLock);
    mTracker.reset();
}
