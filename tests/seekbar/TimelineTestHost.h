#pragma once
// The player panel and editor state the timeline tests stand in: a TimelineHost and play-state
// host that record seeks and dialogs, and a small test state set as gEditorState whose mode,
// tracking and editing role a test sets; the editing kind finds key frames of its own mode on the
// real key-frame manager as an editing state does. Installed while it lives; the program-wide
// timeline values are reset around it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/EditorStateBase.h"
#include "seekbar/SeekBar.h"
#include "seekbar/TimelineEditing.h"
#include "seekbar/TimelineHost.h"
#include "timeline/KeyFrameManager.h"
#include "ui/LayoutManager.h"
#include "ui/PlayState.h"

namespace orvex::test {

class TimelineTestHost : public Editor::TimelineHost, public Editor::PlayStateHost {
public:
    // A state that shows the timeline but edits nothing.
    class PlainState : public Editor::EditorStateBase {
    public:
        explicit PlainState(TimelineTestHost& host)
            : EditorStateBase(nullptr, KEYFRAME_NONE, ""), mHost(host) {}
        bool isTrackingActive() override { return mHost.tracking; }
        TimelineTestHost& mHost;
    };
    // An editing state: key frames of its own mode, button images.
    class EditingState : public PlainState, public Editor::TimelineEditing {
    public:
        using PlainState::PlainState;
        Editor::KeyFrame* findKeyFrameAt(int64_t t) override {
            return gKeyFrameManager.findKeyFrameAt(mHost.window, t, mType);
        }
    };

    TimelineTestHost() : mPlain(*this), mEditing(*this) {
        resetTimeline();
        Editor::TimelineHost::install(this);
        Editor::installPlayStateHost(this);
        gEditorState = &mPlain;
    }
    ~TimelineTestHost() override {
        gEditorState = nullptr;
        Editor::installPlayStateHost(nullptr);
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

    // The mode of both states.
    void setType(int type) {
        mPlain.mType = static_cast<KeyFrameType>(type);
        mEditing.mType = static_cast<KeyFrameType>(type);
    }
    // The editing state or the plain one as gEditorState.
    void setEditing(bool editing) {
        gEditorState = editing ? static_cast<Editor::EditorStateBase*>(&mEditing) : &mPlain;
    }
    Editor::TimelineEditing& editing() { return mEditing; }

    // TimelineHost.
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
    // PlayStateHost.
    bool isPlaying() override { return playing; }
    void storePlaying(bool p) override { playing = p; }
    int editorStateType() override { return gEditorState ? gEditorState->mType : -1; }
    bool hasExportingPanel() override { return false; }
    Editor::AudioPlayFlags* audio() override { return nullptr; }

    bool playing = false;
    bool tracking = false;
    float fps = 30;
    int window = 0;
    bool rangesChanged = false;
    std::vector<int64_t> seeks;
    std::vector<std::string> dialogs;
    std::function<void(bool)> dialogResult;

private:
    PlainState mPlain;
    EditingState mEditing;
};

}  // namespace orvex::test
