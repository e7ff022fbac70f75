/*
 * Keeps one replaceable pointer to the host and answers from a static fallback object while it is
 * null, so callers of current() need no null test.
 */
#include "seekbar/TimelineHost.h"

#include "timeline/KeyFrameManager.h"

namespace Editor {

namespace {

// No player panel: seeks land on the play head directly.
class NoPlayerHost : public TimelineHost {
public:
    void requestSeek(int64_t timeUs) override { currentPlayTime = timeUs; }
    void hideControls(bool, bool) override {}
    void setRangesChanged() override {}
    float frameRate() override { return 30; }
    int currentWindow() override { return 0; }
    void showMessageDialog(const char*, const char*, std::function<void(bool)>, const char*,
                           const char*) override {}
};

NoPlayerHost gNoPlayer;
TimelineHost* gHost = nullptr;

}  // namespace

TimelineHost& TimelineHost::current() {
    return gHost ? *gHost : gNoPlayer;
}

void TimelineHost::install(TimelineHost* host) {
    // The pointer is borrowed and not deleted here. Passing null brings the fallback back, which a
    // host needs before it is destroyed.
    gHost = host;
}

TimelineHost* TimelineHost::installed() {
    return gHost;
}

}  // namespace Editor
