/*
 * Logs elapsed seconds under a label, ending with a report from the destructor; each enabled mark
 * becomes the reference for the next one.
 */
#include "stitch/OpticalFlowTimer.h"

#include <chrono>
#include <cstdint>
#include <ratio>

#include "base/Log.h"

namespace algo {
namespace {

// The system clock counted in 100-nanosecond ticks, as seconds.
double now() {
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    const auto ticks = std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch());
    return double(ticks.count()) / 1e7;
}

}  // namespace

// mLastMark copies mStart, which must therefore stay declared before it; the first mark then
// prints the same number twice.
OpticalFlowTimer::OpticalFlowTimer(const char* label) : mStart(now()), mLastMark(mStart), mLabel(label) {}

OpticalFlowTimer::~OpticalFlowTimer() {
    mark(-1);
}

void OpticalFlowTimer::mark(int tag) {
    if (!mEnabled) return;
    const double t = now();
    logInfo("%s[%d]: %f(%f)", mLabel.c_str(), tag, t - mStart, t - mLastMark);
    mLastMark = t;
}

}  // namespace algo
