/*
 * Fills and clears pooled packet records; the buffer survives reset and grows only for a larger
 * payload, so a record in circulation seldom allocates.
 */
#include "media/MediaPacket.h"

#include <cstring>

namespace StitchVideo {

MediaPacket_s::MediaPacket_s() : capacity(kInitialCapacity), data(new uint8_t[kInitialCapacity]()) {}

bool MediaPacket_s::setPayload(const uint8_t* payload, int32_t bytes) {
    if (bytes < 0) return false;
    if (bytes > capacity) {
        data.reset();
        data.reset(new uint8_t[bytes]);
        capacity = bytes;
    }
    // With zero bytes the payload is not touched and may be null.
    if (bytes > 0) std::memcpy(data.get(), payload, static_cast<size_t>(bytes));
    size = bytes;
    return true;
}

void MediaPacket_s::reset() {
    type = -1;
    streamIndex = -1;
    keyFrame = 0;
    width = 0;
    height = 0;
    pts = -1;
    dts = -1;
    ptsUs = -1;
    size = 0;
}

}  // namespace StitchVideo
