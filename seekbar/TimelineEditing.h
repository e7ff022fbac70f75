#pragma once
// What the seek bar reads of an editing state (the state family's EditorStateEditBase derives
// from it): the key frame of the state's own kind at a time and the images of the three key-frame
// buttons. The seek bar finds it on gEditorState by dynamic_cast; a state without it shows no
// key-frame buttons and gets no pull onto point key frames.
//
// Threads: UI thread only.
#include <cstdint>

namespace Editor {

struct KeyFrame;
class UIBase;

class TimelineEditing {
public:
    virtual ~TimelineEditing() = default;
    // EditorStateEditBase::findKeyFrameAt: the state's key frame at a time, or null.
    virtual KeyFrame* findKeyFrameAt(int64_t timeUs) = 0;
    // EditorStateEditBase::showKeyFrameLabels: the thumbnail bar hands the state its label layer
    // at every draw (outside player mode); the state creates and shows the labels it wants.
    virtual void showKeyFrameLabels(UIBase* labelLayer) { (void)labelLayer; }

    unsigned mEditStartImage = 0;  // image ids; 0: the button is not offered
    unsigned mEditDeleteImage = 0;
    unsigned mEditStopImage = 0;
};

}  // namespace Editor
