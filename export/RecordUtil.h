#pragma once
// One video export in progress. The UI thread renders the edited view once per output frame and
// hands it over with pushFrame(), which draws it into a free GPU slot and fences it, without
// waiting for the passes. The job's thread "encodeRun" takes the filled slots in time order,
// converts each to YUV through its own shared context, has the recorder read and encode it, moves the
// source's compressed audio from the hub's export list beside them, and after the end marker (or a stop)
// finishes the file, writes its spherical-video and camera metadata and reports the outcome.
//
// Threads: construction, pushFrame() and destruction on the UI thread (its GL context current);
// the callbacks run on "encodeRun". The key frames are read from a snapshot taken at
// construction, so edits made meanwhile do not reach this export.
#include <EGL/egl.h>

extern "C" {
#include <libavutil/rational.h>
}

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "media/AudioEncoder.h"
#include "media/AudioPacket.h"
#include "media/ExportInfo.h"
#include "media/IRecoder.h"
#include "media/StitchInfo.h"
#include "media/StitchToEncode.h"
#include "timeline/KeptRanges.h"
#include "timeline/KeyFrameSnapshot.h"

namespace gf {
class RgbaToYuvProgram;
}

namespace Editor {

class UIBase;
struct UIPrograme;

class RecordUtil {
public:
    using FinishedCallback = std::function<void(bool success, int64_t costUs)>;
    using ProgressCallback = std::function<void(float progress, bool every30th, int64_t frameIndex)>;
    static constexpr int kSlotCount = 8;
    // How long pushFrame waits for a free slot, and for the recorder to choose its picture
    // layout, before it gives the export up.
    static constexpr int kUiWaitLimitMs = 20000;
    // Encoder turns that may refuse the same frame (each after the recorder's own retries).
    static constexpr int kMaxRefusedTurns = 3;
    // Time from the first frame the encoder took without a written video packet (remote
    // sources: longer).
    static constexpr int kNoVideoLimitMs = 8000;
    static constexpr int kNoVideoLimitRemoteMs = 12000;
    // ... and only once the encoder has taken more frames than it may hold back before its first
    // packet (libx264's eight frame threads hold about nine): on a loaded software renderer a
    // healthy export can need more than 8 s for those.
    static constexpr int kNoVideoFrameLimit = 30;
    // Time from the start without any frame from the player.
    static constexpr int kNoFrameLimitMs = 60000;

    // `keyFrames` null: the program-wide key-frame manager's current snapshot. `source` is the
    // media being exported (the program-wide record by default).
    RecordUtil(const StitchVideo::ExportInfo& info, StitchVideo::AudioPacket* audio,
               const KeptRangeVector& keptRanges, FinishedCallback finished, ProgressCallback progress,
               std::shared_ptr<const KeyFrameSnapshot> keyFrames = nullptr,
               const StitchVideo::StitchInfo* source = nullptr);
    virtual ~RecordUtil();
    RecordUtil(const RecordUtil&) = delete;
    RecordUtil& operator=(const RecordUtil&) = delete;

    // Renders `view` at the output size into a free slot and stamps it with `time`
    // (StitchToEncode::kEndOfStream ends the frame stream; the view is then not drawn). False when
    // the job no longer runs or gave up waiting.
    virtual bool pushFrame(int64_t time, UIBase* view, UIPrograme& ctx);
    bool pushEndOfStream(UIPrograme& ctx) { return pushFrame(StitchToEncode::kEndOfStream, nullptr, ctx); }

    bool isRunning() const { return mRunning.load(); }
    // The output size: the export's, rounded down to even numbers for whole chroma samples.
    int outputWidth() const { return mWidth; }
    int outputHeight() const { return mHeight; }
    int64_t frameCount() const { return mFrameCount.load(); }
    // Why the export failed, in words for the user; empty while it runs and after a success.
    // Set on the encoder thread before the finished callback.
    std::string failureCause() const;
    // The cause of the last export that failed in this program (its finished callback may run
    // before the job's owner holds the job).
    static std::string lastFailureCause();

