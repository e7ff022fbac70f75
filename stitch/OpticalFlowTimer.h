#pragma once
// A scoped timer for the seam-depth passes: each mark and the end print the seconds since the
// start and since the previous mark, unless the timer was disabled. Any thread; no lock.
#include <string>

namespace algo {

class OpticalFlowTimer {
public:
    explicit OpticalFlowTimer(const char* label);
    ~OpticalFlowTimer();  // a last mark with tag -1
    OpticalFlowTimer(const OpticalFlowTimer&) = delete;
    OpticalFlowTimer& operator=(const OpticalFlowTimer&) = delete;

    // Prints "<label>[<tag>]: <since start>(<since last mark>)" when enabled.
    void mark(int tag);
    void disable() { mEnabled = false; }

private:
    double mStart = 0;     // seconds of the system clock
    double mLastMark = 0;  // seconds of the system clock
    std::string mLabel;
    bool mEnabled = true;
};

}  // namespace algo
