#pragma once
// The lens set of the opened media: one frame extractor per lens file (two for a dual-lens
// recording, one for a single-file video or the capture device), built with the first-frame
// offsets that put both lens files on lens file 0's timeline; it decodes one frame time of every
// lens into a decoded frame set, keeps the two lenses in step and settles them after a seek.
// Only lens file 0 feeds the audio hub.
//
// Threads: the player's decoder thread makes every call, with its shared GL context current
// (decodeFrame waits on the renderer's fence and fences the uploads). Times are microseconds on
// the media timeline.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/FrameExtractorBase.h"

namespace StitchVideo {

// Whether the MP4 at `path` carries the camera's spherical-video XML: its streams hold full-range
// values even where they do not say so.
bool carriesCameraMetadata(const std::string& path);

struct AudioPacket;
struct DecodeToStitch;
struct StitchInfo;

class FrameExtractors {
public:
    // Consecutive turns without a complete set (or with the two lenses apart) after which the set
    // says so once in the log: the caller keeps calling, and a stall must not stay silent.
    static constexpr int kStallTurns = 1000;

    FrameExtractors() = default;
    ~FrameExtractors() = default;
    FrameExtractors(const FrameExtractors&) = delete;
    FrameExtractors& operator=(const FrameExtractors&) = delete;

    // 0 every extractor opened; 1 an extractor's intBase failed; 2 an extractor's init failed.
    // `useFFmpeg` is only logged.
    uint8_t init(AudioPacket* hub, const StitchInfo& info, bool forceSoftDecode, bool useFFmpeg);
    // 0 the set is complete and its pts published; 1 end of stream; -1 (or -6 from the capture
    // device) not complete yet: call again with the same set after more decoding. `fps` is the
    // media's rate from the probe (30 when it is 0 or less); `target` -1, or the time before
    // which the frames of two lenses are skipped without upload.
    int decodeFrame(DecodeToStitch* set, float fps, int64_t target);
    // The two-lens step of decodeFrame; `outTime` gets lens 0's time.
    int alignLenses(float fps, int64_t& outTime, int64_t target, DecodeToStitch* set);

    // Starts a seek of every lens to `time` (raised to the first frame when before it).
    void seek(int64_t time);
    // Replaces the kept ranges here and in every extractor.
    void setCutVideoTimestamp(const CutRanges& ranges);
    // At the end of the stream: flushes every extractor.
    void flush();

    std::vector<std::unique_ptr<FrameExtractorBase>> mFrameExtractor;
    bool mUsbCamera = false;
    bool mSeekInProgress = false;
    int64_t mSeekTime = -99999;
    int64_t mFirstFrameTime = -1;
    bool mLensReady[2] = {false, false};
    CutRanges mCutVideoTimestamp{{-1, -1}};

private:
    float usableFps(float fps);
    int64_t lensTime(size_t i) const;
    void countTurn(int result, int64_t t0, int64_t t1, bool apart);

    int mTurnsWithoutSet = 0;
    int mTurnsApart = 0;
    bool mStallLogged = false;
    bool mApartLogged = false;
    bool mFpsLogged = false;
};

}  // namespace StitchVideo
