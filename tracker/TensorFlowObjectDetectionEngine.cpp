#include "tracker/TensorFlowObjectDetectionEngine.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "tracker/OnnxGraphInfo.h"

namespace {

// The detector's output quantisation: value = (byte - zero point) * scale.
constexpr double kOutputScale = 0.010751248;
constexpr int kOutputZeroPoint = 6;

// Our own statuses for the "tf code" line, where a tensor allocation would have failed: the
// warm-up run raised, its output is not the declared shape, or the input has a dimension not
// given as a number.
constexpr int kTfCodeRunFailed = 1;
constexpr int kTfCodeOutputShape = 3;
constexpr int kTfCodeInputShape = 4;

uint8_t quantise(float value) {
    const double q = std::round(double(value) / kOutputScale) + kOutputZeroPoint;  // halves away from zero
    if (!(q >= 0)) return 0;                                                       // NaN too
    return uint8_t(std::min(q, 255.0));
}

}  // namespace

TensorFlowObjectDetectionEngine::TensorFlowObjectDetectionEngine(const uint8_t* model, size_t size)
    : mModel(model), mModelSize(size) {}

TensorFlowObjectDetectionEngine::~TensorFlowObjectDetectionEngine() {
    mInterpreter.reset();
    logInfo("TensorFlowObjectDetectionEngine release");
}

// OpenCV's DNN module has no pool of its own per network: the runs use the process's OpenCV
// threads, whose number stays the caller's choice (the program leaves OpenCV's default).
int32_t TensorFlowObjectDetectionEngine::init(void* /*delegate: no accelerator on this platform*/) {
    if (!mModel || mModelSize == 0) {
        logError("qmz person detector model missing: this library embeds no detector");
        return 2;
    }
    try {
        auto net = std::make_unique<cv::dnn::Net>(
            cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(mModel), mModelSize));
        if (!net->empty()) mInterpreter = std::move(net);
    } catch (const cv::Exception&) {
        // OpenCV has logged why; the line below says what it means here.
    }
    OnnxGraphInfo graph;
    if (!mInterpreter || !readOnnxGraphInfo(mModel, mModelSize, graph)) {
        mInterpreter.reset();
        logError("hexagon engine fail, interpreter == nullptr check your model file");
        return 2;
    }

    if (graph.outputs.size() != 1) return 9;
    mOutputName = graph.outputs[0].name;
    auto& output = mShapes["output0"];
    output.assign(graph.outputs[0].dims.begin(), graph.outputs[0].dims.end());

    if (graph.inputs.size() != 1) return 9;
    const auto& dims = graph.inputs[0].dims;
    if (dims.size() != 4) return 2;
    mShapes["images"] = {int32_t(dims[0]), int32_t(dims[3]), int32_t(dims[1]), int32_t(dims[2])};
    mInputDims.assign(dims.begin(), dims.end());

    if (const int status = warmUp()) {
        logError("hexagon engine fail, tf code:%d", status);
        return 2;
    }
    mReady = true;
    logInfo("TensorFlowObjectDetectionEngine init");
    return 0;
}

// Stands where the tensors would be allocated: one run on a black image proves that the network
// computes and gives the declared output.
int TensorFlowObjectDetectionEngine::warmUp() {
    if (std::any_of(mInputDims.begin(), mInputDims.end(), [](int d) { return d <= 0; }))
        return kTfCodeInputShape;
    const auto& declared = mShapes["output0"];
    cv::Mat result;
    try {
        mInterpreter->setInput(cv::Mat(int(mInputDims.size()), mInputDims.data(), CV_32F, cv::Scalar(0)));
        result = mInterpreter->forward(mOutputName);
    } catch (const cv::Exception&) {
        return kTfCodeRunFailed;
    }
    if (declared.size() != 3 || result.dims != 3) return kTfCodeOutputShape;
    for (int i = 0; i < 3; ++i)
        if (result.size[i] != declared[i]) return kTfCodeOutputShape;
    return 0;
}

int32_t TensorFlowObjectDetectionEngine::forward(const cv::Mat& image, DetectorOutputs& outputs) {
    if (!mReady) return 2;
    const auto& images = mShapes.at("images");
    // Columns against entry 2 (the height) and rows against entry 3 (the width): the two agree
    // for the square input, and the message keeps this order.
    if (image.cols != images[2] || image.rows != images[3]) {
        logError("TensorFlowObjectDetectionEngine::forward origin image size not right [%d,%d] != [%d,%d]",
                 image.cols, image.rows, images[2], images[3]);
        return 2;
    }
    if (image.depth() != CV_8U) return 2;

    const int tensorChannels = images[1];
    cv::Mat pixels;
    if (tensorChannels == 3 && image.channels() == 4) {
        cv::cvtColor(image, pixels, cv::COLOR_BGRA2BGR);  // drops the fourth, keeps the order
    } else if (tensorChannels != image.channels()) {
        return 9;
    } else {
        pixels = image;
    }

    cv::Mat result;
    try {
        cv::Mat values;
        pixels.convertTo(values, CV_32F);
        const int nhwc[] = {1, values.rows, values.cols, values.channels()};
        mInterpreter->setInput(values.reshape(1, 4, nhwc));
        result = mInterpreter->forward(mOutputName);
    } catch (const cv::Exception& error) {
        logError("TensorFlowObjectDetectionEngine::forward run failed: %s", error.what());
        return 2;
    }

    const auto& shape = mShapes.at("output0");
    cv::Mat bytes(shape[1], shape[2], CV_8UC1);
    if (result.type() != CV_32F || result.total() != bytes.total()) return 2;
    const float* values = result.ptr<float>();
    uint8_t* out = bytes.ptr<uint8_t>();
    for (size_t i = 0; i < bytes.total(); ++i) out[i] = quantise(values[i]);
    outputs.emplace("output0", bytes);
    return 0;
}
