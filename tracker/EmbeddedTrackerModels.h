#pragma once
// The Siamese tracker's ONNX networks (backbone and head) held in the library's own data. Each
// build of the shared library links exactly one definition; a size of 0 means none is embedded.
#include <cstdint>

extern "C" const unsigned char gQmzBackboneModel[];
extern "C" const uint64_t gQmzBackboneModelSize;
extern "C" const unsigned char gQmzHeadModel[];
extern "C" const uint64_t gQmzHeadModelSize;
