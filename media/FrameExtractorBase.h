#pragma once
// The demux side of one media file's decoder (one lens file of a dual-lens recording, a
// single-file video or the capture device): opens the input, picks the streams, owns the packet
// pool with its free and ready queues and runs one demux thread ("demux<lens>") that fills the
// ready queue with video packets and hands audio packets inside the kept ranges to the audio hub.
// The decoding itself is the derived class's (FrameExtractorFFmpeg).
//
// Threads: the demux thread and the player's decoder thread, which makes every call. The flags
// below and mSeekTarget are atomics polled across the two; the seek handshake orders them (the
// decoder thread raises mDropPackets and mReaderPause, waits for mReaderIdle, moves the queued
// records back, repositions the demuxer, then clears the flags). mCutVideoTimestamp is guarded
// by mCutMutex while it is replaced and while one audio packet is filtered against it.
// Times are microseconds on this file's own timeline unless said otherwise.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media/MediaPacket.h"
#include "media/ZuQueue.h"

struct AVCodecParameters;
struct AVFormatContext;
struct AVPacket;

namespace StitchVideo {

struct AudioPacket;
struct DecodeToStitch;

// Kept ranges of the edit on the media timeline, {start, end} in microseconds, in order.
using CutRange = std::pair<int64_t, int64_t>;
using CutRanges = std::vector<CutRange>;

class FrameExtractorBase {
public:
    // The frame rate the seek window uses when the stream gives none and no other was set.
    static constexpr int kDefaultFps = 30;

    FrameExtractorBase();
    // Stops and joins the demux thread, closes the input and deletes the packet pool.
    virtual ~FrameExtractorBase();
    FrameExtractorBase(const FrameExtractorBase&) = delete;
    FrameExtractorBase& operator=(const FrameExtractorBase&) = delete;

    // 0 a decoder is open; 253 none of the candidates opened.
    virtual int init() = 0;
    // Drops every decoded and queued frame and repositions the demuxer at `time`; the next
    // picked frame is the first one in [time, time + seekWindowUs()).
    virtual void seek(int64_t time, int flags) = 0;
    // One decoding turn; `outTime` is the decoded frame's time or -1.
    virtual bool decodePacket(int64_t& outTime) = 0;
    // 0 a frame was consumed (uploaded into `set` unless before `target` on the media timeline);
    // -6 dropped outside the seek window; 1 nothing decoded and the decoder has ended; -1 nothing
    // decoded yet.
    virtual int pickAndUpload(int64_t target, DecodeToStitch* set) = 0;
    virtual std::array<float, 16> texMatrix() const;
    virtual void flush() = 0;
    virtual void onResyncPaused() = 0;
    virtual int seekInPlace(int64_t time) = 0;

    // Opens `fileName` (a source text of openMediaInput) and starts the demux thread. `hub` is the
    // audio hub (lens file 0 only) or null. 0 started; 1 the input cannot be opened; 2 no video
    // stream.
    int intBase(int index, AudioPacket* hub, const std::string& fileName, int64_t deltaFirstFrameMonoTime);
    // The demux thread's step for one video packet: queues a copy of it unless a seek drops it.
    // 0 queued or discarded, -1 the thread is stopping.
    int handleVideoPacket(const AVPacket* packet);

    // Replaces the kept ranges the audio is filtered by (decoder thread).
    void setCutVideoTimestamp(const CutRanges& ranges);
    // The frame rate the seek window uses when the stream has no average frame rate (the media's
    // rate from the probe); values of 0 or less leave kDefaultFps.
    void setFallbackFps(float fps);
    // The seek window 4,000,000 / fps in microseconds, with the fallback rate when mFps is 0.
    int64_t seekWindowUs() const;

    // Whether an audio packet at media time `t` lies in the kept ranges (an empty list keeps all;
    // a time at a range's start or end is kept).
    static bool isKeptTime(int64_t t, const CutRanges& ranges);
    // The ranges with every end that is not negative moved `frameUs` later: what the sound of
    // the ranges' frames covers.
    static CutRanges withFrameTails(const CutRanges& ranges, int64_t frameUs);
    // The extra data of an H.264 (codecClass 0) or HEVC (1) stream as start-code parameter sets
    // (SPS, PPS; or VPS, SPS, PPS), from the configuration-record or the start-code form. 0 done,
    // -1 (with a red line) when the data cannot be parsed; `out` is then untouched.
    static int rewriteParameterSets(int codecClass, const uint8_t* data, size_t size,
                                    std::vector<uint8_t>& out);

    int32_t mIndex = 0;
    int64_t deltaFirstFrameMonoTime = 0;  // added to own times to place them on the media timeline
    int32_t mVideoStream = -1;
    int32_t mAudioStream = -1;
    int64_t mCurrentPts = -99999;  // the last picked frame (decoder thread)
    std::atomic<int64_t> mSeekTarget{-99999};
    AudioPacket* mAudioPacket = nullptr;
    int32_t mPacketLayout = 2;  // other values: length prefixes become start codes when queued
    AVFormatContext* mFormatContext = nullptr;
    float mVideoUsPerTick = 0;
    float mAudioUsPerTick = 0;
    bool mDecodeEnded = false;
    // The file is the camera's own: a stream that does not say its range is full range.
    bool mUntaggedFullRange = false;
    std::string mFileName;
    std::atomic<int64_t> mFirstFramePts{-1};
    std::thread mReaderThread;
    ZuQueue<MediaPacket_s*> mFreeQueue;
    ZuQueue<MediaPacket_s*> mReadyQueue;
    int32_t mPoolSize = MediaPacket_s::kPoolSize;
    std::atomic<bool> mReaderRunning{false};
    std::atomic<bool> mReaderEof{false};
    std::atomic<bool> mReaderPause{false};
    std::atomic<bool> mDropPackets{false};
    bool mSeeking = false;
    std::atomic<bool> mReaderIdle{false};
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mFps = 0;  // average frame rate rounded; 0 when the stream gives none
    int32_t mBitRate = 0;
    int32_t mCodecClass = -1;  // 0 H.264, 1 HEVC, 2 AAC, -1 other
    std::vector<uint8_t> mParameterSets;
    CutRanges mCutVideoTimestamp{{-1, -1}};

protected:
    // The largest lead of a video packet's presentation time over its decoding time seen so far,
    // in microseconds. Demuxers index key frames by decoding time, so a backward seek aimed
    // at the target itself can land on a key frame shown after the target.
    std::atomic<int64_t> mReorderLeadUs{0};
    // The video and audio streams' time bases (numerator, denominator), copied when the file is
    // opened so that the decoder thread never reads the demuxer's streams while the demux thread
    // reads packets.
    int mVideoTimeBase[2] = {0, 1};
    int mAudioTimeBase[2] = {0, 1};
    // A copy of the video stream's codec parameters for the decoder, taken for the same reason.
    AVCodecParameters* mVideoPar = nullptr;
    // Whether the demux thread ran into a read error other than the end of the file.
    std::atomic<bool> mReadFailed{false};

private:
    void demuxLoop();
    void handleAudioPacket(AVPacket* packet);

    std::mutex mCutMutex;
    // The kept ranges the audio is filtered by (mCutMutex).
    CutRanges mAudioKept{{-1, -1}};
    float mFallbackFps = 0;
};

}  // namespace StitchVideo
