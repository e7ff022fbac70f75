#pragma once
// The editor's timeline bar: the strip of the output timeline (the kept ranges end to end)
// scrolling under a fixed play-head line, the time pill, the current editing state's key-frame
// buttons over the play head and the time scale shown while zooming. A drag scrubs, a pinch or
// the wheel zooms, and while paused the play head is pulled onto a nearby point key frame. The
// owner (the player panel) hears of the user's actions through mSeekCallback, the editing state
// through program events; both are reached through TimelineHost.
//
// Threads: UI thread only. It reads currentPlayTime, keptRanges and the key-frame list, which the
// decoder threads read too.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "seekbar/ThumbnailBar.h"
#include "timeline/KeptRanges.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutBase.h"
#include "ui/TextLabel.h"
#include "ui/UIBase.h"

namespace Editor {

class KeyFrameRangeButton;

enum SEEK_BAR_MESSAGE { SEEK_BAR_DRAG_START = 0, SEEK_BAR_SEEK = 1, SEEK_BAR_SCRUB = 2 };

class SeekBar : public UIBase {
public:
    // `parent` is not used: the bar is built without one and the editor state adopts it. The
    // absolute rectangle is in points.
    SeekBar(UIBase* parent, const UIRect& relative, const UIRect& absolute);
    ~SeekBar() override;

    void drawSelf(UIPrograme& ctx) override;
    // Options "hide_seekbar" (never drawn) and "hide_seekbar_pause" (drawn while playing or pressed).
    void draw(UIPrograme& ctx) override;
    bool onDown(float x, float y) override;
    bool onUp() override;
    bool onMove(float dx, float dy) override;
    bool onFling(float vx, float vy) override;
    bool onClick(float clickCount) override;
    bool onScale(float scale, float rotation) override;
    bool onGestureEnd() override;
    bool onWheel(float delta) override;
    // The stop button takes the new state's stop image. Reads the state through TimelineHost.
    void onEditorStateChanged(EditorStateBase* state) override;

    // The strip's window and its ranges at the default zoom.
    void refresh();
    // Moves currentPlayTime by dx pixels of the strip (computed in double, so that a step is not
    // lost against a large play time), stopping a range being recorded 1 µs before a neighbour.
    void seekByPixels(float dx);
    // Places the strip so that the play-head line shows the play time.
    void placeStrip();
    // The pill's click: offers to clear the cuts when the pill shows the cut glyph.
    void onTimerClicked();

    // The kept time before t on `ranges`.
    static int64_t outputTime(const KeptRangeVector& ranges, int64_t t);
    // The media time under pointer x on a strip from x0, w pixels wide (before the kept-range snap).
    static int64_t timeAtPointer(const KeptRangeVector& ranges, float x, float x0, float w);
    // The zoom step: the new scale for a pinch amount d at the current scale and the tile limit.
    static float zoomedScale(float d, float scale, float maxTiles);
    // Frames between two ticks for D frames per tile.
    static float tickStep(float framesPerTile);
    // The text of tick j with a step of d frames at f frames per second: "·" on odd ticks, else
    // "mm:ss" on whole seconds and "<n>f" between them.
    static std::string tickText(int j, float d, int f);

    struct SeekBarLayout : LayoutBase {
        SeekBarLayout();
        ImageLabel* editStartButton = nullptr;
        ImageLabel* editStopButton = nullptr;
        ImageLabel* editDeleteButton = nullptr;
        TextLabel* cutVideoDurButton = nullptr;
        UIBase* timerTextBack = nullptr;
        TextLabel* timerText = nullptr;
    };

    ThumbnailBar mStrip;
    UIBase mScaleLayer;
    std::vector<std::unique_ptr<TextLabel>> mScaleLabels;
    int64_t mScaleLabelCountdown = 0;
    int64_t mTimerCountdown = 0;
    bool mZooming = false;
    KeyFrameRangeButton* mSelectedRangeButton = nullptr;
    SeekBarLayout mLayout;
    std::function<void(SEEK_BAR_MESSAGE, int64_t)> mSeekCallback;

private:
    void layoutScaleLabels();
    void setImage(ImageLabel* button, unsigned id);
};

}  // namespace Editor

// The player panel's seek bar while a media with a timeline is open; set and cleared by the
// player panel.
extern Editor::SeekBar* gSeekBar;
// The point key frame the bar last found at the play head (compared, never read through).
extern KeyFrameBase* lastSnappedKeyFrame;
