#pragma once
// One of the export job's eight GPU slots: the UI thread renders a frame into the RGBA target and
// converts it into the YUV target; the encoder thread reads that target through its own shared
// context straight into the encoder's picture, so the UI thread never waits for its passes to
// finish. `time` is the hand-over: the UI thread stores it (release) once the conversion is
// fenced (`converted`) and flushed, or after glFinish without a fence; the encoder thread waits
// on the fence before it reads, and frees the slot with -1. The UI thread replaces the fence and
// draws into the targets only while the slot is free.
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
    // The picture's bytes row after row, top row first: width x (height x 3 / 2) one byte a
    // pixel, or RGBA a quarter as wide (see gf::RgbaToYuvProgram).
    FboBuffer yuv{GL_RED};
    GLsync converted = nullptr;  // the UI context's conversion into `yuv` is complete; null: already
};

}  // namespace Editor
