#pragma once
// AAC-LC encoding of 16-bit interleaved PCM with FFmpeg's own AAC encoder, for the silence that
// replaces the audio of speed-changed ranges in an export. Output is the raw AAC frames of one call
// one after the other. Used on the export job's thread only.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <vector>

class AudioEncoder {
public:
    // The track's format: 48 kHz stereo at 96 kbit/s unless the source's track differs.
    explicit AudioEncoder(int sampleRate = 48000, int channels = 2, int bitRate = 96000);
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;

    bool Open();
    // True also when no packet is ready yet (size 0).
    bool Encode(const uint8_t* bytes, int32_t byteCount, std::vector<uint8_t>& out, int32_t& size);
    // True when at least one packet came out; the encoder is opened afresh either way.
    bool Flush(std::vector<uint8_t>& out, int32_t& size);

    int sampleRate() const { return mSampleRate; }
    int channels() const { return mChannels; }
    int frameSize() const { return mFrameSize; }
    // The size of each packet in the output of the last Encode or Flush, in order: a container
    // needs one AAC frame a sample.
    const std::vector<int32_t>& packetSizes() const { return mPacketSizes; }

private:
    int setUpCodec();  // FFmpeg's result of opening

    AVCodecContext* mContext = nullptr;
    AVFrame* mFrame = nullptr;
    AVPacket* mPacket = nullptr;
    const AVCodec* mCodec = nullptr;
    int mSampleRate = 48000;
    int mChannels = 2;
    int mBitRate = 96000;
    int mFrameSize = 0;
    std::vector<int32_t> mPacketSizes;
};
