/*
 * Keeps a time sum and a call count per stage in process-wide atomics, which add raises, totals
 * copies out and reset clears. Relaxed order is enough because the counters publish no other data.
 */
#include "base/StageCounters.h"

namespace StageCounters {

namespace {

std::atomic<int64_t> gNs[kCount];
std::atomic<int64_t> gCalls[kCount];
std::atomic<bool> gSerialised{false};

}  // namespace

const char* name(Stage stage) {
    // Entries follow the order of Stage; a stage added without a name here would leave a null
    // pointer at the end.
    static const char* const names[kCount] = {"decode", "upload",    "depth", "stitch", "view",
                                              "yuv",    "read-back", "wait",  "encode"};
    return stage >= 0 && stage < kCount ? names[stage] : "?";
}

void add(Stage stage, int64_t nanoseconds) {
    if (stage < 0 || stage >= kCount) return;
    gNs[stage].fetch_add(nanoseconds, std::memory_order_relaxed);
    gCalls[stage].fetch_add(1, std::memory_order_relaxed);
}

Totals totals() {
    Totals t;
    // Each counter is loaded separately, so a copy taken during a run can hold a call's time
    // without its count.
    for (int i = 0; i < kCount; ++i) {
        t.ns[size_t(i)] = gNs[i].load(std::memory_order_relaxed);
        t.calls[size_t(i)] = gCalls[i].load(std::memory_order_relaxed);
    }
    return t;
}

void reset() {
    for (int i = 0; i < kCount; ++i) {
        gNs[i].store(0, std::memory_order_relaxed);
        gCalls[i].store(0, std::memory_order_relaxed);
    }
}

void setSerialised(bool on) {
    gSerialised.store(on, std::memory_order_relaxed);
}

bool serialised() {
    return gSerialised.load(std::memory_order_relaxed);
}

}  // namespace StageCounters
