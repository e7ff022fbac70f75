#pragma once
// The timeline label of a key frame: a widget in the strip's label layer placed at the key
// frame's place on the output timeline (the kept ranges end to end; the whole media in the
// one-cut mode). Its key frame owns it; deleting the label clears the key frame's pointer to it,
// whoever deletes it. The five kinds and `createKeyFrameLabel` live beside it.
//
// Threads: UI thread only.
#include <cstdint>

#include "timeline/KeptRanges.h"
#include "timeline/KeyFrame.h"
#include "ui/UIBase.h"

namespace Editor {

class KeyFrameLabelBase : public UIBase {
public:
    // Appended to `layer`; sets gKeyFrameLabelDeleter so that the key frame deletes it.
    KeyFrameLabelBase(UIBase* layer, KeyFrame* keyFrame);
    ~KeyFrameLabelBase() override;

    // Relative rectangle from the key frame's output times, then the children.
    void updateLayout() override;
    virtual void setSelected(bool selected);

    // The timeline the labels are placed on: keptRanges, or [0, mDuration] in the one-cut mode.
    static KeptRangeVector timelineRanges();
    // (x0, x1) as fractions of the layer's width for a key frame's times; a range narrower than
    // 2 points (`layerWidth` in pixels) is widened 1 point left and 2 right.
    static std::pair<float, float> placement(const KeptRangeVector& ranges, int64_t t0, int64_t t1,
                                             float layerWidth);

    KeyFrame* mKeyFrame;  // not owned; null for labels an editor state builds on its own
};

// The label of a key frame for the current editor state, as a child of `layer`, or null when the
// key frame covers no output time (or its kind has no label). The caller stores it in
// keyFrame->label and lays it out.
KeyFrameLabelBase* createKeyFrameLabel(UIBase* layer, KeyFrame* keyFrame);

// Whether `other` keeps the edges of `edited` from crossing it: another key frame of the same
// window and kind, or a make-point key frame when `edited` is an AI-tracking range.
bool isBlockingKeyFrame(const KeyFrameBase& edited, const KeyFrameBase& other);

}  // namespace Editor
