#pragma once
// A detector engine whose every pass is written by the test: the byte rows (or a code) it hands
// back, in order, and a gate that holds a pass inside forward until the test opens it. It notes
// what it saw: the mean of each input image, the thread of each pass, the engines made.
#include <opencv2/core.hpp>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tracker/DetectorEngine.h"
#include "tracker/TrackerContext.h"

namespace orvex::test {

// One detector row in fractions of the 256-pixel input, as the network would give it.
struct Row {
    float cx, cy, w, h, score;
};

// The byte the engine's quantisation gives for a value.
inline uint8_t detectorByte(float v) {
    const double q = std::round(double(v) / 0.010751248) + 6;
    return uint8_t(q < 0 ? 0 : q > 255 ? 255 : q);
}

// A 4080 x 6 output with the given rows first and value 0 (byte 6) elsewhere.
inline cv::Mat detectorOutput(const std::vector<Row>& rows) {
    cv::Mat out(4080, 6, CV_8UC1, cv::Scalar(6));
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const float values[6] = {r.cx, r.cy, r.w, r.h, r.score, r.score};
        for (int c = 0; c < 6; ++c) out.at<uint8_t>(int(i), c) = detectorByte(values[c]);
    }
    return out;
}

struct Pass {
    int32_t code = 0;
    cv::Mat output;  // empty: nobody
};

class EngineScript {
public:
    int32_t initCode = 0;

    void add(Pass pass) {
        std::lock_guard<std::mutex> lock(mLock);
        mPasses.push_back(std::move(pass));
    }
    void hold() {
        std::lock_guard<std::mutex> lock(mLock);
        mHeld = true;
    }
    void open() {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mHeld = false;
        }
        mChanged.notify_all();
    }
    // Waits until `count` passes have entered forward; false after 10 s.
    bool waitForPasses(size_t count) {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mMeans.size() >= count; });
    }
    std::vector<cv::Scalar> means() {
        std::lock_guard<std::mutex> lock(mLock);
        return mMeans;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard<std::mutex> lock(mLock);
        return mThreads;
    }
    int enginesMade() {
        std::lock_guard<std::mutex> lock(mLock);
        return mEngines;
    }

    // Called by the engine.
    void made() {
        std::lock_guard<std::mutex> lock(mLock);
        ++mEngines;
    }
    Pass pass(const cv::Mat& image) {
        std::unique_lock<std::mutex> lock(mLock);
        mMeans.push_back(cv::mean(image));
        mThreads.push_back(std::this_thread::get_id());
        mChanged.notify_all();
        mChanged.wait(lock, [&] { return !mHeld; });
        if (mPasses.empty()) return {};
        Pass next = mPasses.front();
        mPasses.pop_front();
        return next;
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::deque<Pass> mPasses;
    std::vector<cv::Scalar> mMeans;
    std::vector<std::thread::id> mThreads;
    bool mHeld = false;
    int mEngines = 0;
};

class ScriptedEngine : public DetectorEngine {
public:
    explicit ScriptedEngine(std::shared_ptr<EngineScript> script) : mScript(std::move(script)) {
        mScript->made();
    }

    int32_t init(void*) override {
        mShapes = {{"images", {1, 3, 256, 256}}, {"output0", {1, 4080, 6}}};
        return mScript->initCode;
    }
    int32_t forward(const cv::Mat& image, DetectorOutputs& outputs) override {
        Pass pass = mScript->pass(image);
        if (pass.code) return pass.code;
        outputs.emplace("output0", pass.output.empty() ? detectorOutput({}) : pass.output);
        return 0;
    }
    const DetectorShapes& shapes() const override { return mShapes; }

private:
    std::shared_ptr<EngineScript> mScript;
    DetectorShapes mShapes;
};

inline ContextSeam scriptedSeam(const std::shared_ptr<EngineScript>& script) {
    ContextSeam seam;
    seam.makeEngine = [script] { return std::make_unique<ScriptedEngine>(script); };
    return seam;
}

}  // namespace orvex::test
