#pragma once
// Runs every MP4/JPEG metadata reader over one byte string, as the robustness table test and the
// fuzz target both do. `scratch` is a path prefix for the files the path-based readers need.
#include <cstddef>
#include <cstdint>
#include <string>

namespace mp4test {
void exerciseMetadataReaders(const uint8_t* data, size_t size, const std::string& scratch);
}
