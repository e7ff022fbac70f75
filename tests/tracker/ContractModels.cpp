/*
 * Finds a contract model's embedded bytes by name: one macro declares each model's data and size
 * symbols, another compares the names in turn and returns a view of the match.
 */
#include "tests/tracker/ContractModels.h"

// The array has no bound here, hence the separate size symbol. A new model needs a line in both
// lists.
#define CONTRACT_MODEL(name)                     \
    extern "C" const uint8_t gContract_##name[]; \
    extern "C" const uint64_t gContract_##name##_size;
CONTRACT_MODEL(rows)
CONTRACT_MODEL(echo)
CONTRACT_MODEL(two_outputs)
CONTRACT_MODEL(two_inputs)
CONTRACT_MODEL(input3d)
CONTRACT_MODEL(wrong_shape)
CONTRACT_MODEL(backbone)
CONTRACT_MODEL(backbone_wrong)
CONTRACT_MODEL(head_peak)
CONTRACT_MODEL(head_zero)
CONTRACT_MODEL(head_colour)
CONTRACT_MODEL(head_wrong)

namespace orvex::test {

ModelBytes contractModel(const std::string& name) {
#define PICK(n) \
    if (name == #n) return {gContract_##n, size_t(gContract_##n##_size)};
    PICK(rows)
    PICK(echo)
    PICK(two_outputs)
    PICK(two_inputs)
    PICK(input3d)
    PICK(wrong_shape)
    PICK(backbone)
    PICK(backbone_wrong)
    PICK(head_peak)
    PICK(head_zero)
    PICK(head_colour)
    PICK(head_wrong)
#undef PICK
    return {};
}

}  // namespace orvex::test
