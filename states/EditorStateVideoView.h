#pragma once
// The plain viewing state of a video in player mode (mode 17): it edits nothing; it shows the
// auto-rotation notice for three seconds while the first view turns by itself, and its back
// button leaves the player. UI thread only.
#include "states/EditorStateEditBase.h"
#include "ui/ImageLabel.h"
#include "ui/TextLabel.h"

namespace Editor {

class EditorStateVideoView : public EditorStateEditBase {
public:
    explicit EditorStateVideoView(UIBase* parent);
    ~EditorStateVideoView() override;

    // The notice goes as soon as the view stops turning; while it shows, the play/pause image
    // stays hidden.
    void drawSelf(UIPrograme& ctx) override;
    // Leaves the player (the argument is not used).
    void onBackButton(bool ask) override;

    // The first pano view's auto-rotation speed; 0 without an export view.
    static float autoRotateSpeed();

    ImageLabelAutoHide mRotateTip;
    TextLabel mRotateTipText;
};

}  // namespace Editor
