#pragma once
// Whether the window has to draw another frame. The main loop draws only when something asked for
// one since the last frame: input, a queued task, a new decoded picture, a widget that is still
// moving (an easing camera, a fading bar, a toast's lifetime) or playback. Without a request it
// waits for the next event, so an idle window costs next to nothing.
//
// Threads: any thread may request a frame. Off the loop's thread the first request after a frame
// also pushes `kWakeEvent`, which ends the loop's wait; the loop's own requests need no wake-up.
#include <SDL.h>

#include <thread>

namespace Editor {

// The SDL event type that only wakes the loop; no widget sees it.
constexpr Uint32 kWakeEvent = SDL_USEREVENT;

void requestRedraw();
// A frame no later than `delayMs` from now (a widget that looks at something each second); the
// earliest of such requests counts. Any thread.
void requestRedrawIn(int delayMs);
// The loop: true when a frame was asked for since the last call, or a requested time has come;
// clears the request.
bool takeRedrawRequest();
// The loop: how long it may wait for an event before a requested time comes, at most `limitMs`.
int redrawWaitMs(int limitMs);
// The thread that runs the loop (the one that calls takeRedrawRequest).
void setRedrawThread(std::thread::id id);

}  // namespace Editor
