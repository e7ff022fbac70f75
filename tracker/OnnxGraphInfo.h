#pragma once
// The declared inputs and outputs of an ONNX model, read straight from its protocol-buffer
// bytes: enough to check tensor counts and ranks before the network is used, which OpenCV's
// importer does not tell. Every length is checked against the buffer; nothing is copied but the
// names and dimensions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct OnnxTensorInfo {
    std::string name;
    std::vector<int64_t> dims;  // -1 for a dimension given by name or not given
};

struct OnnxGraphInfo {
    std::vector<OnnxTensorInfo> inputs;  // graph inputs that are not initialisers (weights)
    std::vector<OnnxTensorInfo> outputs;
};

// False for bytes that are no well-formed model with a graph.
bool readOnnxGraphInfo(const uint8_t* data, size_t size, OnnxGraphInfo& info);
