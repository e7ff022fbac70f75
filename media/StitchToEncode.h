#pragma once
// One of the export job's eight GPU slots: the UI thread renders a frame into the RGBA target,
// converts it into the single-channel YUV target and reads that into the pixel-pack buffer; the
// encoder thread maps the buffer through its own shared context. `time` is the hand-over: the UI
// thread stores it (release) once the read is fenced (`readDone`) and flushed, or after glFinish
// without a fence; the encoder thread waits on the fence before it maps the buffer, and frees the
// slot with -1. The UI thread replaces the fence only while the slot is free.
// Created and destroyed on the UI thread (its GL context current).
#include <GLES3/gl3.h>

#include <atomic>
#include <cstdint>
#include <limits>

#include "gl/FboBuffer.h"

namespace Editor {

struct StitchToEncode {
    static constexpr int64_t kFree = -1;
    // The time that ends the frame stream.
    static constexpr int64_t kEndOfStream = std::numeric_limits<int64_t>::max();

    StitchToEncode();
    ~StitchToEncode();
    StitchToEncode(const StitchToEncode&) = delete;
    StitchToEncode& operator=(const StitchToEncode&) = delete;

    std::atomic<int64_t> time{kFree};  // microseconds of media time
    FboBuffer rgba{GL_RGBA};
    FboBuffer yuv{GL_RED};      // width x (height x 3 / 2)
    GLuint pbo = 0;             // 0 until first used
    int32_t pboSize = 0;        // width x height x 3 / 2
    GLsync readDone = nullptr;  // the UI context's read into `pbo` is complete; null: already
};

}  // namespace Editor
