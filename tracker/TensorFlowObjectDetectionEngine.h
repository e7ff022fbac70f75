#pragma once
// The person detector: an ONNX network run by OpenCV's DNN module on one 256 x 256 image at a
// time. The network takes "images", NHWC [1, 256, 256, 3] float of raw 0-255 pixel values (it
// scales and transposes them itself), and gives "output0" [1, 4080, 6]: four heads of three
// candidates per grid cell (32 x 32, 16 x 16, 8 x 8, 4 x 4 cells), each row centre x, centre y,
// width, height (fractions of the input), objectness and class score. forward hands the rows
// back as bytes, value = (byte - 6) * 0.010751248, as a quantised detector would.
//
// Used by one thread at a time. The network runs on OpenCV's threads, whose number is the
// process's (set by the caller, never here): OpenCV has no pool per network.
#include <opencv2/dnn/dnn.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tracker/DetectorEngine.h"

class TensorFlowObjectDetectionEngine : public DetectorEngine {
public:
    // `model` holds the ONNX bytes (size 0: no model) and must outlive the engine.
    TensorFlowObjectDetectionEngine(const uint8_t* model, size_t size);
    // Releases the network and logs "TensorFlowObjectDetectionEngine release".
    ~TensorFlowObjectDetectionEngine() override;

    // 2: no model, a network OpenCV cannot build ("interpreter == nullptr"), an input that is not
    // 4-dimensional, or a warm-up run that raises or gives another shape than declared
    // ("tf code"); 9: not exactly one output (checked first) or one input.
    int32_t init(void* delegate) override;
    // 2 after a failed init, for another size than the input's (logged), a matrix that is not
    // 8-bit, or a run that raises; 9 when the channels neither match nor are 4 for 3 (the fourth
    // is dropped).
    int32_t forward(const cv::Mat& image, DetectorOutputs& outputs) override;
    const DetectorShapes& shapes() const override { return mShapes; }

private:
    int32_t warmUp();

    std::unique_ptr<cv::dnn::Net> mInterpreter;
    const uint8_t* mModel;
    size_t mModelSize;
    DetectorShapes mShapes;
    std::vector<int> mInputDims;  // NHWC, as declared
    std::string mOutputName;
    bool mReady = false;
};
