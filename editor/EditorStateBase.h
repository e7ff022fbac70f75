#pragma once
// The base of every editor state. Exactly one state exists while a player panel is open; it is a
// child widget of the panel's editor-state parent and its `mType` is the current editor mode
// number (a `KeyFrameType` value).
//
// Threads: UI thread only, like every widget. Worker threads never touch `gEditorState`; they ask
// for a switch by pushing ON_SWITCH_EDITOR_MODE.
#include <cstdint>
#include <string>

#include "timeline/KeyFrameType.h"
#include "ui/UIBase.h"

namespace Editor {

struct UIPrograme;

class EditorStateBase : public UIBase {
public:
    // Appended to `parent`'s children. Every newline of `titleTag` becomes a blank.
    EditorStateBase(UIBase* parent, KeyFrameType type, const char* titleTag);
    // Deletes no children: each subclass deletes what it created.
    ~EditorStateBase() override;

    // The playback clock, after playback reached the end of the last kept range (whether it then
    // pauses or loops) and after currentPlayTime was set to that end.
    virtual void onPlaybackEnd();
    // The playback clock at each step of normal playback (not during an export), with the
    // playhead time before currentPlayTime takes it. The result is not used.
    virtual bool onFrameDrawn(UIPrograme& ctx, int64_t frameTimeUs);
    // While true the seek bar ignores pointer input.
    virtual bool isTrackingActive();

    KeyFrameType mType;
    std::string mTitle;            // localisation tag or literal; only editing states show it
    bool mAllowPlayToggle = true;  // false: PlayerPanel::togglePlay ignores play/pause requests
};

}  // namespace Editor

// The current editor state, owned by the player panel and replaced only by its switch. Null while no
// player panel exists and, during a switch, between deleting the old state and storing the new one.
extern Editor::EditorStateBase* gEditorState;
