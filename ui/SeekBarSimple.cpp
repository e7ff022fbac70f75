/*
 * Links a slider to the player's clock over a timeline made of the kept ranges joined end to end.
 * While the slider is not pressed, each draw copies the clock into it. During a drag the slider
 * leads instead: moves pause and scrub, and release restores the noted play state and seeks.
 */
#include "ui/SeekBarSimple.h"

#include <cstdio>
#include <cstdlib>

namespace Editor {

namespace {
const std::vector<float> kWhite = {1, 1, 1, 1};
}  // namespace

SeekBarSimple::SeekBarSimple()
    : mTimeLabel(&mTrack, UIRect(0, 0, 1, 1), 0, 30, "00:00", 21, kWhite, 10000, 1, 0),
      mDurationLabel(&mTrack, UIRect(1, 1, 1, 1), 0, 30, "00:00", 21, kWhite, 10000, 1, 0) {
    mTimeLabel.setVisible(false);
    mDurationLabel.setVisible(false);
    followPlayClock();
    updateHandle();
}

SeekBarSimple::~SeekBarSimple() = default;

// Ranges must be in ascending order, since the loop stops at the first one starting later. For
// 0-10 and 20-30, time 25 gives 15, and time 15, in the gap, gives 10.
int64_t SeekBarSimple::elapsed(const SeekPlayer::Ranges& ranges, int64_t time) {
    int64_t sum = 0;
    for (const auto& [start, end] : ranges) {
        if (start > time) break;
        if (time < end) return sum + (time - start);
        sum += end - start;
    }
    return sum;
}

int64_t SeekBarSimple::total(const SeekPlayer::Ranges& ranges) {
    int64_t sum = 0;
    for (const auto& [start, end] : ranges) sum += std::llabs(end - start);
    // Returns 1 for an empty timeline because followPlayClock divides by it.
    return sum == 0 ? 1 : sum;
}

// The inverse of elapsed: for 0-10 and 20-30, value 0.75 gives 15 of 20, hence time 25. A value on
// a joint yields the earlier range's end, one past the total the last end, and no ranges 0.
int64_t SeekBarSimple::timeForValue(const SeekPlayer::Ranges& ranges, float value) {
    int64_t sum = 0;
    for (const auto& [start, end] : ranges) sum += std::llabs(end - start);
    int64_t d =
        sum != 0 ? static_cast<int64_t>(static_cast<float>(sum) * value) : static_cast<int64_t>(value);
    for (const auto& [start, end] : ranges) {
        if (d <= end - start) return start + d;
        d -= end - start;
    }
    return ranges.empty() ? 0 : ranges.back().second;
}

std::string SeekBarSimple::formatTime(int64_t microseconds) {
    const long long minutes = microseconds / 60000000;
    // 125000000 gives "02:05"; minutes run past 59 without an hours field.
    const long long seconds = microseconds / 1000000 - minutes * 60;
    char text[32];
    std::snprintf(text, sizeof(text), "%02lld:%02lld", minutes, seconds);
    return text;
}

void SeekBarSimple::followPlayClock() {
    SeekPlayer* player = SeekPlayer::installed();
    if (!player) return;
    const SeekPlayer::Ranges ranges = player->keptRanges();
    const int64_t t = player->snappedPlayTime();
    // During a press the clock must not overwrite the value being dragged.
    if (!mPressed) {
        mValue =
            static_cast<float>(static_cast<double>(elapsed(ranges, t)) / static_cast<double>(total(ranges)));
        updateHandle();
    }
    if (mTimeLabel.mVisible) {
        mTimeLabel.setText(formatTime(elapsed(ranges, t)).c_str());
        mDurationLabel.setText(formatTime(total(ranges)).c_str());
    }
}

void SeekBarSimple::drawSelf(UIPrograme&) {
    followPlayClock();
}

void SeekBarSimple::seekToValue(bool scrubbing) {
    SeekPlayer* player = SeekPlayer::installed();
    if (!player) return;
    const int64_t time = timeForValue(player->keptRanges(), mValue);
    if (scrubbing) {
        player->scrubTo(time);
    } else {
        player->seekTo(time);
    }
}

bool SeekBarSimple::onDown(float x, float y) {
    SeekPlayer* player = SeekPlayer::installed();
    // Noted before onMove pauses the player. In other editor states it is false, so release leaves
    // playback paused.
    mResumePlaying = player && player->editorStateType() == kOneCutState ? player->isPlaying() : false;
    SliderBase::onDown(x, y);
    return true;
}

bool SeekBarSimple::onMove(float dx, float dy) {
    // The base handles the drag before seekToValue reads mValue.
    SliderBase::onMove(dx, dy);
    if (SeekPlayer* player = SeekPlayer::installed()) player->setPlayState(false);
    seekToValue(true);
    return true;
}

bool SeekBarSimple::onUp() {
    if (SeekPlayer* player = SeekPlayer::installed()) player->setPlayState(mResumePlaying);
    seekToValue(false);
    return true;
}

void SeekBarSimple::setHandleSize(float size) {
    SliderBase::setHandleSize(size);
    if (mHandleDot) mHandleDot->setVisible(false);
}

}  // namespace Editor
