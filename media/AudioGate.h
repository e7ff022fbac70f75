#pragma once
// What the playback thread asks of the open player about one audio packet: whether its time lies
// in a speed range (sound there is never played) and how far the player's decoder has got. The
// player sets one on the audio helper while it is open (AudioUtil::setGate); media/ knows neither
// the key frames nor the player, so they answer through this. Called on the playback thread.
#include <cstdint>

namespace Editor {

class AudioGate {
public:
    virtual ~AudioGate() = default;
    // Whether sound at `time` (microseconds, the hub's packet time) lies in a speed range.
    virtual bool inSpeedRange(int64_t time) const = 0;
    // The player's decode position in microseconds; -1 while it is not known.
    virtual int64_t decodePosition() const = 0;
};

}  // namespace Editor
