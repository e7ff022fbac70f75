#pragma once
// The cut-video state (mode 4): the user trims a clip by marking the parts to keep, each one a
// range key frame recorded with the seek bar's start and stop buttons. While the state is current
// the player plays the whole clip so that removed parts stay reachable; the timeline shows the
// kept ranges as cut labels and the removed parts between them as dark overlays. The kept ranges
// take effect again when the state is left or an export starts.
//
// Threads: UI thread only (the decoder copies the kept ranges when told they changed).
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "states/EditorStateEditBase.h"
#include "timeline/KeptRanges.h"

namespace Editor {

class EditorStateCutVideo : public EditorStateEditBase {
public:
    explicit EditorStateCutVideo(UIBase* parent);
    // Rebuilds the kept ranges from the cuts, seeks to the first one and drops the overlays.
    ~EditorStateCutVideo() override;

    // Outside the desktop, refuses kept parts that add up to less than one second ("trimInfo").
    int onConfirm() override;
    // Cut key frames live in window 0 whichever view is current.
    void onKeyFrameStart(KeyFrameBase* keyFrame) override;
    void deleteKeyFrame() override;
    void onBackButton(bool ask) override;
    // Saves, plays only the kept ranges and opens the export.
    void onExport() override;
    void onSDLMessage(const SDL_Event& e) override;
    void showKeyFrameLabels(UIBase* labelLayer) override;
    bool hasKeyFrames() override;
    // The cut key frame at a time in any window.
    KeyFrame* findKeyFrameAt(int64_t timeUs) override;

    // The removed parts of a clip of `durationUs` around cuts sorted by t0: one more than there
    // are cuts, from 0 to the first cut, between neighbours and from the last one to the end; a
    // part of no length (a cut from 0, or touching cuts) has t0 == t1.
    static KeptRangeVector gapRanges(const std::vector<const KeyFrameBase*>& sortedCuts, int64_t durationUs);
    // The kept time the done button counts: the sum of |t1 - t0| over the cuts, a cut of no
    // length counting 1 microsecond.
    static int64_t keptDuration(const std::vector<KeyFrameBase>& cuts);
    // Whether the done button may leave with this much kept time off the desktop.
    static bool keptDurationAccepted(int64_t keptUs) { return keptUs > 999999; }

    // The whole clip as the kept ranges (while the state is current).
    static void keepWholeClip();

    std::vector<std::unique_ptr<KeyFrame>> mGaps;  // one per removed part; each owns its label
    std::unique_ptr<UIBase> mGapLayer;             // under the cut labels
    std::unique_ptr<UIBase> mCutLayer;

private:
    void close();
};

}  // namespace Editor
