#pragma once
// The range editor of the one-cut mode. A one-cut template has a fixed length: the bar shows the
// whole media as a thumbnail strip under a fixed white window as long as the template, and the
// user drags the strip sideways to choose which stretch of the media the window covers. The
// stretch becomes the one kept range, playback seeks to its start, and the strip position and the
// stretch's times are stored per template in the media's preferences so the choice comes back.
//
// Threads: UI thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "seekbar/ThumbnailBar.h"
#include "ui/ColorLabel.h"
#include "ui/TextLabel.h"
#include "ui/UIBase.h"

namespace Editor {

class SeekBarOneCut : public UIBase {
public:
    // templateDuration is the template's length in microseconds. Builds the bar over the whole
    // media (gStitchInfo), restores the stored strip position, applies it with scrollBy(0) and
    // then calls onChanged once when it is set.
    SeekBarOneCut(UIBase* parent, int64_t templateDuration, std::function<void()> onChanged);
    ~SeekBarOneCut() override;

    // The play-head marker at the current play time on the strip.
    void drawSelf(UIPrograme& ctx) override;
    bool onDown(float x, float y) override;
    // After a drag: onChanged, then ON_VIEW_CHANGED.
    bool onUp() override;
    // Pauses and moves the strip by dx (previous x - current x).
    bool onMove(float dx, float dy) override;
    bool onFling(float vx, float vy) override;
    bool onClick(float clickCount) override;

    // Moves the strip by dx pixels (previous x - current x) so that no gap shows inside the
    // window, then stores the stretch under the window and makes it the one kept range. With a
    // window at least as wide as the strip the strip is pinned under it and nothing changes.
    void scrollBy(float dx);

    // The template kind of the preference "onecut_mode" (outside 0..5: the last kind) and the
    // template index of that kind; together they name the stored keys.
    static std::string templateKind();
    static int templateIndex(const std::string& kind);
    // The number of tiles of a strip over media of `mediaUs` for a template of `templateUs`:
    // two per template length, 2 to 120; 2 when either length is unknown.
    static int tilesFor(int64_t mediaUs, int64_t templateUs);

    std::vector<std::string> mTemplateNames;
    ThumbnailBar mStrip;
    ColorLabel mWindow;
    ColorLabel mLeftShade;
    ColorLabel mRightShade;
    TextLabel mDurationText;
    ColorLabel mPlayHead;
    std::function<void()> mOnChanged;
    int64_t mTemplateDuration = 0;
    bool mMoved = false;

private:
    // True when the window covers the strip whole (or either length is unknown): dragging
    // changes nothing then.
    bool windowCoversStrip() const;

    int64_t mMediaDuration = 0;  // D, microseconds; 0 when unknown
};

}  // namespace Editor
