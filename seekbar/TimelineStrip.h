#pragma once
// The strip of the output timeline under the seek bar: the kept ranges laid end to end at a zoom
// scale (the number of square tiles the whole strip spans), the layer the editor state's
// key-frame labels live in, and the key-frame manager's snap tolerance (the time 15 UI points of
// the strip cover). The thumbnail bar derives from it and fills the tiles with pictures.
//
// Labels: the key frames own their labels; destroying the strip deletes every label that lives
// in it and clears its key frame's pointer, so no key frame keeps a label of a strip that is gone.
//
// Threads: UI thread only.
#include <cstdint>
#include <vector>

#include "timeline/KeptRanges.h"
#include "ui/ColorLabel.h"
#include "ui/UIBase.h"

namespace Editor {

class TimelineStrip : public UIBase {
public:
    // The absolute rectangle is in points.
    TimelineStrip(UIBase* parent, const UIRect& relative, const UIRect& absolute);
    ~TimelineStrip() override;

    // Width and snap tolerance follow the height: both are set again when the height changes
    // (the strip may be built before its first layout, at height 0).
    void updateLayout() override;

    // scale 0: one tile per whole second of kept time, 2 to 20 tiles; never more tiles than frames.
    void setRanges(const KeptRangeVector& ranges, float scale);
    // The largest useful scale: the number of frames in the kept ranges at `frameRate` (rounded;
    // 30 when that is 0).
    static float maxTiles(const KeptRangeVector& ranges, float frameRate);
    // Deletes the labels of key frames that live in this strip and clears their pointers.
    void releaseLabels();

    ColorLabel mBackground;
    KeptRangeVector mRanges;
    float mScale = 2;
    int mWindowId = 0;
    UIBase mLabelLayer;

private:
    // Width h x mScale from the current left edge, and the snap tolerance; nothing at height 0.
    void applyScale();

    float mSizedHeight = 0;  // the height applyScale last worked with
};

}  // namespace Editor
