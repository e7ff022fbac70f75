// libFuzzer entry for the MP4 box loader and the XMP/EXIF readers. Built with clang only; the
// deterministic mutation table in mp4_robust_test.cpp covers the same readers in every build.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/stitch/Mp4ReaderExercise.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The readers log every damaged box; keep the fuzzer's own report readable.
    if (!freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string scratch = "orvex-mp4-fuzz-" + std::to_string(getpid());
    mp4test::exerciseMetadataReaders(data, size, scratch);
    return 0;
}
