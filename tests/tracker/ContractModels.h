#pragma once
// The contract detector models made by tools/trackmodels/make_contract_models.py, embedded in
// the test program: "rows", "echo", "two_outputs", "two_inputs", "input3d", "wrong_shape".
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
