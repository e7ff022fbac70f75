#pragma once
// One reusable record of a frame extractor's packet pool: a compressed video packet of one lens
// file on its way from the demux thread to the decoder thread. A record is only ever touched by
// the thread that holds it (between a pop from one ZuQueue and the push into the other), so it
// has no lock of its own. The extractor that made its records owns them and deletes them.
#include <cstdint>
#include <memory>

namespace StitchVideo {

struct MediaPacket_s {
    // Records a frame extractor makes for one lens file; the demux thread runs at most this many
    // packets ahead of decoding.
    static constexpr int kPoolSize = 75;
    // Bytes every new record starts with (zero-filled), enough for most compressed frames.
    static constexpr int32_t kInitialCapacity = 1048576;

    int32_t type = -1;  // kind of payload; 0 = video
    int32_t streamIndex = -1;
    int32_t keyFrame = 0;  // 1 when the demuxer flagged a key frame
    int32_t width = 0;     // coded size of the video stream
    int32_t height = 0;
    int64_t pts = -1;    // in the stream's time base
    int64_t dts = -1;    // in the stream's time base
    int64_t ptsUs = -1;  // pts in microseconds
    int32_t size = 0;    // payload bytes in data
    int32_t capacity = 0;
    std::unique_ptr<uint8_t[]> data;

    MediaPacket_s();
    MediaPacket_s(const MediaPacket_s&) = delete;
    MediaPacket_s& operator=(const MediaPacket_s&) = delete;

    // Copies `bytes` bytes of payload; a record too small for them gets a buffer of exactly that
    // size, which it keeps (buffers never shrink). False for a negative size.
    bool setPayload(const uint8_t* payload, int32_t bytes);
    // Every field but capacity and data back to its empty value (a record returning to the free
    // queue).
    void reset();
};

}  // namespace StitchVideo
