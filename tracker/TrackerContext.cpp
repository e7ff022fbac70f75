/*
 * Runs object detection and target tracking behind one handle. A detection request is answered on
 * the spot or parked in a single pending slot that the worker polls; both ways end in
 * detectPanorama and deliver. A tracking step asks the tracker for boxes, creating it on demand,
 * and smooths the first one against the caller's previous box; in mode false the tracker also gets
 * fresh candidates from engine B. mLock covers the pending slot and the tracker. init has to come
 * before requests, since it makes the engines.
 */
#include "tracker/TrackerContext.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "base/PlatformUtils.h"
#include "tracker/BoxSmoothing.h"
#include "tracker/DeepTracker.h"
#include "tracker/PanoramaDetection.h"
#include "tracker/RegularTracker.h"
#include "tracker/TensorFlowObjectDetectionEngine.h"

namespace {

constexpr auto kIdlePoll = std::chrono::milliseconds(10);
constexpr int32_t kLostSteps = 5;  // steps without a result tolerated before the target is lost
// The central re-detection view: 0.6 of the panorama wide from x 0.2, 0.8 high from y 0.1.
constexpr float kViewWidth = 0.6f;
constexpr float kViewHeight = 0.8f;
constexpr float kViewLeft = 0.2f;
constexpr float kViewTop = 0.1f;
constexpr float kCandidateScore = 0.45f;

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

ContextSeam modelSeam(const uint8_t* model, size_t size, const SiameseNetworks& networks) {
    ContextSeam seam;
    seam.networks = networks;
    seam.makeEngine = [model, size] {
        return std::make_unique<TensorFlowObjectDetectionEngine>(model, size);
    };
    return seam;
}

TrackerContext::TrackerContext(ContextSeam seam) : mSeam(std::move(seam)) {}

TrackerContext::~TrackerContext() {
    // The worker uses the engines, the pending request and the tracker, so it has to be stopped
    // before they are destroyed.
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
    // Mode true leaves engine B null: askTracker calls redetect, its only user here, in mode false
    // alone.
    if (mode) return 0;
    mEngineB = mSeam.makeEngine();
    return mEngineB->init(mDelegate);
}

void TrackerContext::requestDetection(int32_t frameIndex, const cv::Mat& image, QmzResultCallback onResult) {
    if (mAsync) {
        // The clone gives the worker pixels of its own, and making it before locking keeps the
        // lock time down to a few moves.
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
            // The index stays in mPendingIndex during the pass, so the check afterwards can tell
            // whether a newer request replaced it. If 8 arrives while 7 is being detected, the
            // list for 7 is dropped and the next round takes 8.
            index = mPendingIndex;
            if (index != -1) image = std::move(mPendingImage);
        }
        if (index == -1) {
            std::this_thread::sleep_for(kIdlePoll);
            continue;
        }
        std::vector<gf::Detection::ObjectInfo> list;
        // Runs without mLock: the pass locks it itself to discard the tracker, and a std::mutex
        // must not be locked twice by one thread.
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
        // Delivered after the lock is released, so the callback may queue its next request without
        // deadlocking.
        deliver(onResult, index, list);
    }
}

void TrackerContext::stopWorker() {
    // The worker reads this flag only between rounds, so the join below waits for a running pass
    // and its callback, or for the rest of an idle sleep.
    mRunning = false;
    if (!mWorker.joinable()) return;
    try {
        mWorker.join();
    } catch (const std::system_error& error) {
        logError("qmz detection worker did not stop: %s", error.what());
        mWorker.detach();
    }
}

int32_t TrackerContext::trackingStep(const QmzRenderView& renderView, const ObjectBox& in, ObjectBox& out) {
    std::lock_guard<std::mutex> lock(mLock);
    std::vector<ObjectBox> boxes;
    try {
        boxes = askTracker(renderView, in);
    } catch (const std::exception& error) {
        logError("qmz tracking step failed: %s", error.what());
    } catch (...) {
        logError("qmz tracking step failed");
    }
    if (boxes.empty()) {
        ++mLostCount;
        out = in;
        // The step that starts the tracker counts too. With no result at all, steps 1 to 5 return
        // 0 and step 6, where the count reaches 6, returns 12; one result sets the count back to
        // 0.
        return mLostCount > kLostSteps ? 12 : 0;
    }
    mLostCount = 0;
    out = smoothBox(boxes[0], in, 0.3f, 1.0f, 0.1f);
    out.label = boxes[0].label;
    return 0;
}

std::vector<ObjectBox> TrackerContext::askTracker(const QmzRenderView& renderView, const ObjectBox& in) {
    if (!mTracker) {
        if (mMode)
            mTracker = std::make_unique<DeepTracker>(mSeam.networks);
        else
            mTracker = std::make_unique<RegularTracker>(mSeam.networks);
        mTracker->init(renderView(0, 0, 0, 0), {in.x, in.y, in.w, in.h});
        return {};
    }
    std::vector<TrackRecord> candidates;
    // The code is ignored on purpose of the flow: a failed re-detection leaves candidates empty
    // and the tracker still runs on the view alone.
    if (!mMode) redetect(renderView, candidates);
    std::vector<ObjectBox> boxes;
    for (const TrackRecord& record : mTracker->track(renderView, candidates)) {
        ObjectBox box;
        box.x = std::clamp(record.box[0], 0.0f, 1.0f);
        box.y = std::clamp(record.box[1], 0.0f, 1.0f);
        box.w = std::clamp(record.box[2], 0.0f, 1.0f);
        box.h = std::clamp(record.box[3], 0.0f, 1.0f);
        box.label = 1;
        boxes.push_back(box);
    }
    return boxes;
}

int32_t TrackerContext::redetect(const QmzRenderView& renderView, std::vector<TrackRecord>& candidates) {
    if (!mEngineB) return 2;
    const cv::Mat view = renderView(kViewWidth, kViewHeight, 0, 0);
    DetectorOutputs outputs;
    if (const int32_t code = mEngineB->forward(view, outputs)) return code;
    const auto& images = mEngineB->shapes().at("images");
    std::vector<ObjectBox> boxes;
    decodeOutput(outputs["output0"], boxes, images[3], images[2]);
    for (const ObjectBox& b : boxes) {
        if (b.score < kCandidateScore || b.w <= 0 || b.h <= 0) continue;
        TrackRecord candidate;
        // Maps fractions of the view to fractions of the panorama; only positions get the offset.
        // A box at x 0.5, y 0.25, 0.5 wide and 0.25 high becomes x 0.5 * 0.6 + 0.2 = 0.5, y 0.25 *
        // 0.8 + 0.1 = 0.3, width 0.3, height 0.2. The candidate's mean and covariance stay zero.
        candidate.box = {b.x * kViewWidth + kViewLeft, b.y * kViewHeight + kViewTop, b.w * kViewWidth,
                         b.h * kViewHeight};
        candidates.push_back(candidate);
    }
    return 0;
}

void TrackerContext::discardTracker() {
    std::lock_guard<std::mutex> lock(mLock);
    mTracker.reset();
}
