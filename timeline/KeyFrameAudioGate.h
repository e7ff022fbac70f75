#pragma once
// The audio gate of an open player over the edit: sound lies in a speed range when a speed key
// frame of any window other than the one being added covers its time (a range) or is the nearest
// within the snap tolerance (a point), the rule by which key frames are found at a time. The
// player owns one while it is open and hands it to AudioUtil::setGate; it reads the key-frame
// manager's published snapshot and the player's decode position, so any thread may ask it.
#include <atomic>
#include <cstdint>

#include "media/AudioGate.h"

namespace Editor {

class KeyFrameManager;

class KeyFrameAudioGate : public AudioGate {
public:
    // Both must outlive the gate; `decodePosition` is -1 while not known.
    KeyFrameAudioGate(const KeyFrameManager& manager, const std::atomic<int64_t>& decodePosition)
        : mManager(manager), mDecodePosition(decodePosition) {}

    bool inSpeedRange(int64_t time) const override;
    int64_t decodePosition() const override { return mDecodePosition.load(); }

private:
    const KeyFrameManager& mManager;
    const std::atomic<int64_t>& mDecodePosition;
};

}  // namespace Editor
