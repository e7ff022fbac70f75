#pragma once
// What every recorder shares: the muxer and its tracks, the time bases, the smoothed video clock,
// the audio clock and the queue of compressed audio that the output thread writes after each video
// packet. The job's encoder thread calls every operation; the output thread writes video and drains
// the audio queue. The audio mutex guards the queue, the audio clock and the last audio time.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media/CZuFFWriter.h"

extern "C" {
#include <libavutil/rational.h>
}
#include "media/IRecoder.h"

namespace StitchVideo {

// Bit rate of the track description when the export gives none: W x H / 30 x fps x 5, halved for
// H.265.
int64_t defaultBitRate(int width, int height, float fps, const std::string& codec);
// One step of the output time smoothing: `clock` advances by the packet step when it lies in
// (0, 2 x step], else by one step. `previous` is the previous packet time (-1 before the first).
int64_t smoothVideoClock(int64_t clock, int64_t previous, int64_t packetTime, int64_t step);
// The exact rate a frame rate given as a float stands for: whole rates, the NTSC family
// (n x 1000 / 1001, such as 29.97 = 30000/1001), else the nearest fraction. {0, 1} for none.
AVRational frameRateOf(float fps);
// Microseconds from the start to frame `index` at `rate`, rounded to the nearest.
int64_t frameTimeUs(int64_t index, AVRational rate);

class FrameRecoderBase : public IRecoder {
public:
    FrameRecoderBase() = default;
    ~FrameRecoderBase() override;

    void stop() override;
    int WritePacket(const uint8_t* bytes, int size, int64_t time) override;
    std::string getEncoderName() override { return mEncoderName; }
    int getPixelFormat() override { return mPixelFormat; }
    int64_t getLastVideoPts() override { return mLastVideoTime.load(); }
    bool hasWrittenVideo() override { return mVideoWritten.load(); }
    bool writeFailed() override { return mWriteFailed.load(); }
    int64_t getLastAudioPts() override { return mLastAudioTime.load(); }
    void setCallback(AudioHook hook) override;
    void pushAudioPacket(const uint8_t* bytes, unsigned size, int64_t time) override;

    // The audio track's format, before init: an AAC source's rate, channels and
    // AudioSpecificConfig. 48 kHz stereo AAC-LC when never called.
    void setAudioFormat(int sampleRate, int channels, std::vector<uint8_t> config);
    int audioSampleRate() const { return mAudioSampleRate; }
    int64_t audioTimestep() const { return m_audio_timestep_us; }
    int64_t videoTimestep() const { return m_video_timestep_us; }
    CZuFFWriter* writer() const { return mWriter.get(); }
    // After stop: whether the file could not be written whole (a packet, the trailer or the
    // close failed, such as on a full disk).
    bool outputFailed() const { return mOutputFailed; }

protected:
    int AddVideoTrackInfo(EGLContext sharedContext, const std::string& path, int width, int height, float fps,
                          bool hasAudio, const ExportInfo& info);
    int open();
    int WriteAudioPacketToFile(const uint8_t* bytes, int size, int64_t ticks);
    // Writes one encoded video packet at its smoothed output time, then the queued audio.
    void writeVideoPacket(const uint8_t* bytes, int size, int64_t packetTime, bool key);
    void ProcessAudioQueue();
    // Where an audio packet of source time `time` goes in the file.
    int64_t audioTicks(int64_t time) const;
    void joinOutputThread();

    std::unique_ptr<CZuFFWriter> mWriter;
    std::unique_ptr<std::thread> mOutputThread;
    std::atomic<bool> mRunning{false};
    std::string mEncoderName;
    int32_t mPixelFormat = 0;
    // The muxed streams' time bases.
    AVRational mVideoTimeBase{1, 1000000};
    AVRational mAudioTimeBase{1, 48000};
    AVRational mFrameRate{30, 1};
    bool mHasOpenFile = false;
    bool mOutputFailed = false;
    bool mHasAudio = false;
    std::string mOutputPath;
    std::atomic<int64_t> mLastVideoTime{0};
    int64_t mVideoClock = 0;
    int64_t m_video_timestep_us = 0;
    int64_t m_audio_timestep_us = 0;
    int64_t mAudioPackets = 0;  // written on the audio clock: packet n starts at sample n x 1,024
    std::atomic<bool> mVideoWritten{false};
    std::atomic<bool> mWriteFailed{false};
    std::atomic<int64_t> mLastAudioTime{-1};
    bool mUseAudioClock = false;
    int64_t mPreviousPacketTime = -1;
    std::deque<std::pair<std::vector<uint8_t>, int64_t>> mAudioQueue;
    std::mutex mAudioMutex;
    AudioHook mAudioHook;
    int mAudioSampleRate = 48000;
    int mAudioChannels = 2;
    std::vector<uint8_t> mAudioConfig;
};

}  // namespace StitchVideo
