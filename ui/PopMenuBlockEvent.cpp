/*
 * Turns a release or drag on the layer into a queued call of its close callback.
 */
#include "ui/PopMenuBlockEvent.h"

namespace Editor {

PopMenuBlockEvent::PopMenuBlockEvent() {
    color = {0, 0, 0, 0};
}

PopMenuBlockEvent::~PopMenuBlockEvent() = default;

namespace {
void postClose(PopMenuBlockEvent* layer) {
    // The callback is looked up when the task runs, not when it is posted.
    layer->postTask([layer] {
        if (layer->mCloseCallback) layer->mCloseCallback();
    });
}
}  // namespace

bool PopMenuBlockEvent::onUp() {
    postClose(this);
    return true;
}

bool PopMenuBlockEvent::onMove(float, float) {
    postClose(this);
    return true;
}

}  // namespace Editor
