#pragma once
// Follows one target through panorama frames by comparing a template image of it, cut once from
// the first frame, with a square search image around its last position. Two ONNX networks run by
// OpenCV's DNN module do the comparison: the backbone ("input", NCHW [1, 3, size, size] of raw
// 0-255 values in the order third, second, first channel of the frame, to "output",
// [1, 48, size / 16, size / 16]) and the head ("input1" template features [1, 48, 8, 8],
// "input2" search features [1, 48, 16, 16], to "output1" [1, 2, 16, 16] logits with channel 1
// the target, and "output2" [1, 4, 16, 16] distances from each grid point (16 c, 16 r) to the
// left, top, right and bottom edges of the target, in search pixels). The best position is
// picked with penalties for size and shape changes and a cosine window that favours small moves.
//
// Positions and sizes are pixels of the 1024 x 512 panorama. Used by one thread at a time (the
// caller's, inside a tracking step), which also runs the render callback. The DNN module's
// thread count is process-wide (the detector engine sets 8), not one thread per run.
#include <opencv2/core/mat.hpp>
#include <opencv2/dnn/dnn.hpp>

#include <array>
#include <cstddef>
#include <cstdint>

#include "tracker/QmzApi.h"

// The ONNX bytes of the two networks (size 0: none); they must outlive the trackers.
struct SiameseNetworks {
    const uint8_t* backbone = nullptr;
    size_t backboneSize = 0;
    const uint8_t* head = nullptr;
    size_t headSize = 0;
};

// The bit-level exponential of the score: the float whose bits are the low 32 bits of
// int((126.934906 + 1.4426950409 t) * 2^23), t clamped to [-87, 88] where the bits stay a
// positive finite float.
float fastExp(float t);

class SiameseTracker {
public:
    static constexpr int kExemplarSize = 127;
    static constexpr int kInstanceSize = 256;
    static constexpr int kScoreSize = 16;
    static constexpr float kLowScore = 0.96f;
    static constexpr int kLowScoreLimit = 90;

    // Loads both networks. A failure is logged as "pid network load model failed [reason]":
    // 1 the backbone does not parse, 2 its outputs at 127 and 256 are not [1, 48, 8, 8] and
    // [1, 48, 16, 16], 3 the head does not parse, 4 its outputs are not [1, 2, 16, 16] and
    // [1, 4, 16, 16]. Such a tracker never becomes active.
    explicit SiameseTracker(const SiameseNetworks& networks);

    // 0, or the reason the networks did not load.
    int loadFailure() const { return mLoadFailure; }
    bool active() const { return mActive; }

    // Takes the template from the whole panorama (8-bit, 3 or 4 channels) around a box in pixels
    // and becomes active; stays inactive when the networks did not load or the image is unusable.
    void init(const cv::Mat& image, float x, float y, float w, float h);
    // One frame: asks renderView for the search square around the target and moves it. Nothing,
    // and no call, while inactive. A search image that is not 256 x 256 with 3 or 4 channels is
    // logged and counts as a low-score frame.
    void update(const QmzRenderView& renderView);
    // The core step shared by update and scoreCandidate: centre in and out; size in search units
    // in, panorama pixels out; scale = search units per panorama pixel.
    void trackCrop(const cv::Mat& search, std::array<int32_t, 2>& centre, std::array<float, 2>& size,
                   float scale, float& score);
    // How well the template is found around a box in pixels of the full image (3 channels); 0
    // for a box without area or a tracker without networks or template. Changes no state but the
    // latest search features.
    float scoreCandidate(const cv::Mat& image, int32_t x, int32_t y, int32_t w, int32_t h);

    // The square of side `squareSize` centred on `centre`, padded with `fill` where it leaves the
    // image, resized to outputSize (bilinear). Empty for a side below 1.
    static cv::Mat cropSquare(const cv::Mat& image, cv::Point2f centre, int outputSize, int squareSize,
                              const cv::Scalar& fill);

    std::array<int32_t, 2> centre() const { return {mCx, mCy}; }
    std::array<float, 2> size() const { return {mW, mH}; }
    float lastScore() const { return mScore; }
    int32_t lowScoreCount() const { return mLowScoreCount; }
    const std::array<float, 256>& window() const { return mWindow; }
    const std::array<float, 256>& gridX() const { return mGridX; }
    const std::array<float, 256>& gridY() const { return mGridY; }

private:
    bool runBackbone(const cv::Mat& image, cv::Mat& features);

    cv::dnn::Net mBackbone;
    cv::dnn::Net mHead;
    int mLoadFailure = 0;
    cv::Mat mTemplateFeatures;
    cv::Mat mSearchFeatures;
    bool mActive = false;
    int32_t mLowScoreCount = 0;
    int mRows = 0;
    int mCols = 0;
    cv::Scalar mMeanColour;
    int32_t mCx = 0;
    int32_t mCy = 0;
    float mW = 0;
    float mH = 0;
    float mScore = 0;
    std::array<float, 256> mWindow{};
    std::array<float, 256> mGridX{};
    std::array<float, 256> mGridY{};
};
