#pragma once
// The MP4 muxer of an export: one video stream (H.264 or H.265, tagged "hvc1") and optionally one
// AAC stream, written from already-compressed packets through libavformat. Packets whose time does
// not advance (per packet type) are skipped. The video recorder owns one writer per export; its
// output thread and the export job's thread both call Write(), serialised by the write mutex.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>

namespace StitchVideo {

enum ZuCodecIndex { kZuMimeAvc = 0, kZuMimeHevc = 1, kZuMimeAac = 2 };
// MIME texts by codec index: "video/avc", "video/hevc", "audio/mp4a-latm".
const char* zuMimeText(int codecIndex);
// FFmpeg codec id of a MIME text; H.264 for any text not in the table.
AVCodecID mimeToCodecId(const char* mime);

struct ZuVideoInfo {
    int32_t streamId = 0;
    char mime[64] = {};
    int32_t width = 0, height = 0, fps = 0, bitrate = 0;
    // The exact frame rate rateNum / rateDen; rateNum 0: `fps` frames a second.
    int32_t rateNum = 0, rateDen = 1;
    uint8_t config[128] = {};
    int32_t configLength = 0;
};

struct ZuAudioInfo {
    int32_t streamId = 100;
    char mime[64] = {};
    int32_t sampleRate = 0, channels = 0, bitsPerSample = 0, bitrate = 0;
    uint8_t config[32] = {};
    int32_t configLength = 0;
};

struct ZuOutputInfo {
    std::string type = "zu_output_type_mp4";
    std::string path;
};

// Index of a rate in the MPEG-4 Audio sampling-frequency table, -1 when absent.
int aacSamplingIndex(int sampleRate);

class CZuFFWriter {
public:
    static constexpr int32_t kInitialBufferSize = 2 * 1024 * 1024;
    static constexpr int kPacketVideo = 1;
    static constexpr int kPacketAudio = 2;

    CZuFFWriter();
    ~CZuFFWriter();
    CZuFFWriter(const CZuFFWriter&) = delete;
    CZuFFWriter& operator=(const CZuFFWriter&) = delete;

    // 48 kHz stereo AAC-LC, AudioSpecificConfig 0x11 0x90. 0, or -1 for a rate the table lacks.
    int AddAudioTrackInfo();
    // The track of a given AAC source: its rate and channels, and its own AudioSpecificConfig
    // when `config` is given (else the AAC-LC one for rate and channels).
    int AddAudioTrackInfo(int sampleRate, int channels, const uint8_t* config, int configLength);
    void setVideoInfo(const ZuVideoInfo& info);
    void setOutputInfo(const ZuOutputInfo& info);
    bool hasOutputInfo() const { return mOutputInfo != nullptr; }
    bool hasAudioStream() const { return mAudioInfo != nullptr; }

    // Creates the file and writes the header. 0, or -1 on any failure.
    int WriteBlockInit();
    // packetType 1 video, 2 audio; time in the stream's ticks. 0 written or skipped, -1 not
    // initialised or no such stream, a negative FFmpeg error when the container refused it.
    int Write(int packetType, int streamId, const uint8_t* bytes, int size, int64_t time, int key);
    // Writes the trailer and closes the file: 0, or -1 when a packet, the trailer or the close
    // failed (the file is then incomplete).
    int Close();

    // Time base of the first stream of a media type, after WriteBlockInit; false when none.
    bool getTimeBase(AVMediaType type, AVRational& out) const;

    int32_t packetBufferSize() const { return mPacketBufferSize; }

    AVFormatContext* mOutput = nullptr;
    int32_t mStreamCount = 0;
    int32_t mStreamTable[8][2] = {};  // (stream id, stream index)
    int64_t m_lastPts[2] = {-1, -1};  // video, audio
    int32_t mVideoCodec = 0;          // 0 AVC, 1 HEVC
    std::atomic<bool> mInitialised{false};
    std::string mOutputPath;
    std::string mFormatName = "mp4";
    ZuVideoInfo* m_videoInfo = nullptr;
    // The creation time source; the wall clock when null.
    time_t (*mNow)() = nullptr;

private:
    int AddVideoStream();
    int AddAudioStream();
    int streamIndex(int streamId) const;

    AVPacket* mPacket = nullptr;
    uint8_t* mPacketBuffer = nullptr;
    int32_t mPacketBufferSize = kInitialBufferSize;
    ZuAudioInfo* mAudioInfo = nullptr;
    ZuOutputInfo* mOutputInfo = nullptr;
    bool mFileOpen = false;
    bool mWriteFailed = false;  // a packet, the trailer or the file's close failed
    std::mutex mWriteMutex;
};

}  // namespace StitchVideo
