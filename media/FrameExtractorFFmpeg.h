#pragma once
// The FFmpeg decoder of one media file over FrameExtractorBase's demux side: chooses the video
// decoder (a CUDA decoder first for H.264 and HEVC, tried only when a CUDA device can be created,
// then the software decoder), decodes queued packets into a ring of eight frame slots and uploads
// the earliest decoded frame into a decoded frame set. Decoder thread only (every call); the
// upload runs on that thread's shared GL context.
#include <cstdint>
#include <string>
#include <vector>

#include "media/FrameExtractorBase.h"

struct AVCodecContext;
struct AVFrame;

namespace StitchVideo {

class FrameExtractorFFmpeg : public FrameExtractorBase {
public:
    static constexpr int kFrameSlots = 8;

    explicit FrameExtractorFFmpeg(bool forceSoftDecode);
    ~FrameExtractorFFmpeg() override;

    int init() override;
    void seek(int64_t time, int flags) override;
    bool decodePacket(int64_t& outTime) override;
    int pickAndUpload(int64_t target, DecodeToStitch* set) override;
    void flush() override;
    void onResyncPaused() override {}
    int seekInPlace(int64_t) override { return 0; }

    // The decoder that `init` opened ("h264", "hevc_cuvid", ...); empty before.
    const std::string& codecName() const { return mCodecName; }

    AVCodecContext* mCodecContext = nullptr;
    std::vector<AVFrame*> mFrames;
    bool mForceSoftDecode = false;

private:
    // Empties the audio hub from `time` on for a seek (an export keeps what it has not taken);
    // a template's music stays.
    void clearAudioFrom(int64_t time);
    void freeAllSlots();

    std::string mCodecName;
};

}  // namespace StitchVideo
