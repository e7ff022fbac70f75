#pragma once
// Process-wide time counters of the export pipeline's stages, for the benchmark programs: each
// stage adds the nanoseconds it spent and counts its calls; a benchmark reads the totals after a
// run. Counting is two relaxed atomic additions per stage call and changes no result.
//
// On a software GL the passes run when the commands are flushed, so the time a GL stage's calls
// take on the CPU says little about what the stage costs. With serialised() set, the GL stages
// finish their commands before they stop their clock (the caller's glFinish), so that each pass
// is counted where it is spent; a run that serialises is slower and is for the breakdown only.
//
// Threads: any thread; the stages run on the decoder, UI and encoder threads at once.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace StageCounters {

enum Stage : int {
    kDecode = 0,  // demux and decode of one lens frame (decoder thread)
    kUpload,      // one lens frame into the frame set's textures (decoder thread)
    kDepth,       // the seam depth of one frame set, on the frames its schedule picks (UI)
    kStitch,      // the export view's stitch of one frame set into the stitched frame (UI)
    kView,        // the view drawn into an export slot at the output size, fenced (UI)
    kYuv,         // the slot's RGBA converted to the encoder's 4:2:0 layout (encoder thread)
    kReadBack,    // the slot's YUV picture read into the encoder's picture (encoder thread)
    kWait,        // the encoder thread's wait for the UI's drawing into the slot
    kEncode,      // the picture handed to the encoder, waits for the encoder included
    kCount
};

const char* name(Stage stage);

void add(Stage stage, int64_t nanoseconds);

struct Totals {
    std::array<int64_t, kCount> ns{};
    std::array<int64_t, kCount> calls{};
};
Totals totals();
void reset();

// Whether the GL stages finish their commands before they stop their clock; off by default.
void setSerialised(bool on);
bool serialised();

// Counts the time from construction to destruction as one call of a stage.
class Scope {
public:
    explicit Scope(Stage stage) : mStage(stage), mStart(std::chrono::steady_clock::now()) {}
    ~Scope() {
        add(mStage,
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - mStart)
                .count());
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Stage mStage;
    std::chrono::steady_clock::time_point mStart;
};

// Counts the time from construction (or the last lap) to each lap.
class Lap {
public:
    Lap() : mStart(std::chrono::steady_clock::now()) {}
    void lap(Stage stage) {
        const auto now = std::chrono::steady_clock::now();
        add(stage, std::chrono::duration_cast<std::chrono::nanoseconds>(now - mStart).count());
        mStart = now;
    }

private:
    std::chrono::steady_clock::time_point mStart;
};

}  // namespace StageCounters
