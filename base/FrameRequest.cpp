/*
 * Keeps a redraw flag and one earliest deadline, both atomics that may be set from other threads.
 * The loop waits for redrawWaitMs, then takeRedrawRequest consumes what is due; setRedrawThread
 * tells requestRedraw which thread needs no wake event.
 */
#include "base/FrameRequest.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>

namespace Editor {

namespace {

// Set at start so the first frame is drawn.
std::atomic<bool> gRedrawRequested{true};
std::atomic<std::thread::id> gLoopThread{std::thread::id()};
std::atomic<int64_t> gRedrawAtNs{INT64_MAX};  // steady clock; INT64_MAX: none asked for

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void requestRedraw() {
    const bool wasRequested = gRedrawRequested.exchange(true);
    if (wasRequested || std::this_thread::get_id() == gLoopThread.load()) return;
    SDL_Event e;
    SDL_zero(e);
    e.type = kWakeEvent;
    SDL_PushEvent(&e);
}

void requestRedrawIn(int delayMs) {
    const int64_t at = nowNs() + int64_t(delayMs) * 1000000;
    int64_t current = gRedrawAtNs.load();
    // A failed exchange reloads current, so an earlier time stored meanwhile ends the loop.
    while (at < current && !gRedrawAtNs.compare_exchange_weak(current, at)) {
    }
}

bool takeRedrawRequest() {
    const int64_t at = gRedrawAtNs.load();
    if (at != INT64_MAX && nowNs() >= at) {
        // Clears only the deadline just read; a different one stored meanwhile survives.
        int64_t expected = at;
        gRedrawAtNs.compare_exchange_strong(expected, INT64_MAX);
        gRedrawRequested = false;
        return true;
    }
    return gRedrawRequested.exchange(false);
}

int redrawWaitMs(int limitMs) {
    const int64_t at = gRedrawAtNs.load();
    if (at == INT64_MAX) return limitMs;
    // Rounds up, so 0.2 ms left waits 1 ms instead of spinning at 0.
    const int64_t left = (at - nowNs() + 999999) / 1000000;
    return int(std::clamp<int64_t>(left, 0, limitMs));
}

void setRedrawThread(std::thread::id id) {
    gLoopThread = id;
}

}  // namespace Editor
