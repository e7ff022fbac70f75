#pragma once
// The player panel and editor state the timeline tests stand in: a TimelineHost whose state kind,
// play state, tracking and editing role a test sets, which records seeks and dialogs, and which
// finds key frames of its own kind on the real key-frame manager as an editing state does.
// Installed while it lives; the program-wide timeline values are reset around it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/SeekBar.h"
#include "editor/TimelineHost.h"
#include "timeline/KeyFrameManager.h"
#include "ui/LayoutManager.h"

namespace orvex::test {

class TimelineTestHost : public Editor::TimelineHost {
public:
    TimelineTestHost() {
        resetTimeline();
        Editor::TimelineHost::install(this);
    }
    ~TimelineTestHost() override {
        Editor::TimelineHost::install(nullptr);
        resetTimeline();
    }

    static void resetTimeline() {
        gKeyFrameManager.clear();
        gKeyFrameManager.mEditingKeyFrame = nullptr;
        gKeyFrameManager.mFilePath.clear();
        gKeyFrameManager.mSnapTolerance = 0;
        keptRanges.store({{0, 1}});
        currentPlayTime = 0;
        gSeekBar = nullptr;
        lastSnappedKeyFrame = nullptr;
        gPlayerMode = false;
    }

    bool isPlaying() override { return playing; }
    void setPlayState(bool p) override {
        playing = p;
        log.push_back(p ? "play" : "pause");
    }
    void requestSeek(int64_t t) override {
        seeks.push_back(t);
        currentPlayTime = t;
    }
    void hideControls(bool, bool) override {}
    void setRangesChanged() override { rangesChanged = true; }
    float frameRate() override { return fps; }
    int currentWindow() override { return window; }
    void showMessageDialog(const char* title, const char* text, std::function<void(bool)> result, const char*,
                           const char*) override {
        dialogs.push_back(std::string(title) + "|" + text);
        dialogResult = std::move(result);
    }
    int stateType() override { return type; }
    bool isTrackingActive() override { return tracking; }
    bool isEditingState() override { return editing; }
    Editor::KeyFrame* findKeyFrameAt(int64_t t) override {
        return gKeyFrameManager.findKeyFrameAt(window, t, type);
    }
    unsigned editStartImage() override { return startImage; }
    unsigned editDeleteImage() override { return deleteImage; }
    unsigned editStopImage() override { return stopImage; }

    int type = 0;
    bool playing = false;
    bool tracking = false;
    bool editing = false;
    float fps = 30;
    int window = 0;
    unsigned startImage = 0;
    unsigned deleteImage = 0;
    unsigned stopImage = 0;
    bool rangesChanged = false;
    std::vector<int64_t> seeks;
    std::vector<std::string> log;
    std::vector<std::string> dialogs;
    std::function<void(bool)> dialogResult;
};

}  // namespace orvex::test
