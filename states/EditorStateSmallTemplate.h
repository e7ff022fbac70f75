#pragma once
// The small-template state (mode 12): places small-template ranges with the seek bar's start and
// stop buttons. Its two boxes above the seek bar stay empty: no control sets a range's template
// or rotation speed here, so new ranges carry "temp" 0 and "rotate_speed" 0 (ranges read from a
// key-frame file or a template keep their values). UI thread only.
#include "states/EditorStateEditBase.h"

namespace Editor {

class EditorStateSmallTemplate : public EditorStateEditBase {
public:
    explicit EditorStateSmallTemplate(UIBase* parent);
    ~EditorStateSmallTemplate() override;

    // Nothing: the editing base's per-frame update of the chrome does not run in this state.
    void drawSelf(UIPrograme& ctx) override;
    void showKeyFrameLabels(UIBase* labelLayer) override;
    bool hasKeyFrames() override;

    UIBase mTemplateBox;    // full width, from the seek bar's top up 120 points
    UIBase mTemplateStrip;  // the box's top 100 points (125 on the camera screen)
};

}  // namespace Editor
