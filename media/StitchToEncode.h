#pragma once
// One of the export job's eight GPU slots: the UI thread draws a frame into the RGBA target; the
// encoder thread converts it through its own shared context into the YUV target and reads that
// straight into the encoder's picture, so the UI thread neither runs nor waits for those passes.
// `time` is the hand-over: the UI thread stores it (release) once the drawing is fenced (`drawn`)
// and flushed, or after glFinish without a fence; the encoder thread waits on the fence before it
// converts, and frees the slot with -1. The UI thread replaces the fence and draws into the RGBA
// target only while the slot is free.
// Created and destroyed on the UI thread (its GL context current); `yuv` is made, used and
// deleted on the encoder thread, whose context owns its frame buffer.
#include <GLES3/gl3.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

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
    GLsync drawn = nullptr;  // the UI context's drawing into `rgba` is complete; null: already
    // The picture's bytes row after row, top row first: width x (height x 3 / 2) one byte a
    // pixel, or RGBA a quarter as wide (see gf::RgbaToYuvProgram).
    std::unique_ptr<FboBuffer> yuv;
};

}  // namespace Editor
