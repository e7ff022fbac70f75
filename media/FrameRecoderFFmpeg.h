#pragma once
// The FFmpeg video recorder: picks an encoder (hardware rows first when allowed, one software
// retry), reads the YUV pictures of the export job's slots (on the job's thread, from the
// targets the job converted them into there) and encodes them, and runs the output thread that
// receives packets and hands them to the muxer. The codec mutex serialises every call into the
// codec context (job thread: send; output thread: receive).
#include <GLES3/gl3.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
}

#include <mutex>
#include <string>
#include <vector>

#include "media/FrameRecoderBase.h"

namespace StitchVideo {

// One row of the encoder table.
struct EncoderChoice {
    const char* name;
    int pixelFormat;  // FFmpeg numbering: 0 planar 4:2:0, 23 NV12
    bool hardware;
};
// The rows of a codec key ("h265", else "h264") in the order they are tried.
std::vector<EncoderChoice> encoderTable(const std::string& codec);

class FrameRecoderFFmpeg : public FrameRecoderBase {
public:
    // init results beyond 0.
    enum { kInitTrackFailed = 9, kInitNoEncoder = 2, kInitSoftwareFailed = 3, kInitOutputFailed = 4 };
    // Consecutive refusals (5 ms apart) after which a frame is given up.
    static constexpr int kMaxSendRetries = 400;

    FrameRecoderFFmpeg();
    ~FrameRecoderFFmpeg() override;

    int init(EGLContext sharedContext, const ExportInfo& info, bool useAudioClock) override;
    void stop() override;
    int PushSrcVideoFrame(Editor::StitchToEncode* slot, int64_t time) override;
    // The same for a picture already in memory, laid out for getPixelFormat() (tests, benchmark).
    int PushYuvFrame(const uint8_t* picture, int64_t time);
    int sendEndOfStream() override;

    // Every encoder name init tried to open, in order.
    const std::vector<std::string>& attemptedEncoders() const { return mAttempts; }
    // The codec's bit rate and whether "crf" was given, as the last set-up chose them.
    int64_t configuredBitRate() const { return mConfiguredBitRate; }
    bool configuredCrf() const { return mConfiguredCrf; }
    int configuredGop() const { return mCodec ? mCodec->gop_size : 0; }

private:
    bool chooseEncoder(const ExportInfo& info, bool hardwareAllowed);
    bool SetupCodecContext(const std::string& encoder, int width, int height, int fps,
                           const ExportInfo& info);
    // owner: the reference that holds `picture`, taken over; null to have FFmpeg copy it.
    int sendPicture(const uint8_t* picture, AVBufferRef* owner, int64_t time);
    void outputLoop();
    void freeCodec();

    AVCodecContext* mCodec = nullptr;
    AVFrame* mFrame = nullptr;
    std::mutex mCodecMutex;
    int mWidth = 0;
    int mHeight = 0;
    std::vector<std::string> mAttempts;
    // Job thread: the pictures a slot's YUV target is read into.
    AVBufferPool* mPictures = nullptr;
    int mPictureBytes = 0;
    int64_t mConfiguredBitRate = 0;
    bool mConfiguredCrf = false;
};

}  // namespace StitchVideo
