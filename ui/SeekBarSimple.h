#pragma once
// The slider of the playback position within the kept time of the open media: it follows the
// play clock while untouched; a drag pauses and scrubs, the release seeks and restores the play
// state remembered at the press (in the one-cut mode only). It can show the elapsed and total
// kept time as "mm:ss". Every read and write of the player goes through SeekPlayer. UI thread
// only.
#include <cstdint>
#include <string>

#include "ui/SeekPlayer.h"
#include "ui/SliderBase.h"
#include "ui/TextLabel.h"

namespace Editor {

class SeekBarSimple : public SliderBase {
public:
    static constexpr int kOneCutState = 10;  // KEYFRAME_ONE_CUT

    SeekBarSimple();
    ~SeekBarSimple() override;

    // Follows the play clock while not pressed and refreshes the time texts when shown.
    void drawSelf(UIPrograme& ctx) override;
    bool onDown(float x, float y) override;
    bool onUp() override;
    bool onMove(float dx, float dy) override;
    // The seek bar's handle stays plain white: the dot is hidden.
    void setHandleSize(float size) override;

    // The slider value back to a media time; scrubbing or the final seek.
    void seekToValue(bool scrubbing);

    // The kept time before `time`, microseconds.
    static int64_t elapsed(const SeekPlayer::Ranges& ranges, int64_t time);
    // The kept total used as the divisor: 1 when the ranges are all empty.
    static int64_t total(const SeekPlayer::Ranges& ranges);
    // The media time of a slider value in [0, 1]; past the last range its end.
    static int64_t timeForValue(const SeekPlayer::Ranges& ranges, float value);
    // "mm:ss"; minutes are not wrapped into hours.
    static std::string formatTime(int64_t microseconds);

    bool mResumePlaying = false;
    TextLabel mTimeLabel;
    TextLabel mDurationLabel;

private:
    void followPlayClock();
};

}  // namespace Editor
