#pragma once
// The contract models made by tools/trackmodels/make_contract_models.py, embedded in the test
// program: detectors "rows", "echo", "two_outputs", "two_inputs", "input3d", "wrong_shape";
// tracker networks "backbone", "backbone_wrong", "head_peak", "head_zero", "head_colour",
// "head_wrong".
#include <cstddef>
#include <cstdint>
#include <string>

namespace orvex::test {

struct ModelBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// The bytes of a contract model; empty for an unknown name.
ModelBytes contractModel(const std::string& name);

}  // namespace orvex::test
