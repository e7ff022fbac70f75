#include "editor/TimelineHost.h"

#include "timeline/KeyFrameManager.h"

namespace Editor {

namespace {

// No player panel: paused, the None state, seeks land on the play head directly.
class NoPlayerHost : public TimelineHost {
public:
    bool isPlaying() override { return false; }
    void setPlayState(bool) override {}
    void requestSeek(int64_t timeUs) override { currentPlayTime = timeUs; }
    void hideControls(bool, bool) override {}
    void setRangesChanged() override {}
    float frameRate() override { return 30; }
    int currentWindow() override { return 0; }
    // The result callback is dropped uncalled, so a caller must not wait for an answer.
    void showMessageDialog(const char*, const char*, std::function<void(bool)>, const char*,
                           const char*) override {}
    int stateType() override { return 0; }
    bool isTrackingActive() override { return false; }
    bool isEditingState() override { return false; }
    KeyFrame* findKeyFrameAt(int64_t) override { return nullptr; }
    unsigned editStartImage() override { return 0; }
    unsigned editDeleteImage() override { return 0; }
    unsigned editStopImage() override { return 0; }
};

NoPlayerHost gNoPlayer;
// Not owned: install() only stores the pointer, so it must be replaced or set to null before the
// host is destroyed.
TimelineHost* gHost = nullptr;

}  // namespace

TimelineHost& TimelineHost::current() {
    return gHost ? *gHost : gNoPlayer;
}

void TimelineHost::install(TimelineHost* host) {
    gHost = host;
}

TimelineHost* TimelineHost::installed() {
    return gHost;
}

}  // namespace Editor
