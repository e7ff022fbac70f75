#pragma once
// The person detector's ONNX bytes held in the library's own data. Each build of the shared
// library links exactly one definition; a size of 0 means no detector is embedded.
#include <cstdint>

extern "C" const unsigned char gQmzDetectorModel[];
extern "C" const uint64_t gQmzDetectorModelSize;
