#include "base/FrameRequest.h"

#include <atomic>

namespace Editor {

namespace {

// Set at start so the first frame is drawn.
std::atomic<bool> gRedrawRequested{true};
std::atomic<std::thread::id> gLoopThread{std::thread::id()};

}  // namespace

void requestRedraw() {
    const bool wasRequested = gRedrawRequested.exchange(true);
    if (wasRequested || std::this_thread::get_id() == gLoopThread.load()) return;
    SDL_Event e;
    SDL_zero(e);
    e.type = kWakeEvent;
    SDL_PushEvent(&e);
}

bool takeRedrawRequest() {
    return gRedrawRequested.exchange(false);
}

void setRedrawThread(std::thread::id id) {
    gLoopThread = id;
}

}  // namespace Editor