    std::atomic<int> mNoFrameLimitMs{kNoFrameLimitMs};
    std::atomic<bool> mResetRequest{false};
    std::atomic<bool> mConverterRequest{false};
    // Statistics for the player's periodic log: UI waits for a slot, encoder waits for a frame.
    int64_t mRenderWaits = 0;
    static std::atomic<int64_t> sEncoderWaits;

private:
    void encodeRun(EGLDisplay display, EGLContext shareContext, int64_t outputDuration);
    void chooseAudioTrack(StitchVideo::ExportInfo& info, IRecoder& recorder);
    bool writeMetadata();
    // The audio hand-over of one loop turn (frame time -1 and progress 0 at the end marker).
    void handOverAudio(int64_t frameTime, float progress);
    // `music`: a template's, laid end to end; else source audio, placed beside its frame.
    void handOnPacket(const AVPacket* packet, bool music);
    void pushSourcePacket(const AVPacket* packet);
    // Notes where a frame's source time went in the file (encoder thread).
    void markFrame(int64_t frameTime);
    // The end of the sound handed to the recorder, on the file's clock.
    int64_t audioClockUs() const;
    bool encodeSpeedSegmentSilence(const KeyFrameBase& keyFrame, const SpeedSegment* segment, int64_t time);
    void writeEncoded(const std::vector<uint8_t>& bytes, int64_t time);
    // Encodes `samples` of silence (whole AAC frames) and queues it from `time` on.
    void encodeSilence(int64_t samples, int64_t time);
    // One encoded AAC frame of silence, for filling where the sound fell behind its picture.
    void makeSilentFrame();
    std::vector<uint8_t> mSilentFrame;
    void sleepIfFlat();
    // Encoder thread: waits for the UI's drawing into the slot and converts it into the slot's YUV
    // target; false when there is no conversion program.
    bool convertSlot(StitchToEncode& slot);
    // Encoder thread, its context current: deletes the converter and the slots' YUV targets.
    void releaseEncoderGl();

    // Encoder thread: records why the export failed (the first cause wins).
    void setFailureCause(const std::string& cause);
    // Encoder thread, the file closed: removes the partial file, or on success renames it to the
    // target. False when the rename failed.
    bool settleOutput(bool success);

    StitchVideo::ExportInfo mStitchInfo;  // its output path is the partial file's
    std::string mTargetPath;
    mutable std::mutex mCauseMutex;
    std::string mFailureCause;
    StitchVideo::StitchInfo mSource;
    std::shared_ptr<const KeyFrameSnapshot> mKeyFrames;
    KeptRangeVector mKeptRanges;
    // What of the source's sound the kept ranges hold.
    KeptRangeVector mAudioRanges;
    int mWidth = 0;
    int mHeight = 0;
    StitchVideo::AudioPacket* mAudio = nullptr;
    std::atomic<int64_t> mFrameCount{0};
    std::array<StitchToEncode, kSlotCount> mStitchToEncode;
    // Encoder thread: the conversion, which writes four bytes a fragment into RGBA targets of a
    // quarter width where the size allows it.
    std::unique_ptr<gf::RgbaToYuvProgram> mConverter;
    bool mPackedYuv = false;
    std::atomic<int32_t> mPixelFormat{0};
    // 0 until the recorder is initialised, 1 ready, -1 it failed.
    std::atomic<int> mRecorderState{0};
    int64_t mLastAudioTime = -1;
    // The latest frames handed to the recorder: source time and time in the file.
    struct FrameMark {
        int64_t source;
        int64_t output;
    };
    static constexpr size_t kFrameMarks = 256;
    std::deque<FrameMark> mFrameMarks;
    // Audio frames handed to the recorder, source and silence: the sound's end in the file.
    int64_t mAudioFramesOut = 0;
    // The file's frame period.
    int64_t mFrameStepUs = 33333;
    // The hub as given (mAudio goes null when a template's music runs out).
    StitchVideo::AudioPacket* mHub = nullptr;
    FinishedCallback mFinished;
    ProgressCallback mProgress;
    std::atomic<bool> mRunning{true};
    std::atomic<bool> mStarted{false};
    // Set by pushFrame when it gives up, so the thread reports a failure.
    std::atomic<bool> mGaveUp{false};
    std::thread mThread;

    // Encoder-thread state.
    IRecoder* mRecorder = nullptr;
    std::unique_ptr<AudioEncoder> mAudioEncoder;
    int64_t mOutputClock = -1;
    AVRational mFrameRate{30, 1};
    int mAudioRate = 48000;
    int mAudioChannels = 2;
    int64_t mAudioFrameUs = 21333;
    std::vector<SpeedSegment> mSpeedSegments;
    std::set<int64_t> mReplacedSegments;
};

}  // namespace Editor
