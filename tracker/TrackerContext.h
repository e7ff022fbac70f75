#pragma once
// The object behind a tracking-library handle: the detector engines, the tracker slot and, for
// an asynchronous context, the worker thread with its one pending detection request.
//
// Threads: the caller's thread calls everything public; the worker ("qmzWorker") runs detection
// passes and onResult. mLock guards the pending request and the tracker slot; a tracking step
// holds it throughout and a detection pass takes it to discard the tracker. Engine A serves
// detection only, engine B (mode false) the tracking step only, one thread at a time each.
#include <opencv2/core/mat.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "tracker/DetectorEngine.h"
#include "tracker/ObjectBox.h"
#include "tracker/PANOTracker.h"
#include "tracker/QmzApi.h"

// Where a context gets its engines and its worker. The shipped library builds engines on its
// embedded model; tests hand in other model bytes or a scripted engine.
struct ContextSeam {
    // Makes one engine, not yet initialised: engine A, then engine B in mode false.
    std::function<std::unique_ptr<DetectorEngine>()> makeEngine;
    // Starts the worker thread; empty: std::thread, which throws std::system_error on failure.
    std::function<std::thread(std::function<void()>)> startThread;
};

// Engines running the ONNX detector in `model` (size 0: none), which must outlive the context.
ContextSeam modelSeam(const uint8_t* model, size_t size);

class TrackerContext {
public:
    explicit TrackerContext(ContextSeam seam);
    // Stops and joins the worker, then destroys engine A, engine B, the pending request and the
    // tracker, in this order.
    ~TrackerContext();

    // Starts the worker when async, then initialises engine A, and engine B when mode is false.
    // Returns the first nonzero engine code at once; 2 when the worker cannot start.
    int32_t init(bool mode, bool async);
    // qmzDetection's request: queued for the worker (a copy of the image, replacing a request not
    // yet taken) or, for a synchronous context, detected and answered at once.
    void requestDetection(int32_t frameIndex, const cv::Mat& image, QmzResultCallback onResult);
    // One tracking step from `in` into `out` (preset by the caller); 0, or 12 once the target is
    // lost. Until the trackers arrive there is nothing to ask, so the target stays where the
    // caller had it and renderView is not called.
    int32_t trackingStep(const QmzRenderView& renderView, const ObjectBox& in, ObjectBox& out);

    // Throws the tracker away, so the next tracking step starts a new target.
    void discardTracker();
    // The detection engine; null only when init stopped before making it.
    DetectorEngine* engineA() const { return mEngineA.get(); }
    DetectorEngine* engineB() const { return mEngineB.get(); }
    bool mode() const { return mMode; }

private:
    void workerLoop();
    void stopWorker();

    bool mMode = true;
    void* mDelegate = nullptr;  // accelerator delegate for the engines: none on this platform
    std::unique_ptr<DetectorEngine> mEngineA;
    std::unique_ptr<DetectorEngine> mEngineB;
    int32_t mLostCount = 0;
    std::unique_ptr<PANOTracker> mTracker;
    std::thread mWorker;
    std::atomic<bool> mRunning{true};
    int32_t mPendingIndex = -1;  // -1: none pending
    cv::Mat mPendingImage;
    QmzResultCallback mPendingCallback;
    std::mutex mLock;

    bool mAsync = false;
    ContextSeam mSeam;
};
