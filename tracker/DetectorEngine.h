#pragma once
// What a detection pass needs of a person detector: the network's input and output shapes and
// one run on a 256 x 256 image. TensorFlowObjectDetectionEngine is the one the library ships;
// tests give a context a scripted engine of their own through the same interface.
#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

using DetectorShapes = std::unordered_map<std::string, std::vector<int32_t>>;
using DetectorOutputs = std::unordered_map<std::string, cv::Mat>;

class DetectorEngine {
public:
    virtual ~DetectorEngine() = default;

    // Loads the network once; 0, 2 (cannot be built or used) or 9 (tensor count). `delegate` is
    // an optional accelerator, always null here.
    virtual int32_t init(void* delegate) = 0;
    // Runs the network on an 8-bit image of the input size and inserts the 4080 x 6 CV_8UC1 byte
    // matrix under "output0" (an entry already of that name stays). 0, 2 (size, or no usable
    // network) or 9 (channel count).
    virtual int32_t forward(const cv::Mat& image, DetectorOutputs& outputs) = 0;
    // "images" = input [batch, channels, height, width], "output0" = output dimensions; filled by
    // a successful init.
    virtual const DetectorShapes& shapes() const = 0;
};
