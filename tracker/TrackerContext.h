#pragma once
// The object behind a tracking-library handle: the detector engines, the tracker slot and, for
// an asynchronous context, the worker thread with its one pending detection request.
//
// Threads: the caller's thread calls everything public; the worker ("qmzWorker") runs detection
// passes and onResult. mLock guards the pending request and the tracker slot; a tracking step
// holds it throughout, render callback included (a renderView that called back into the library
// would deadlock), and a detection pass takes it to discard the tracker. Engine A serves
// detection only, engine B (mode false) the tracking step only, one thread at a time each.
#include <opencv2/core/mat.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tracker/DetectorEngine.h"
#include "tracker/ObjectBox.h"
#include "tracker/PANOTracker.h"
#include "tracker/QmzApi.h"
#include "tracker/SiameseTracker.h"
#include "tracker/TrackRecord.h"

// Where a context gets its engines, its tracker networks and its worker. The shipped library
// builds them on its embedded models; tests hand in other model bytes or a scripted engine.
struct ContextSeam {
    // Makes one engine, not yet initialised: engine A, then engine B in mode false.
    std::function<std::unique_ptr<DetectorEngine>()> makeEngine;
    // The Siamese tracker's backbone and head; none: every tracker stays inactive.
    SiameseNetworks networks;
    // Starts the worker thread; empty: std::thread, which throws std::system_error on failure.
    std::function<std::thread(std::function<void()>)> startThread;
};

// Engines running the ONNX detector in `model` (size 0: none), trackers on `networks`; the bytes
// must outlive the context.
ContextSeam modelSeam(const uint8_t* model, size_t size, const SiameseNetworks& networks = {});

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
    // One tracking step from `in` into `out` (preset by the caller); 0, or 12 once more than 5
    // steps in a row gave no result. The first step after a new target (or a detection pass)
    // makes the tracker of the context's kind and starts it on the whole panorama; it gives no
    // result. Later steps ask the tracker (after a re-detection in mode false) and smooth its
    // answer against `in`; without an answer `out` = `in`. Whatever the tracker or renderView
    // throws is logged and counts as a step without a result.
    int32_t trackingStep(const QmzRenderView& renderView, const ObjectBox& in, ObjectBox& out);
    // Engine B on the central view renderView(0.6, 0.8, 0, 0): candidates scoring at least 0.45,
    // mapped to panorama fractions and appended (those without area are left out). The engine's
    // code: 0, 2 or 9 (then no candidates).
    int32_t redetect(const QmzRenderView& renderView, std::vector<TrackRecord>& candidates);

    // Throws the tracker away, so the next tracking step starts a new target.
    void discardTracker();
    // The detection engine; null only when init stopped before making it.
    DetectorEngine* engineA() const { return mEngineA.get(); }
    DetectorEngine* engineB() const { return mEngineB.get(); }
    bool mode() const { return mMode; }

private:
    void workerLoop();
    void stopWorker();
    // The tracker's boxes for this step (none on the step that starts it).
    std::vector<ObjectBox> askTracker(const QmzRenderView& renderView, const ObjectBox& in);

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
